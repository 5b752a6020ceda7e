/*
 * Runs each statement on two files built by the same setup. The first run goes through QueryTable
 * with the CP936 text. The second goes through sqlite3_get_table with the text converted to UTF-8,
 * and its error is converted back to CP936. The whole Outcome must match: return code, error, row
 * and column counts, header-and-row cells, and what table t holds afterwards. Writes and failures
 * part way through are compared as well as the rows.
 */
#include "CaseName.h"
#include "Encoding.h"
#include "StoreTest.h"

#include <optional>
#include <ostream>
#include <vector>

namespace {

// Every text is run twice on twin files: through QueryTable, and through
// sqlite3_get_table, whose results QueryTable must give exactly.
struct QueryCase {
    const char* name;
    // Passed to QueryTable as it stands and converted to UTF-8 only for the sqlite3_get_table run.
    const char* statement;  // CP936
};

void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.name; }

// The twin files hold rows of every kind of value: NULL, the empty text,
// REALs, the largest integer, Chinese, the euro sign, a quote, a BLOB with a
// zero byte inside, and a value far longer than 2047 bytes.
std::string TwinSetup()
{
    // Each 地址 pair is 6 UTF-8 bytes, so 3000 repeats make an 18000-byte value in column a.
    const std::string longValue = Repeat(U8(u8"地址"), 3000);
    return U8(u8"begin; create table t(id integer primary key, a, b real, c);"
              u8"insert into t values(1, null, 3, '名称');"
              u8"insert into t values(2, '', 9223372036854775807, x'41004243');"
              u8"insert into t values(3, 'x''y', -1.5, '€');"
              u8"insert into t values(4, '") + longValue + "', 0.1, null); commit;";
}

// One run's full result; the two runs are compared field by field.
struct Outcome {
    int rc = 0;
    std::string error;  // CP936
    int rows = 0;
    int columns = 0;
    // Optional strings keep a NULL cell apart from an empty text, which a plain string could not.
    std::vector<std::optional<std::string>> cells;  // header first; nullopt for NULL
    std::vector<std::optional<std::string>> after;  // what t holds afterwards

    // The defaulted comparison requires every field to be equal, the after-contents included.
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out)
{
    *out << "rc " << o.rc << ", error \"" << o.error << "\", " << o.rows << "x" << o.columns << ":";
    // Shows at most 40 cells, each cut to 40 bytes, so a failure with the 18000-byte value or
    // 20000 rows stays readable.
    for (size_t i = 0; i < o.cells.size() && i < 40; ++i)
        *out << " " << (o.cells[i] ? "'" + o.cells[i]->substr(0, 40) + "'" : "NULL");
}

// Snapshot of t ordered by id after the statement has run, header row included.
std::vector<std::optional<std::string>> Contents(sqlite3* db)
{
    std::vector<std::optional<std::string>> cells;
    char** table = nullptr;
    int rows = 0;
    int columns = 0;
    EXPECT_EQ(sqlite3_get_table(db, "select * from t order by id", &table, &rows, &columns, nullptr), SQLITE_OK);
    // sqlite3_get_table lays out the header row first and then each row in turn, so there are
    // (rows + 1) * columns cells.
    for (int i = 0; i < (rows + 1) * columns; ++i)
        cells.push_back(table[i] ? std::optional<std::string>(table[i]) : std::nullopt);
    sqlite3_free_table(table);
    return cells;
}

class QueryTableTest : public StoreTest, public testing::WithParamInterface<QueryCase> {};

TEST_P(QueryTableTest, GivesWhatSqliteGetTableGives)
{
    const QueryCase& c = GetParam();

    Outcome ours;
    {
        // Each run has a file of its own, so writes made through QueryTable cannot change what the
        // other run sees.
        sqlite3* db = Open("ours.qv", TwinSetup());
        ResultTable table;
        CString error;
        ours.rc = QueryTable(db, c.statement, &table, &error);
        ours.error = error.Str();
        ours.rows = table.RowCount();
        ours.columns = table.ColumnCount();
        ours.cells = Cells(table);
        ours.after = Contents(db);
    }

    Outcome theirs;
    {
        sqlite3* db = Open("theirs.qv", TwinSetup());
        // sqlite3_get_table takes UTF-8, so the CP936 statement is converted first.
        const std::string utf8 = ConvertEncoding(c.statement, TextDirection::ToUtf8);
        char** table = nullptr;
        char* error = nullptr;
        theirs.rc = sqlite3_get_table(db, utf8.c_str(), &table, &theirs.rows, &theirs.columns, &error);
        if (error != nullptr) {
            ConvertOutcome whole;
            // Converted to CP936 to compare with QueryTable's error; a conversion that stops early
            // fails the test rather than comparing a cut text.
            theirs.error = ConvertEncoding(error, TextDirection::ToCp936, &whole);
            EXPECT_EQ(whole.stop, ConvertStop::Complete);
        }
        // table may stay null when the call fails, so it is checked before any cell is read.
        for (int i = 0; table != nullptr && i < (theirs.rows + 1) * theirs.columns; ++i)
            theirs.cells.push_back(table[i] ? std::optional<std::string>(table[i]) : std::nullopt);
        sqlite3_free_table(table);
        sqlite3_free(error);
        theirs.after = Contents(db);
    }

    EXPECT_EQ(ours, theirs);
}

// No case states an expected result: what counts as right is whatever sqlite3_get_table gives on
// the twin file, failures and partial rows included.
INSTANTIATE_TEST_SUITE_P(Texts, QueryTableTest, testing::Values(
    QueryCase{"empty", ""},
    QueryCase{"onlyACommentAndBlanks", "  -- nothing here\n  "},
    QueryCase{"everyKindOfValue", "select * from t"},
    QueryCase{"realRendering", "select 3.0, 3, -0.0, 0.1, 1e300, 2.5e-7, 1.0/3"},
    QueryCase{"chineseColumnNames", "select a as 名称, b as 序号 from t where id=1"},
    QueryCase{"noRowsGiveNoColumns", "select * from t where 0"},
    QueryCase{"headerFromTheFirstRowReturned", "select a from t where 0; select b, c from t"},
    QueryCase{"rowsOfSeveralStatements", "select id from t; select 9;;  "},
    QueryCase{"incompatibleWidths", "select id from t; select 1, 2"},
    QueryCase{"otherWidthWithoutRowsIsFine", "select 1, 2; select 3 where 0"},
    QueryCase{"missingTableAfterRows", "select id from t; select * from 受理表"},
    QueryCase{"syntaxErrorAfterRows", "select 1; selec 2"},
    QueryCase{"failurePartWayThroughRows", "select 1 union all select abs(-9223372036854775808)"},
    QueryCase{"writeThenRead", "insert into t(id, a) values(9, '新'); select count(*) from t"},
    QueryCase{"failedWrite", "insert into t(id) values(1)"},
    QueryCase{"readThenFailedWrite", "select 1; insert into t(id) values(1)"},
    QueryCase{"tableMadeThenRead", "create table u(x); select * from u"},
    QueryCase{"manyRows", "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                          "select i, i * 0.5, null, '第' || i || '行', zeroblob(2) from n"}),
    CaseName());

} // namespace
