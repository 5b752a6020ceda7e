/*
 * Tests that QueryTableConfined runs a typed query on a SQLite file without changing it. Each
 * ConfinedCase gives a statement, the return code and error text it should produce, and a time
 * limit. OnlyReads builds a three-row table and saves the file's bytes before the query, then
 * checks they are unchanged. An accepted query must give the same cells as QueryTable, and a
 * refused one must leave the result table with no rows or columns. A separate test checks that
 * ChangedRowCount reports only the last statement's rows.
 */
#include "CaseName.h"
#include "StoreTest.h"

namespace {

struct ConfinedCase {
    const char* name;
    std::string statement;  // CP936
    int rc;                 // 0: runs as QueryTable runs it
    const char* error;      // CP936
    // Long enough that a busy machine never stops a query that ends; short
    // for the one that never does.
    int timeLimitMs = 10000;
};

// gtest prints a parameter through PrintTo, so a failure names its case instead of dumping the
// struct's bytes.
void PrintTo(const ConfinedCase& c, std::ostream* out) { *out << c.name; }

class ConfinedQueryTest : public StoreTest, public testing::WithParamInterface<ConfinedCase> {};

// A query the operator typed reads and nothing else: whatever it holds, the
// file stays as it was, and a plain SELECT gives what QueryTable gives.
TEST_P(ConfinedQueryTest, OnlyReads)
{
    const ConfinedCase& c = GetParam();
    sqlite3* db = Open("q.qv", U8(u8"create table t(id integer primary key, 名称, b real);"
                                  u8"insert into t values(1, '张三', 3), (2, null, 2.5), (3, '李四', null)"));
    // Comparing whole file bytes catches any write, even one that leaves the rows looking the
    // same.
    const std::string before = FileBytes(PathOf("q.qv"));
    ResultTable table;
    CString error;
    const int rc = QueryTableConfined(db, c.statement.c_str(), c.timeLimitMs, &table, &error);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(FileBytes(PathOf("q.qv")), before);
    // The same text runs through QueryTable on the same handle, so both results must agree cell
    // for cell.
    if (c.rc == SQLITE_OK) {
        ResultTable plain;
        ASSERT_EQ(QueryTable(db, c.statement.c_str(), &plain, &error), SQLITE_OK);
        EXPECT_EQ(table.RowCount(), plain.RowCount());
        EXPECT_EQ(Cells(table), Cells(plain));
    } else {
        EXPECT_EQ(table.RowCount(), 0);
        EXPECT_EQ(table.ColumnCount(), 0);
    }
}

// Only neverEnds passes a 200 ms limit, which is why its message says 0.2 seconds; every other
// case keeps the 10000 ms default.
INSTANTIATE_TEST_SUITE_P(Queries, ConfinedQueryTest, testing::Values(
    ConfinedCase{"filter", "select * from t where 1=1 and 名称 like '%张%' order by id desc", SQLITE_OK, ""},
    ConfinedCase{"nullsAndReals", "select * from t where 1=1 order by b", SQLITE_OK, ""},
    ConfinedCase{"trailingBlanks", "select * from t where 1=1 order by id \n\t", SQLITE_OK, ""},
    ConfinedCase{"empty", "", SQLITE_OK, ""},
    ConfinedCase{"secondStatement", "select * from t where 名称 like '%'; delete from t; select '%' order by id", kStatementRefused, kRefusedSecondStatement},
    ConfinedCase{"secondReadingStatement", "select * from t; select 1", kStatementRefused, kRefusedSecondStatement},
    ConfinedCase{"delete", "delete from t", SQLITE_AUTH, "not authorized"},
    ConfinedCase{"pragma", "pragma writable_schema=1", SQLITE_AUTH, "not authorized"},
    ConfinedCase{"attach", "attach 'other.qv' as other", SQLITE_AUTH, "not authorized"},
    ConfinedCase{"tooLong", "select * from t where 名称 like '%" + std::string(2030, 'a') + "%'", kStatementRefused, kRefusedTooLong},
    ConfinedCase{"neverEnds", "with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n", kStatementRefused, "查询超过 0.2 秒仍未完成，已经停止", 200}),
    CaseName());

TEST_F(ConfinedQueryTest, ChangedRowCountCountsTheLastStatementsRecords)
{
    sqlite3* db = Open("c.qv", "create table t(id integer primary key, v); insert into t values(1, 'a'), (2, 'a'), (3, 'b')");
    CString error;
    ASSERT_EQ(ExecuteStatement(db, "update t set v = 'c' where v = 'a'", &error), SQLITE_OK);
    EXPECT_EQ(ChangedRowCount(db), 2);
    // The update matched ids 1 and 2, giving 2; this delete matches no row, so the count drops to
    // 0 rather than staying at 2.
    ASSERT_EQ(ExecuteStatement(db, "delete from t where id=9", &error), SQLITE_OK);
    EXPECT_EQ(ChangedRowCount(db), 0);
}

} // namespace
