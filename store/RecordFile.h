#pragma once
// The record file: one SQLite table, 受理表, its columns and every statement
// the program runs on it. Each text is CP936, formatted with CString::Format
// and run through ExecuteStatement or QueryTable (Statement.h).
//
// The formats are constant arrays, not pointers, so that the compiler still
// checks every Format call against them as it does a literal.

class ResultTable;

// Creates the table of a new record file: one line, 392 bytes in CP936.
inline constexpr char kCreateTableText[] =
    "CREATE TABLE 受理表(ID INTEGER PRIMARY KEY,用户编号 VARCHAR(8),名称 VARCHAR(100),地址 VARCHAR(250),邮政编码 VARCHAR(50),电话 VARCHAR(50),联系方式 VARCHAR(100),证件名称 VARCHAR(50),证件号 VARCHAR(50),受理类型 VARCHAR(50),用水类型 VARCHAR(50),用户类型 VARCHAR(50),单位名称 VARCHAR(50),备1 VARCHAR(50),备2 VARCHAR(50),备3 VARCHAR(50),备4 VARCHAR(50),备5 VARCHAR(50),备注 VARCHAR(50),序号 float);";
inline constexpr int kCreateTableLength = 392;

// The twenty columns in the order the program creates them. The program reads
// and writes only the nine named here; the others stay NULL in every record
// it writes. A table another tool made may hold them in another order, so a
// result is read by its columns' names (FindRecordColumns).
enum RecordColumn {
    kColumnId = 0,
    kColumnName = 2,
    kColumnAddress = 3,
    kColumnPostcode = 4,
    kColumnPhone = 5,
    kColumnDocumentKind = 7,
    kColumnDocumentNumber = 8,
    kColumnRemarks = 18,
    kColumnSortNumber = 19,
};
inline constexpr int kRecordColumnCount = 20;

// The names of the twenty columns, in the same order.
inline constexpr const char* kRecordColumnNames[kRecordColumnCount] = {
    "ID", "用户编号", "名称", "地址", "邮政编码", "电话", "联系方式", "证件名称", "证件号", "受理类型",
    "用水类型", "用户类型", "单位名称", "备1", "备2", "备3", "备4", "备5", "备注", "序号",
};

// Where each of the twenty columns stands in a query's result: column c of
// the record is result column at[c].
struct RecordColumns {
    int at[kRecordColumnCount];
};

// Finds the twenty columns among a result's column names (UTF-8, as SQLite
// names them), by name with ASCII letters in either case, as SQLite matches
// names; of two with one name, the first. Returns the first column
// (RecordColumn order) that the result lacks, or -1 when it has all twenty.
int FindRecordColumns(int columns,                /* how many names there are */
                      const char* const* names,   /* the result's column names */
                      RecordColumns* found);      /* out: where each column stands */
// The same for the header row of a result table.
int FindRecordColumns(const ResultTable& table,   /* a result with its header */
                      RecordColumns* found);      /* out: where each column stands */

// The columns the record list shows, in the order of its nine columns.
inline constexpr int kShownColumns[] = {
    kColumnId, kColumnName, kColumnAddress, kColumnPostcode, kColumnPhone,
    kColumnDocumentKind, kColumnDocumentNumber, kColumnRemarks, kColumnSortNumber,
};

// Record IDs are written with %ld; long holds every integer SQLite stores.
static_assert(sizeof(long) == 8, "IDs are formatted with %ld and must cover SQLite's 64-bit range");

// File Open: the highest ID (NULL when the table is empty).
inline constexpr char kSelectMaxIdText[] = "select max(id) from 受理表";
// File Open: every record, newest first.
inline constexpr char kSelectAllText[] = "select * from 受理表 order by ID desc";
// Add: the new ID (long), the seven text fields with their quotes doubled,
// the sort number (double).
inline constexpr char kInsertFormat[] =
    "insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values (%ld,'%s','%s','%s','%s','%s','%s','%s',%f)";
// Add: the record just stored, by its new ID (long).
inline constexpr char kSelectByIdFormat[] = "select * from 受理表 where ID=%ld";
// Modify: the record by the ID text of list column 0.
inline constexpr char kSelectByIdTextFormat[] = "select * from 受理表 where ID=%s";
// Modify: the seven text fields with their quotes doubled, the sort number
// (double), the ID text of list column 0.
inline constexpr char kUpdateFormat[] =
    "update 受理表 set 名称='%s',地址='%s',邮政编码='%s',电话='%s',证件名称='%s',证件号='%s',备注='%s',序号=%f where id=%s";
// Delete: how many records have the ID text of list column 0; the rows of
// a table another tool made without a primary key can share one.
inline constexpr char kCountByIdTextFormat[] = "select count(*) from 受理表 where ID=%s";
// Delete: the ID text of list column 0.
inline constexpr char kDeleteFormat[] = "delete from 受理表 where ID=%s";
// Query: the condition and order built by the query dialog.
inline constexpr char kSelectWhereFormat[] = "select * from 受理表 where %s";

// The messages of a failed statement, each given the error text (CP936).
inline constexpr char kSelectErrorFormat[] = "select错误:%s";
inline constexpr char kInsertErrorFormat[] = "写入数据错误:%s";
inline constexpr char kUpdateErrorFormat[] = "修改数据错误:%s";
inline constexpr char kDeleteErrorFormat[] = "删除数据错误:%s";
inline constexpr char kCreateTableErrorFormat[] = "创建表错! MSG:%s\n";
