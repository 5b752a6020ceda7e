#include "Encoding.h"
#include "RecordFile.h"
#include "RecordListing.h"
#include "StoreTest.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The table as SQLite keeps it in a record file's schema: UTF-8, without the
// closing semicolon.
const std::string kStoredSchema = U8(u8"CREATE TABLE 受理表(ID INTEGER PRIMARY KEY,用户编号 VARCHAR(8),名称 VARCHAR(100),地址 VARCHAR(250),邮政编码 VARCHAR(50),电话 VARCHAR(50),联系方式 VARCHAR(100),证件名称 VARCHAR(50),证件号 VARCHAR(50),受理类型 VARCHAR(50),用水类型 VARCHAR(50),用户类型 VARCHAR(50),单位名称 VARCHAR(50),备1 VARCHAR(50),备2 VARCHAR(50),备3 VARCHAR(50),备4 VARCHAR(50),备5 VARCHAR(50),备注 VARCHAR(50),序号 float)");

using RecordFileTest = StoreTest;

TEST_F(RecordFileTest, CreateTableTextIs392BytesOfCp936)
{
    EXPECT_EQ(std::strlen(kCreateTableText), 392u);
    EXPECT_EQ(kCreateTableLength, 392);
    const StatementText text = ConvertCreateText();
    EXPECT_FALSE(text.IsRefused());
    EXPECT_EQ(text.utf8, kStoredSchema + ";");
}

TEST_F(RecordFileTest, NewRecordFileHoldsExactlyTheTable)
{
    CString error;
    ASSERT_EQ(ExecuteStatement(Open("new.qv"), ConvertCreateText(), &error), SQLITE_OK) << error.GetString();
    CloseDatabase(m_db);
    m_db = nullptr;

    // Read the file afresh, as any other SQLite program would.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(PathOf("new.qv").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    char** cells = nullptr;
    int rows = 0;
    int columns = 0;
    ASSERT_EQ(sqlite3_get_table(db, "select type, name, sql from sqlite_master", &cells, &rows, &columns, nullptr), SQLITE_OK);
    ASSERT_EQ(rows, 1);
    EXPECT_STREQ(cells[3], "table");
    EXPECT_EQ(std::string(cells[4]), U8(u8"受理表"));
    EXPECT_EQ(std::string(cells[5]), kStoredSchema);
    sqlite3_free_table(cells);

    // The column names the program reads by are those of the table, and in
    // its order the columns the program names.
    const std::string columnNames = U8(u8"select name from pragma_table_info('受理表')");
    ASSERT_EQ(sqlite3_get_table(db, columnNames.c_str(), &cells, &rows, &columns, nullptr), SQLITE_OK);
    ASSERT_EQ(rows, kRecordColumnCount);
    for (int column = 0; column < kRecordColumnCount; ++column)
        EXPECT_EQ(std::string(cells[1 + column]), ConvertEncoding(kRecordColumnNames[column], TextDirection::ToUtf8)) << column;
    const std::pair<RecordColumn, std::string> named[] = {
        {kColumnId, "ID"}, {kColumnName, U8(u8"名称")}, {kColumnAddress, U8(u8"地址")},
        {kColumnPostcode, U8(u8"邮政编码")}, {kColumnPhone, U8(u8"电话")},
        {kColumnDocumentKind, U8(u8"证件名称")}, {kColumnDocumentNumber, U8(u8"证件号")},
        {kColumnRemarks, U8(u8"备注")}, {kColumnSortNumber, U8(u8"序号")},
    };
    for (const auto& [column, name] : named)
        EXPECT_EQ(std::string(cells[1 + column]), name) << column;
    sqlite3_free_table(cells);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

// A result is read by its columns' names, wherever they stand and with ASCII
// letters in either case; one lacking a name is found out.
TEST_F(RecordFileTest, FindsTheRecordsColumnsByName)
{
    const struct { const char* what; std::string table; std::vector<int> at; int missing; } cases[] = {
        {"the program's own", "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, -1},
        {"reversed, lower case, one more",
         U8(u8"create table 受理表(序号,备注,备5,备4,备3,备2,备1,单位名称,用户类型,用水类型,受理类型,证件号,证件名称,联系方式,"
            u8"电话,邮政编码,地址,名称,用户编号,more,id)"),
         {20, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, -1},
        {"the remarks under another name",
         U8(u8"create table 受理表(ID,用户编号,名称,地址,邮政编码,电话,联系方式,证件名称,证件号,受理类型,用水类型,用户类型,"
            u8"单位名称,备1,备2,备3,备4,备5,备考,序号)"),
         {}, kColumnRemarks},
    };
    for (const auto& c : cases) {
        sqlite3* db = Open("n.qv", (c.table.empty() ? ConvertCreateText().utf8 : c.table + ";") + U8(u8"insert into 受理表 (序号) values (1);"));
        ResultTable table;
        CString error;
        ASSERT_EQ(QueryTable(db, "select * from 受理表", &table, &error), SQLITE_OK) << c.what;
        RecordColumns found;
        EXPECT_EQ(FindRecordColumns(table, &found), c.missing) << c.what;
        if (c.missing < 0) {
            EXPECT_EQ(std::vector<int>(std::begin(found.at), std::end(found.at)), c.at) << c.what;
        }
        CloseDatabase(m_db);
        m_db = nullptr;
        std::filesystem::remove(PathOf("n.qv"));
    }
}

// The statements of the program, formatted as its commands format them and
// run in the order an operator's day runs them.
TEST_F(RecordFileTest, StatementsWorkOnANewRecordFile)
{
    sqlite3* db = Open("day.qv");
    ResultTable table;
    CString error;
    CString sql;
    ASSERT_EQ(ExecuteStatement(db, ConvertCreateText(), &error), SQLITE_OK);

    // An empty register: the highest ID is NULL, read as the empty text.
    ASSERT_EQ(QueryTable(db, kSelectMaxIdText, &table, &error), SQLITE_OK);
    ASSERT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.Cell(1, 0), nullptr);
    EXPECT_EQ(ReadValue(table, 1, 0), "");

    // Add: text fields with their quotes doubled, the sort number 3.
    sql.Format(kInsertFormat, 1L, "张三", "北京市海淀区''甲''", "100080", "13800138000", "身份证",
               "110101199001011234", "老用户", 3.0);
    ASSERT_EQ(ExecuteStatement(db, sql, &error), SQLITE_OK) << error.GetString();
    sql.Format(kSelectByIdFormat, 1L);
    ASSERT_EQ(QueryTable(db, sql, &table, &error), SQLITE_OK);
    ASSERT_EQ(table.RowCount(), 1);
    ASSERT_EQ(table.ColumnCount(), kRecordColumnCount);
    const char* const shown[] = {"1", "张三", "北京市海淀区'甲'", "100080", "13800138000", "身份证",
                                 "110101199001011234", "老用户", "3.0"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ReadValue(table, 1, kShownColumns[i]), shown[i]) << i;
    for (int column : {1, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17})
        EXPECT_EQ(table.Cell(1, column), nullptr) << column;

    sql.Format(kInsertFormat, 2L, "李四", "上海", "", "", "", "", "", 4.5);
    ASSERT_EQ(ExecuteStatement(db, sql, &error), SQLITE_OK);
    ASSERT_EQ(QueryTable(db, kSelectAllText, &table, &error), SQLITE_OK);
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_STREQ(table.Cell(1, kColumnId), "2");
    EXPECT_STREQ(table.Cell(2, kColumnId), "1");

    // Modify and Delete name the record by the ID text of the list.
    sql.Format(kUpdateFormat, "张三丰", "武当山", "442700", "", "护照", "E1234", "", 2.5, "1");
    ASSERT_EQ(ExecuteStatement(db, sql, &error), SQLITE_OK) << error.GetString();
    sql.Format(kSelectByIdTextFormat, "1");
    ASSERT_EQ(QueryTable(db, sql, &table, &error), SQLITE_OK);
    EXPECT_EQ(ReadValue(table, 1, kColumnName), "张三丰");
    EXPECT_EQ(ReadValue(table, 1, kColumnSortNumber), "2.5");
    sql.Format(kSelectWhereFormat, "1=1 and 名称 like '%张%' order by 序号 desc");
    ASSERT_EQ(QueryTable(db, sql, &table, &error), SQLITE_OK);
    ASSERT_EQ(table.RowCount(), 1);
    EXPECT_STREQ(table.Cell(1, kColumnId), "1");
    sql.Format(kDeleteFormat, "2");
    ASSERT_EQ(ExecuteStatement(db, sql, &error), SQLITE_OK);
    ASSERT_EQ(QueryTable(db, kSelectMaxIdText, &table, &error), SQLITE_OK);
    EXPECT_EQ(ReadValue(table, 1, 0), "1");
}

// Another program's view of the record file's lock: whether it could take
// the lock of the given kind now.
bool CouldLock(const std::string& path, int kind)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool locked = fd >= 0 && flock(fd, kind | LOCK_NB) == 0;
    if (fd >= 0)
        close(fd);
    return locked;
}

// The database and the lock come and go together: while the file is open,
// other copies of the program can read it but not take it over; once it is
// closed, nothing holds it.
TEST_F(RecordFileTest, TheOpenFileHoldsItsLockUntilItCloses)
{
    Open("a.qv", ConvertCreateText().utf8);
    CloseDatabase(m_db);
    m_db = nullptr;
    const std::string path = PathOf("a.qv");
    {
        RecordFile file;
        ASSERT_EQ(file.Open(path.c_str()), SQLITE_OK);
        EXPECT_TRUE(file.IsOpen());
        EXPECT_TRUE(CouldLock(path, LOCK_SH));
        EXPECT_FALSE(CouldLock(path, LOCK_EX));
        file.Close();
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(CouldLock(path, LOCK_EX));

        ASSERT_EQ(file.Open(path.c_str()), SQLITE_OK);
        EXPECT_FALSE(CouldLock(path, LOCK_EX));
    }
    // The destructor closes both.
    EXPECT_TRUE(CouldLock(path, LOCK_EX));
}

// Whether two records can share an ID is read from the table's schema when
// the file is opened: only an ID that is the table's rowid is unique.
TEST_F(RecordFileTest, IdsAreUniqueOnlyWhereTheIdIsTheRowid)
{
    const std::string columns = U8(u8",名称,地址");
    const struct { const char* what; std::string table; bool unique; } cases[] = {
        {"the program's own table", ConvertCreateText().utf8, true},
        {"in lower case", U8(u8"create table 受理表(id integer primary key asc") + columns + ")", true},
        {"a key named apart from its column", U8(u8"create table 受理表(ID INTEGER") + columns + ",PRIMARY KEY(ID))", true},
        {"an ID without a primary key", U8(u8"create table 受理表(ID INTEGER") + columns + ")", false},
        {"an ID only unique", U8(u8"create table 受理表(ID INTEGER UNIQUE") + columns + ")", false},
        {"INTEGER PRIMARY KEY DESC", U8(u8"create table 受理表(ID INTEGER PRIMARY KEY DESC") + columns + ")", false},
        {"INT PRIMARY KEY", U8(u8"create table 受理表(ID INT PRIMARY KEY") + columns + ")", false},
        {"WITHOUT ROWID", U8(u8"create table 受理表(ID INTEGER PRIMARY KEY") + columns + ") without rowid", false},
        {"a key of two columns", U8(u8"create table 受理表(ID INTEGER") + columns + U8(u8",PRIMARY KEY(ID,名称))"), false},
        {"another column as key", U8(u8"create table 受理表(ID INTEGER,名称 INTEGER PRIMARY KEY,地址)"), false},
        {"a view", U8(u8"create table t(ID INTEGER PRIMARY KEY") + columns + U8(u8");create view 受理表 as select * from t"), false},
        {"no table", "", false},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::to_string(++made) + ".qv";
        Open(name.c_str(), c.table);
        RecordFile opened;
        ASSERT_EQ(opened.Open(PathOf(name.c_str()).c_str()), SQLITE_OK);
        EXPECT_EQ(opened.HasUniqueIds(), c.unique);
        opened.Close();
        EXPECT_FALSE(opened.HasUniqueIds());
    }

    // Nor are they in a file that is no database. A new file's table is
    // read once it is made, and a table made before stays as it was.
    std::ofstream(PathOf("text.qv")) << "not a database, but longer than the header of one: 0123456789012345678901234567890123456789";
    RecordFile file;
    ASSERT_EQ(file.Open(PathOf("text.qv").c_str()), SQLITE_OK);
    EXPECT_FALSE(file.HasUniqueIds());
    file.Close();
    ASSERT_EQ(file.Open(PathOf("new.qv").c_str()), SQLITE_OK);
    EXPECT_FALSE(file.HasUniqueIds());
    CString error;
    ASSERT_EQ(file.CreateTable(&error), SQLITE_OK) << error.GetString();
    EXPECT_TRUE(file.HasUniqueIds());
    EXPECT_NE(file.CreateTable(&error), SQLITE_OK);
    EXPECT_TRUE(file.HasUniqueIds());
}

// The parts of the ID range follow one another from the highest ID down to
// the lowest, without a gap or an overlap, and none is empty.
TEST_F(RecordFileTest, TheIdRangeIsCutIntoPartsThatCoverItOnce)
{
    const struct { const char* what; const char* ids; int parts; size_t expected; long long lowest, highest; } cases[] = {
        {"no record", "", 8, 0, 0, 0},
        {"one record", "(5)", 8, 1, 5, 5},
        {"fewer IDs than parts", "(1),(2),(3)", 8, 3, 1, 3},
        {"a gap", "(1),(1000)", 8, 8, 1, 1000},
        {"one part", "(1),(1000)", 1, 1, 1, 1000},
        {"the whole 64-bit range", "(-9223372036854775807-1),(0),(9223372036854775807)", 8, 8, INT64_MIN, INT64_MAX},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::to_string(++made) + ".qv";
        Open(name.c_str(), ConvertCreateText().utf8 + (*c.ids ? U8(u8";insert into 受理表 (ID) values ") + c.ids : ""));
        RecordFile file;
        ASSERT_EQ(file.Open(PathOf(name.c_str()).c_str()), SQLITE_OK);
        std::vector<IdRange> ranges;
        CString error;
        ASSERT_EQ(file.SplitIdRange(c.parts, &ranges, &error), SQLITE_OK) << error.GetString();
        ASSERT_EQ(ranges.size(), c.expected);
        if (ranges.empty())
            continue;
        EXPECT_EQ(ranges.front().highest, c.highest);
        EXPECT_EQ(ranges.back().lowest, c.lowest);
        for (size_t part = 0; part < ranges.size(); ++part) {
            EXPECT_LE(ranges[part].lowest, ranges[part].highest) << part;
            if (part > 0) {
                EXPECT_EQ(ranges[part].highest, ranges[part - 1].lowest - 1) << part;
            }
        }
    }
}

// sleep_ms(n) sleeps n milliseconds in one step of a query, on every
// connection opened while it is registered.
void SleepMs(sqlite3_context* context, int, sqlite3_value** arguments)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(sqlite3_value_int(arguments[0])));
    sqlite3_result_null(context);
}

int AddSleepMs(sqlite3* db, char**, const sqlite3_api_routines*)
{
    return sqlite3_create_function(db, "sleep_ms", 1, SQLITE_UTF8, nullptr, SleepMs, nullptr, nullptr);
}

// The parts of one query run on a few threads as one query: the tables are
// handed over in the parts' order, a failure is the first part's in that
// order after the tables before it, and a part that starts once the query's
// limit is up is stopped at once, not a limit of its own later.
TEST_F(RecordFileTest, QueriesInPartsShareOneTimeLimit)
{
    Open("a.qv", ConvertCreateText().utf8 + U8(u8";insert into 受理表 (ID,名称) values (1,'甲'),(2,'乙'),(3,'丙')"));
    RecordFile file;
    ASSERT_EQ(file.Open(PathOf("a.qv").c_str()), SQLITE_OK);
    const auto statements = [](std::vector<const char*> texts) {
        std::vector<StatementText> converted;
        for (const char* text : texts)
            converted.push_back(ConvertStatement(text));
        return converted;
    };
    // The cells of each table handed over, as SQLite gives them, in UTF-8.
    using Column = std::vector<std::optional<std::string>>;
    std::vector<Column> tables;
    const auto take = [&tables](const ResultTable& table) {
        tables.push_back(Cells(table));
        return true;
    };
    CString error;

    ASSERT_EQ(file.QueryTablesConfined(statements({"select 名称 from 受理表 where ID>=3", "select 名称 from 受理表 where ID<=2 order by ID desc",
                                                   "select 名称 from 受理表 where ID>3"}),
                                       10000, take, &error),
              SQLITE_OK);
    EXPECT_EQ(tables, (std::vector<Column>{{U8(u8"名称"), U8(u8"丙")}, {U8(u8"名称"), U8(u8"乙"), U8(u8"甲")}, {}}));

    tables.clear();
    EXPECT_EQ(file.QueryTablesConfined(statements({"select 1", "select * from 无此表", "select * from 受理表 where 无此列=1"}), 10000, take, &error),
              SQLITE_ERROR);
    EXPECT_EQ(error, "no such table: 无此表");
    EXPECT_EQ(tables, (std::vector<Column>{{"1", "1"}}));

    // A table the taker refuses stops the rest.
    tables.clear();
    EXPECT_EQ(file.QueryTablesConfined(statements({"select 1", "select 2", "select 3"}), 10000,
                                       [&tables](const ResultTable& table) {
                                           tables.push_back(Cells(table));
                                           return tables.size() < 2;
                                       },
                                       &error),
              kStatementRefused);
    EXPECT_EQ(tables.size(), 2u);

    // Each thread's first part sleeps through the whole limit and ends; the
    // endless part it takes next starts past the query's deadline. With a
    // limit of its own, that part would run a whole limit more.
    constexpr int kLimitMs = 1000;
    const size_t threads = ReadingThreads();
    std::vector<StatementText> parts(threads, ConvertStatement("select sleep_ms(1000)"));
    parts.insert(parts.end(), threads, ConvertStatement("with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n"));
    const auto addSleepMs = reinterpret_cast<void (*)()>(AddSleepMs);
    ASSERT_EQ(sqlite3_auto_extension(addSleepMs), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(file.QueryTablesConfined(parts, kLimitMs, [](const ResultTable&) { return true; }, &error), kStatementRefused);
    const auto took = std::chrono::steady_clock::now() - start;
    sqlite3_cancel_auto_extension(addSleepMs);
    EXPECT_EQ(error, "查询超过 1 秒仍未完成，已经停止");
    EXPECT_GE(took, std::chrono::milliseconds(kLimitMs));
    EXPECT_LT(took, std::chrono::milliseconds(2 * kLimitMs));
}

// A file another program holds locked is not opened without its lock.
TEST_F(RecordFileTest, AFileLockedElsewhereIsNotOpenedAtAll)
{
    Open("a.qv", ConvertCreateText().utf8);
    CloseDatabase(m_db);
    m_db = nullptr;
    const std::string path = PathOf("a.qv");
    const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    RecordFile file;
    EXPECT_EQ(file.Open(path.c_str()), kRecordFileHeld);
    EXPECT_FALSE(file.IsOpen());
    close(other);
    EXPECT_EQ(file.Open(path.c_str()), SQLITE_OK);

    // A path that has no UTF-8 form never reaches SQLite.
    file.Close();
    EXPECT_EQ(file.Open((m_folder.string() + "/\xAA\xA1.qv").c_str()), kStatementRefused);
    EXPECT_FALSE(file.IsOpen());
}

// A record's field that the record dialog could not show as stored is
// found, the first in the dialog's order; NULL shows as the empty text.
TEST_F(RecordFileTest, FindsTheFirstFieldTheDialogCannotShowAsStored)
{
    const struct { const char* what; std::string values; int column; } cases[] = {
        {"texts, NULLs and a number", U8(u8"(1,'张三',NULL,'100080',13800138000,NULL,NULL,'',3.5)"), -1},
        {"an empty sort number", U8(u8"(1,'张三','','','','','','','')"), -1},
        {"a blob name", "(1,x'41',NULL,NULL,NULL,NULL,NULL,NULL,1)", kColumnName},
        {"a phone that is not UTF-8", "(1,'a','b',NULL,cast(x'ff' as text),NULL,NULL,NULL,1)", kColumnPhone},
        {"a zero byte in the remarks", "(1,'a','b',NULL,NULL,NULL,NULL,'x'||char(0)||'y',1)", kColumnRemarks},
        {"a character CP936 lacks", U8(u8"(1,'a','b',NULL,NULL,'\U0001F600',NULL,NULL,1)"), kColumnDocumentKind},
        {"a text sort number", "(1,'a','b',NULL,NULL,NULL,NULL,NULL,'abc')", kColumnSortNumber},
        {"an endless sort number", "(1,'a','b',NULL,NULL,NULL,NULL,NULL,9e999)", kColumnSortNumber},
        {"the first of two", "(1,'a',x'00',NULL,NULL,NULL,x'00',NULL,1)", kColumnAddress},
    };
    for (const auto& c : cases) {
        Open("f.qv", ConvertCreateText().utf8 + U8(u8"insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values ") + c.values + ";");
        CloseDatabase(m_db);
        m_db = nullptr;
        RecordFile file;
        ASSERT_EQ(file.Open(PathOf("f.qv").c_str()), SQLITE_OK) << c.what;
        int column = -2;
        CString error;
        EXPECT_EQ(file.UnfaithfulColumn("1", &column, &error), SQLITE_OK) << c.what << error.GetString();
        EXPECT_EQ(column, c.column) << c.what;
        // No such record: nothing to find.
        EXPECT_EQ(file.UnfaithfulColumn("2", &column, &error), SQLITE_OK) << c.what;
        EXPECT_EQ(column, -1) << c.what;
        file.Close();
        std::filesystem::remove(PathOf("f.qv"));
    }
}

// File Open writes the usual sort numbers itself; each must read exactly as
// SQLite's own text of the value, and every other value is left to SQLite.
TEST_F(RecordFileTest, PlainRealsAreWrittenAsSqliteWritesThem)
{
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(Open("reals.qv"), "select ?1", -1, &stmt, nullptr), SQLITE_OK);
    const auto sqliteText = [stmt](double value) {
        sqlite3_reset(stmt);
        sqlite3_bind_double(stmt, 1, value);
        sqlite3_step(stmt);
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        return std::string(text ? reinterpret_cast<const char*>(text) : "");
    };
    std::vector<double> values = {
        3.0, 1.5, -2.5, 0.1, 0.2 + 0.1, 1.0 / 3, 2.675, 1e-4, 0.00012345, 9.9999e-5, 1e-5, 0.0, -0.0,
        123456789012345.0, 999999999999999.0, 1e15, 1e16, 12345.678901, 0.1234567, 9007199254740993.0,
        4503599627370495.5, 1e300, 5e-324, std::numeric_limits<double>::infinity(), -1e-4, 100.0, 1e14 + 0.5,
    };
    // Decimals of up to eight places across every magnitude, and doubles of
    // any bits, from a fixed seed.
    std::mt19937_64 random(1);
    for (int i = 0; i < 200000; ++i) {
        const int places = static_cast<int>(random() % 9);
        const double whole = static_cast<double>(static_cast<long long>(random() % 2000000000000000ULL) - 1000000000000000LL)
                           / std::pow(10.0, static_cast<double>(random() % 16));
        values.push_back(std::nearbyint(whole) / std::pow(10.0, places));
        const unsigned long long bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    int written = 0;
    for (const double value : values) {
        std::string text = "unchanged";
        if (FormatPlainReal(value, text)) {
            ++written;
            EXPECT_EQ(text, sqliteText(value)) << value;
        } else {
            EXPECT_EQ(text, "unchanged") << value;
        }
    }
    sqlite3_finalize(stmt);
    // The usual sort numbers do not go the long way.
    for (const double usual : {3.0, 1.5, 12345.25, 0.001}) {
        std::string text;
        EXPECT_TRUE(FormatPlainReal(usual, text)) << usual;
    }
    EXPECT_GT(written, 100000);
}

} // namespace


// The backup is the file byte for byte whatever its length: lengths that are
// no whole number of disk blocks, and files of several pieces of the copy,
// written past the system's cache or, where the file system takes no such
// writes, through it.
TEST_F(RecordFileTest, TheBackupIsTheFileByteForByte)
{
    std::mt19937 random(7);
    for (const bool direct : {true, false}) {
        RecordBackup::RefuseDirectWritesForTests(!direct);
        for (const size_t size : {size_t{0}, size_t{1}, size_t{4097}, size_t{8} << 20, (size_t{8} << 20) + 513, (size_t{17} << 20) + 7}) {
            SCOPED_TRACE(std::to_string(size) + (direct ? " bytes, direct" : " bytes, through the cache"));
            std::string bytes(size, '\0');
            for (char& byte : bytes)
                byte = static_cast<char>(random());
            const std::string path = PathOf("a.qv");
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            // An older, longer backup is replaced whole.
            std::ofstream(path + ".bak", std::ios::binary | std::ios::trunc) << std::string(size + 5000, 'x');

            RecordFile file;
            ASSERT_EQ(file.Take(path.c_str(), false), SQLITE_OK);
            RecordBackup backup;
            int failure = 0;
            ASSERT_EQ(backup.Start(file.Taken(), path.c_str(), &failure), BackupResult::Copied);
            ASSERT_EQ(backup.Finish(&failure), BackupResult::Copied) << failure;
            EXPECT_TRUE(FileBytes(path + ".bak") == bytes);
        }
    }
    RecordBackup::RefuseDirectWritesForTests(false);
}
