#include "CaseName.h"
#include "RecordFile.h"
#include "StoreTest.h"

namespace {

using StatementTest = StoreTest;

// A statement that stores one row in t, padded inside its closing comment to
// `length` CP936 bytes: `chinese` two-byte characters (three bytes each in
// UTF-8), then ASCII, then `tail`. Cut anywhere in the comment, it would
// still store its row, so a cut statement would show in the file.
std::string Padded(size_t length, int chinese, const std::string& tail = "")
{
    std::string statement = "insert into t(v) values('x');--" + Repeat("受", chinese);
    statement.append(length - statement.size() - tail.size(), 'a');
    return statement + tail;
}

struct LimitCase {
    const char* name;
    std::string statement;
    const char* refusal;  // null: the statement runs
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class StatementLimitTest : public StoreTest, public testing::WithParamInterface<LimitCase> {};

int CountStatement(unsigned, void* count, void*, void*)
{
    ++*static_cast<int*>(count);
    return 0;
}

TEST_P(StatementLimitTest, RunsWholeOrNotAtAll)
{
    const LimitCase& c = GetParam();
    for (const bool query : {false, true}) {
        SCOPED_TRACE(query ? "QueryTable" : "ExecuteStatement");
        const char* name = query ? "query.qv" : "execute.qv";
        sqlite3* db = Open(name, "create table t(v)");
        const std::string before = FileBytes(PathOf(name));
        int statements = 0;
        ASSERT_EQ(sqlite3_trace_v2(db, SQLITE_TRACE_STMT, CountStatement, &statements), SQLITE_OK);

        ResultTable table;
        CString error = "left from before";
        const int rc = query ? QueryTable(db, c.statement.c_str(), &table, &error)
                             : ExecuteStatement(db, c.statement.c_str(), &error);
        if (c.refusal != nullptr) {
            EXPECT_EQ(rc, kStatementRefused);
            EXPECT_EQ(error, c.refusal);
            EXPECT_EQ(statements, 0);
            EXPECT_EQ(FileBytes(PathOf(name)), before);
        } else {
            EXPECT_EQ(rc, SQLITE_OK);
            EXPECT_EQ(error, "");
            EXPECT_EQ(statements, 1);
            ASSERT_EQ(QueryTable(db, "select count(*) from t", &table, &error), SQLITE_OK);
            EXPECT_STREQ(table.Cell(1, 0), "1");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Statements, StatementLimitTest, testing::Values(
    LimitCase{"fills2047Bytes", Padded(2047, 0), nullptr},
    LimitCase{"passes2047Bytes", Padded(2048, 0), kRefusedTooLong},
    LimitCase{"fills2047BytesAsUtf8", Padded(1447, 600), nullptr},
    LimitCase{"passes2047BytesAsUtf8", Padded(1448, 600), kRefusedTooLongUtf8},
    LimitCase{"userDefinedArea", Padded(100, 0, "\xAA\xA1"), kRefusedUnconvertible},
    LimitCase{"invalidSequence", Padded(100, 0, "\x81\x20"), kRefusedUnconvertible},
    LimitCase{"cutCharacter", Padded(100, 0, "\xB1"), kRefusedUnconvertible}),
    CaseName());

struct ErrorCase {
    const char* name;
    std::string fileText;  // written to the file before it is opened, if any
    std::string setup;     // UTF-8 SQL run on the file first
    const char* statement;
    bool query;            // run with QueryTable, else ExecuteStatement
    int rc;
    std::string error;     // CP936
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class ErrorTextTest : public StoreTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTextTest, ComesBackReadableInCp936)
{
    const ErrorCase& c = GetParam();
    if (!c.fileText.empty())
        std::ofstream(PathOf("f.qv"), std::ios::binary) << c.fileText;
    sqlite3* db = Open("f.qv", c.setup);
    ResultTable table;
    CString error;
    const int rc = c.query ? QueryTable(db, c.statement, &table, &error) : ExecuteStatement(db, c.statement, &error);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(error, c.error.c_str());
}

INSTANTIATE_TEST_SUITE_P(Failures, ErrorTextTest, testing::Values(
    ErrorCase{"missingTable", "", "", "select max(id) from 受理表", true, SQLITE_ERROR, "no such table: 受理表"},
    ErrorCase{"missingTableOnDelete", "", "", "delete from 受理表 where ID=1", false, SQLITE_ERROR, "no such table: 受理表"},
    ErrorCase{"takenId", "", U8(u8"create table 受理表(ID INTEGER PRIMARY KEY,名称); insert into 受理表 values(1,'a')"),
              "insert into 受理表 (ID,名称) values (1,'b')", false, SQLITE_CONSTRAINT, "UNIQUE constraint failed: 受理表.ID"},
    ErrorCase{"notADatabase", "name,address\n", "", "select max(id) from 受理表", true, SQLITE_NOTADB, "file is not a database"},
    // Texts from files written by other tools: what CP936 cannot show, and
    // bytes that are no UTF-8, become '?' and the rest still reads.
    ErrorCase{"lackedCharacter", "", U8(u8"create table t(v); create trigger g before insert on t begin select raise(abort, '名😀称'); end"),
              "insert into t values(1)", false, SQLITE_CONSTRAINT, "名?称"},
    ErrorCase{"invalidBytes", "", "create table t(v); create trigger g before insert on t begin select raise(abort, 'a\xFF" "b\xE5\x90'); end",
              "insert into t values(1)", false, SQLITE_CONSTRAINT, "a?b?"}),
    CaseName());

TEST_F(StatementTest, ReadValueGivesCp936AndNullAsEmpty)
{
    const std::string longValue = Repeat(U8(u8"名"), 5000);
    sqlite3* db = Open("v.qv", "create table t(a, b, c); insert into t values(null, '" + longValue + U8(u8"', '张😀三')"));
    ResultTable table;
    CString error;
    ASSERT_EQ(QueryTable(db, "select * from t", &table, &error), SQLITE_OK);
    EXPECT_EQ(ReadValue(table, 1, 0), "");
    EXPECT_EQ(ReadValue(table, 1, 1).GetLength(), 10000);
    EXPECT_EQ(ReadValue(table, 1, 2), "张");
}

} // namespace
