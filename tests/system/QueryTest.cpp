// Query through the real command and dialog: what is listed, in which order,
// and that nothing the operator types can change the record file.

#include "SystemTest.h"

#include "QtText.h"
#include "Statement.h"

#include <chrono>
#include <utility>

namespace {

// Seven records as the program stores them: text, never NULL, in the
// filtered columns. Record 5's telephone holds what record 1's and 3's
// postcodes hold; records 6 and 7 differ only where "_" and "%" could match.
const std::string kRecords = U8(
    u8"insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values"
    u8"(1,'北京水务公司','人民路1号','100001','010-1111','身份证','1101','欠费',1.0),"
    u8"(2,'张三','解放路2号','200002','021-2222','军官证','J22','',5.0),"
    u8"(3,'李四','中山街3号','100003','010-3333','警官证','P33','',3.0),"
    u8"(4,'王五公司','建设路4号','300004','','驾驶证','D44','',2.0),"
    u8"(5,'赵六','胜利街5号','400005','1000-5','户口本','H55','',4.0),"
    u8"(6,'A_B','x','','','护照','','50%',6.0),"
    u8"(7,'AxB','y','','','','','50',7.0);");

const int kFields[] = {IDC_NAME, IDC_ADDRESS, IDC_PHONE, IDC_POSTCODE, IDC_DOC_TYPE, IDC_DOC_NUMBER, IDC_REMARKS};

// What the operator does in the query dialog.
struct QueryInput {
    std::vector<std::pair<int, CString>> typed = {};  // control and text
    CString sort = "ID";
    bool reverse = true;
    CString docTypeChosen = {};  // an entry picked from the list
};

using Ids = std::vector<CString>;

class QueryTest : public SystemTest {
protected:
    void SetUp() override
    {
        SystemTest::SetUp();
        MakeRecordFile("a.qv", kRecords);
        OpenRecordFile("a.qv");
    }

    // The dialog as every query finds it: nothing of an earlier one.
    static void ExpectDefaults(DialogDriver& d)
    {
        for (int id : kFields)
            EXPECT_EQ(d.Text(id), "") << "control " << id;
        EXPECT_EQ(d.Text(IDC_SORT_COLUMN), "ID");
        EXPECT_TRUE(d.IsChecked(IDC_REVERSE));
        EXPECT_EQ(d.FocusId(), IDC_NAME);
    }

    static void Enter(DialogDriver& d, const QueryInput& input)
    {
        ExpectDefaults(d);
        for (const auto& [id, text] : input.typed) {
            // A long text is pasted; typing it key by key would only be slow.
            if (text.GetLength() > 100)
                d.Paste(id, ToQString(text));
            else
                d.Fill(id, text);
        }
        if (!input.docTypeChosen.IsEmpty())
            d.Choose(IDC_DOC_TYPE, input.docTypeChosen);
        d.Choose(IDC_SORT_COLUMN, input.sort);
        d.SetCheck(IDC_REVERSE, input.reverse);
    }

    // Runs Query with the input and OK; a message the query gives must be
    // expected after this call and before RunQuery.
    void PlanQuery(const QueryInput& input)
    {
        m_operator.ExpectDialog(IDD_QUERY, [input](DialogDriver& d) {
            Enter(d, input);
            d.Click(IDOK);
        });
    }

    void Query(const QueryInput& input)
    {
        PlanQuery(input);
        Command(ID_RECORD_QUERY);
        EXPECT_EQ(m_operator.Pending(), 0u);
    }

    void ExpectSelectError(const CString& reason)
    {
        m_operator.ExpectMessage("select错误:" + reason, kAppName, kInfo, IDOK);
    }
};

TEST_F(QueryTest, ListsWhatMatchesEveryFilledFieldInTheChosenOrder)
{
    const struct { const char* what; QueryInput input; Ids listed; } cases[] = {
        {"defaults: every record, newest first", {}, {"7", "6", "5", "4", "3", "2", "1"}},
        {"both fields must match, ascending by sort number",
         {.typed = {{IDC_NAME, "公司"}, {IDC_ADDRESS, "路"}}, .sort = "序号", .reverse = false}, {"1", "4"}},
        {"a field of blanks adds nothing", {.typed = {{IDC_NAME, "   "}, {IDC_REMARKS, " "}}}, {"7", "6", "5", "4", "3", "2", "1"}},
        {"the value is trimmed", {.typed = {{IDC_NAME, "  张三 "}}}, {"2"}},
        {"a full-width space is no blank", {.typed = {{IDC_NAME, "　"}}}, {}},
        {"a typed fragment of a document type", {.typed = {{IDC_DOC_TYPE, "证"}}}, {"4", "3", "2", "1"}},
        {"a document type from the list", {.docTypeChosen = "身份证"}, {"1"}},
        {"the postcode looks in the postcode column only", {.typed = {{IDC_POSTCODE, "1000"}}}, {"3", "1"}},
        {"telephone", {.typed = {{IDC_PHONE, "010"}}, .reverse = false}, {"1", "3"}},
        {"document number", {.typed = {{IDC_DOC_NUMBER, "d4"}}}, {"4"}},
        {"\"_\" is any one character, ASCII case ignored", {.typed = {{IDC_NAME, "a_b"}}}, {"7", "6"}},
        {"\"%\" is any run of characters", {.typed = {{IDC_NAME, "北京%公司"}}}, {"1"}},
        {"a trailing \"%\" matches the shorter text too", {.typed = {{IDC_REMARKS, "50%"}}}, {"7", "6"}},
        {"names by their UTF-8 bytes", {.sort = "名称", .reverse = false}, {"6", "7", "1", "2", "3", "4", "5"}},
        {"sort numbers descending", {.sort = "序号"}, {"7", "6", "2", "5", "3", "4", "1"}},
        {"no match: an empty list and no message", {.typed = {{IDC_NAME, "没有这个人"}}}, {}},
    };
    for (const auto& c : cases) {
        Query(c.input);
        EXPECT_EQ(ListIds(), c.listed) << c.what;
    }
    Query({.typed = {{IDC_ADDRESS, "中山街"}}});
    EXPECT_EQ(ListRows(), (std::vector<std::vector<CString>>{{"3", "李四", "中山街3号", "100003", "010-3333", "警官证", "P33", "", "3.0"}}));
}

// A query ordered by ID over unique IDs reads the parts of the ID range at
// once; the parts one after another must list exactly what the one query
// lists, in its order, whatever the gaps between the IDs. A quote typed in
// a field makes the query run whole.
TEST_F(QueryTest, AQueryReadInPartsListsWhatTheWholeQueryLists)
{
    MakeRecordFile("parts.qv", U8(u8"with recursive n(x) as (select 1 union all select x+1 from n where x<4000) "
                                  u8"insert into 受理表 (ID,名称,地址,备注,序号) select x*x, '户'||x, '路'||(x%9), "
                                  u8"case when x%3 then '备' end, x%5 from n;"));
    OpenRecordFile("parts.qv");
    const std::string columns = U8(u8"select coalesce(ID,''),coalesce(名称,''),coalesce(地址,''),coalesce(邮政编码,''),coalesce(电话,''),"
                                   u8"coalesce(证件名称,''),coalesce(证件号,''),coalesce(备注,''),coalesce(序号,'') from 受理表 where ");
    const struct { const char* what; QueryInput input; std::string where; } cases[] = {
        {"newest first", {.typed = {{IDC_NAME, "户1"}}}, U8(u8"名称 like '%户1%' order by ID desc")},
        {"oldest first", {.typed = {{IDC_NAME, "户1"}, {IDC_ADDRESS, "路3"}}, .reverse = false},
         U8(u8"名称 like '%户1%' and 地址 like '%路3%' order by ID")},
        {"every record", {}, U8(u8"1=1 order by ID desc")},
        // Read in parts, the second condition would hold in every part.
        {"a quote in a field", {.typed = {{IDC_NAME, "户1' or 名称 like '户2"}}},
         U8(u8"1=1 and 名称 like '%户1' or 名称 like '户2%' order by ID desc")},
    };
    for (const auto& c : cases) {
        Query(c.input);
        std::vector<std::vector<std::string>> listed;
        for (const std::vector<CString>& row : ListRows()) {
            listed.emplace_back();
            for (const CString& cell : row)
                listed.back().push_back(ToQString(cell).toStdString());
        }
        const FileRows expected = ReadFile("parts.qv", columns + c.where);
        EXPECT_FALSE(expected.empty()) << c.what;
        EXPECT_TRUE(listed == expected) << c.what << ": " << listed.size() << " rows listed, " << expected.size() << " expected";
    }
}

TEST_F(QueryTest, CancelKeepsTheListAndTheDialogForgetsWhatWasTyped)
{
    Query({.typed = {{IDC_NAME, "公司"}}});
    SelectRows({1});

    m_operator.ExpectDialog(IDD_QUERY, [](DialogDriver& d) {
        EXPECT_EQ(d.Entries(IDC_SORT_COLUMN), (std::vector<CString>{"ID", "名称", "地址", "电话", "证件号", "序号"}));
        Enter(d, {.typed = {{IDC_NAME, "张"}, {IDC_REMARKS, "x"}}, .sort = "地址", .reverse = false});
        d.Click(IDCANCEL);
    });
    Command(ID_RECORD_QUERY);
    EXPECT_EQ(ListIds(), (Ids{"4", "1"}));
    EXPECT_EQ(List().GetSelectedCount(), 1u);

    // Closed with Esc after everything was changed; then opened afresh.
    m_operator.ExpectDialog(IDD_QUERY, [](DialogDriver& d) {
        Enter(d, {.typed = {{IDC_PHONE, "1"}, {IDC_DOC_TYPE, "护照"}}, .sort = "序号", .reverse = false});
        d.Key(Qt::Key_Escape);
    });
    Command(ID_RECORD_QUERY);
    Query({});
    EXPECT_EQ(List().GetItemCount(), 7);
}

// Whatever the fields hold, the file stays as it was. A value may widen the
// condition; anything that would go beyond one reading statement is refused
// as a whole and lists nothing; a statement over the limit is refused before
// the list is touched.
TEST_F(QueryTest, HostileInputsNeverChangeTheFile)
{
    enum Outcome { Lists, RefusedEmpty, RefusedKeepsList };
    // The statement around a name of n bytes, "select * from 受理表 where 1=1
    // and 名称 like '%...%' order by ID desc", is 66 + n bytes in CP936 and
    // 71 + n in UTF-8.
    const CString fitsUtf8(std::string(2047 - 71, 'a').c_str());
    const CString overUtf8(std::string(2047 - 70, 'a').c_str());
    const CString overCp936(std::string(2047 - 65, 'a').c_str());
    const CString chinese = Repeat<CString>("水", 700);
    const struct { const char* what; int field; CString value; Outcome outcome; CString reason; Ids listed; } cases[] = {
        // An odd number of quotes ends a literal early; SQLite refuses.
        {"one quote", IDC_NAME, "O'Brien", RefusedEmpty, "near \"Brien\": syntax error", {}},
        {"a quote at the end", IDC_ADDRESS, "公司'", RefusedEmpty, "unrecognized token: \"' order by ID desc\"", {}},
        {"three quotes", IDC_REMARKS, "'a'b'", RefusedEmpty, "near \"a\": syntax error", {}},
        // Even quotes may change the condition, never the file.
        {"a wider condition", IDC_NAME, "公司' or '1'='1", Lists, "", {"4", "1"}},
        {"every record", IDC_NAME, "' or 1=1 or '", Lists, "", {"7", "6", "5", "4", "3", "2", "1"}},
        {"a comment ends the statement and its order", IDC_NAME, "司' --", Lists, "", {"1", "4"}},
        // A second statement, whatever it is, stops the whole query.
        {"delete", IDC_NAME, "x'; delete from 受理表; --", RefusedEmpty, kRefusedSecondStatement, {}},
        {"insert", IDC_ADDRESS, "x'; insert into 受理表(ID) values(99); select '", RefusedEmpty, kRefusedSecondStatement, {}},
        {"update", IDC_PHONE, "'; update 受理表 set 名称='x'; --", RefusedEmpty, kRefusedSecondStatement, {}},
        {"drop", IDC_REMARKS, "'; drop table 受理表; --", RefusedEmpty, kRefusedSecondStatement, {}},
        {"create", IDC_DOC_NUMBER, "'; create table t(a); --", RefusedEmpty, kRefusedSecondStatement, {}},
        {"pragma", IDC_POSTCODE, "'; pragma user_version=7; --", RefusedEmpty, kRefusedSecondStatement, {}},
        {"attach", IDC_DOC_TYPE, "'; attach 'evil.qv' as e; --", RefusedEmpty, kRefusedSecondStatement, {}},
        {"a reading second statement", IDC_NAME, "'; select 1; --", RefusedEmpty, kRefusedSecondStatement, {}},
        // Writing from inside the one statement; no name ends in x, so each
        // condition after it is evaluated.
        {"delete in a subquery", IDC_NAME, "x' or exists(delete from 受理表) or '", RefusedEmpty, "near \"delete\": syntax error", {}},
        {"a pragma as a table", IDC_NAME, "x' or (select 1 from pragma_user_version(7)) or '", RefusedEmpty, "not authorized", {}},
        {"a journal mode as a table", IDC_NAME, "x' or (select 1 from pragma_journal_mode('wal')) or '", RefusedEmpty, "not authorized", {}},
        {"loading an extension", IDC_NAME, "x' or load_extension('libc.so.6') or '", RefusedEmpty,
         "not authorized to use function: load_extension", {}},
        {"a tokenizer at an address", IDC_NAME, "x' or fts3_tokenizer('simple', x'4141414141414141') or '",
         RefusedEmpty, "not authorized to use function: fts3_tokenizer", {}},
        // No single step may take long or much: the clock is looked at only
        // between steps.
        {"a step as long as a number says", IDC_NAME, "x' or length(printf('%.*c', 999999999, 'x')) < 0 or '",
         RefusedEmpty, "not authorized to use function: printf", {}},
        {"the same by its other name", IDC_NAME, "x' or length(FORMAT('%.*c', 999999999, 'x')) < 0 or '",
         RefusedEmpty, "not authorized to use function: FORMAT", {}},
        {"a blob of a thousand million bytes", IDC_NAME, "x' or length(randomblob(999999999)) < 0 or '",
         RefusedEmpty, "string or blob too big", {}},
        {"a text doubled until it is too long", IDC_NAME,
         "x' or exists(with recursive c(s) as (select 'a' union all select s || s from c) select 1 from c where s = 'b') or '",
         RefusedEmpty, "string or blob too big", {}},
        // Rows 7 to 4 are listed before record 3 fails: none of them stays.
        {"a failure part-way", IDC_NAME, "x' or (case when ID=3 then abs(-9223372036854775808) else 1 end) or '",
         RefusedEmpty, "integer overflow", {}},
        // The limit counts the statement as SQLite receives it.
        {"just within the limit", IDC_NAME, fitsUtf8, Lists, "", {}},
        {"one byte over in UTF-8", IDC_NAME, overUtf8, RefusedKeepsList, kRefusedTooLongUtf8, {}},
        {"over in CP936", IDC_NAME, overCp936, RefusedKeepsList, kRefusedTooLong, {}},
        {"within in CP936, over in UTF-8", IDC_NAME, chinese, RefusedKeepsList, kRefusedTooLongUtf8, {}},
    };
    const std::string before = FileBytes("a.qv");
    for (const auto& c : cases) {
        Query({});
        SelectRows({2});
        PlanQuery({.typed = {{c.field, c.value}}});
        if (c.outcome != Lists)
            ExpectSelectError(c.reason);
        // A case stopped by the clock instead would be told with the
        // clock's message, not its own.
        Command(ID_RECORD_QUERY);
        EXPECT_EQ(m_operator.Pending(), 0u) << c.what;

        if (c.outcome == RefusedKeepsList) {
            EXPECT_EQ(List().GetItemCount(), 7) << c.what;
            EXPECT_EQ(List().GetNextItem(-1, LVNI_SELECTED), 2) << c.what;
        } else {
            EXPECT_EQ(ListIds(), c.listed) << c.what;
        }
        EXPECT_EQ(FileBytes("a.qv"), before) << c.what;
    }
    EXPECT_FALSE(Exists("evil.qv"));
    EXPECT_FALSE(Exists("a.qv-journal"));
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select count(*) from 受理表")), (FileRows{{"7"}}));
}

// Records another tool wrote with values far longer than the dialog writes:
// one over 100 KB, and one whose values are shorter but together as long.
// Every query that matches them lists them whole, in any order; what a typed
// query may build is still bounded, and the file stays as it was.
TEST_F(QueryTest, RecordsWithLongValuesAreListedByEveryQueryThatMatchesThem)
{
    const std::string longAddress(150000, 'x');
    const std::string longName(60000, 'y');
    MakeRecordFile("long.qv", U8(u8"insert into 受理表 (ID,名称,地址,备注,序号) values (1,'甲','") + longAddress + U8(u8"','长',3),")
                                  + "(2,'" + longName + "','" + longName + U8(u8"','长',1),(3,'丙','三路','',2);"));
    const std::string before = FileBytes("long.qv");
    OpenRecordFile("long.qv");
    const std::vector<std::vector<CString>> opened = ListRows();
    ASSERT_EQ(opened.size(), 3u);
    ASSERT_EQ(opened[2][2].GetLength(), 150000);

    const struct { const char* what; QueryInput input; Ids listed; } cases[] = {
        {"defaults", {}, {"3", "2", "1"}},
        {"by the long address", {.sort = "地址", .reverse = false}, {"1", "2", "3"}},
        {"by the long name, descending", {.sort = "名称"}, {"1", "3", "2"}},
        {"by sort number", {.sort = "序号", .reverse = false}, {"2", "3", "1"}},
        {"a fragment of the remarks", {.typed = {{IDC_REMARKS, "长"}}}, {"2", "1"}},
        {"a fragment of the long address", {.typed = {{IDC_ADDRESS, "xx"}}}, {"1"}},
    };
    for (const auto& c : cases) {
        Query(c.input);
        std::vector<std::vector<CString>> expected;
        for (const CString& id : c.listed)
            expected.push_back(opened[static_cast<size_t>(3 - AtollC(id))]);
        EXPECT_TRUE(ListRows() == expected) << c.what;
    }

    PlanQuery({.typed = {{IDC_NAME, "x' or length(randomblob(999999999)) < 0 or '"}}});
    ExpectSelectError("string or blob too big");
    Command(ID_RECORD_QUERY);
    EXPECT_EQ(m_operator.Pending(), 0u);
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_TRUE(FileBytes("long.qv") == before);
}

// The only test that waits the whole limit out.
TEST_F(QueryTest, AQueryThatWouldRunForeverIsStoppedAfterTenSeconds)
{
    const std::string before = FileBytes("a.qv");
    PlanQuery({.typed = {{IDC_NAME, "x' or (with recursive c(x) as (select 1 union all select x+1 from c) select count(*) from c) or '"}}});
    ExpectSelectError("查询超过 10 秒仍未完成，已经停止");
    const auto start = std::chrono::steady_clock::now();
    Command(ID_RECORD_QUERY);
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(m_operator.Pending(), 0u);
    // Never stopped early; how late depends on the machine's load.
    EXPECT_GE(took, std::chrono::seconds(10));
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_EQ(FileBytes("a.qv"), before);
    // The handle is usable again at once, without the limit.
    Query({});
    EXPECT_EQ(List().GetItemCount(), 7);
}

} // namespace
