// File > Import through the real command: CSV files as spreadsheets save
// them, every refusal with its exact message and the record file untouched,
// a fault or a cancel while storing, and the export read back in.

#include "RecordTest.h"

#include "FaultInjection.h"
#include "FileWatch.h"
#include "LenientOperator.h"

#include <algorithm>

namespace {

const CString kCsvFilter = "逗号分隔文件 | *.csv||";
const CString kImporting = "正在导入...";

// A small sheet saved by LibreOffice Calc 7.4 as CSV in "Chinese
// simplified (Windows-936)" (its saves in GBK are the same bytes): the euro
// sign is the single byte 0x80.
const std::string kLibreOfficeMs936 =
    "\xC3\xFB\xB3\xC6\x2C\xB5\xD8\xD6\xB7\x2C\xB1\xB8\xD7\xA2\x0A\xD5\xC5\xC8\xFD\x2C\xC8\xCB\xC3\xF1\xC2\xB7\xD2\xBB"
    "\xBA\xC5\x2C\xCB\xAE\xB7\xD1\x80\x31\x32\x0A\xC0\xEE\xCB\xC4\x2C\x22\xB1\xB1\xBE\xA9\x2C\xBA\xA3\xB5\xED\x22\x2C"
    "\xD1\xBA\xBD\xF0\x20\x80\x35\x0A";
// The same sheet saved by LibreOffice Calc 7.4 as "Unicode" text separated
// by tabs: UTF-16, little-endian, with a byte-order mark.
const std::string kLibreOfficeUnicode = std::string(
    "\xFF\xFE\x0D\x54\xF0\x79\x09\x00\x30\x57\x40\x57\x09\x00\x07\x59\xE8\x6C\x0A\x00\x20\x5F\x09\x4E\x09\x00\xBA\x4E"
    "\x11\x6C\xEF\x8D\x00\x4E\xF7\x53\x09\x00\x34\x6C\x39\x8D\xAC\x20\x31\x00\x32\x00\x0A\x00\x4E\x67\xDB\x56\x09\x00"
    "\x17\x53\xAC\x4E\x2C\x00\x77\x6D\xC0\x6D\x09\x00\xBC\x62\xD1\x91\x20\x00\xAC\x20\x35\x00\x0A\x00", 80);

// The byte-order mark and text of `text` in UTF-16, big- or little-endian.
std::string Utf16(std::u16string_view text, bool bigEndian)
{
    std::string bytes;
    for (const char16_t unit : u"\uFEFF" + std::u16string(text)) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The two records every test's record file starts with.
const std::string kTwoRecords = U8(
    u8"insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values "
    u8"(1,'甲','一路','100','1','身份证','11','a',1.0),(2,'乙','二路','200','2','护照','22','b',2.0);");
// The nine columns the program writes, as the file holds them.
const std::string kStoredColumns = U8(u8"select ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号 from 受理表 order by ID");

class ImportTest : public RecordTest {
protected:
    // The record file a.qv with its two records, open.
    void OpenTwoRecords()
    {
        MakeRecordFile("a.qv", kTwoRecords);
        OpenRecordFile("a.qv");
    }

    // Imports the file `name`, whose reading shows the progress window.
    void Import(const char* name)
    {
        m_operator.ExpectFileDialog(kCsvFilter, "csv", PathOf(name));
        m_operator.ExpectProgress(kImporting);
        Run(ID_FILE_IMPORT);
    }

    // The message of a refused file, for the file `name`.
    CString Refusal(const char* name, const char* said) const
    {
        CString text;
        text.Format("不能导入文件 %s：%s。\n\n没有导入任何记录，记录文件保持不变。", PathOf(name).GetString(), said);
        return text;
    }

    // Rows a record of kTwoRecords reads back as.
    static FileRows TwoRecords()
    {
        return {{"1", U8(u8"甲"), U8(u8"一路"), "100", "1", U8(u8"身份证"), "11", "a", "1.0"},
                {"2", U8(u8"乙"), U8(u8"二路"), "200", "2", U8(u8"护照"), "22", "b", "2.0"}};
    }
};

TEST_F(ImportTest, ReadsFilesAsSpreadsheetsSaveThem)
{
    const std::string n = kNull;
    const struct {
        const char* what;
        std::string bytes;
        FileRows stored;  // after the two records already there
    } cases[] = {
        {"UTF-8 with a byte-order mark, the list's headings, CR LF; the ID column read past",
         U8(u8"\uFEFFID,名称,地址,邮编,电话,证件名称,证件号,备注,序号\r\n"
            u8"7,张三,人民路1号,010000,13800000000,身份证,110101199001011234,,1.0\r\n"
            u8"x,李四,北京,,,,,,2.5\r\n"),
         {{"3", U8(u8"张三"), U8(u8"人民路1号"), "010000", "13800000000", U8(u8"身份证"), "110101199001011234", "", "1.0"},
          {"4", U8(u8"李四"), U8(u8"北京"), "", "", "", "", "", "2.5"}}},
        {"UTF-8 without a mark, the file's own column names in another order, blanks around them; "
         "columns not named stay NULL and the sort number is 0",
         U8(u8"名称, 邮政编码 ,地址\n王五,100000,中山路\n"),
         {{"3", U8(u8"王五"), U8(u8"中山路"), "100000", n, n, n, n, "0.0"}}},
        {"GBK, as Chinese spreadsheets save it",
         std::string("名称,地址,序号\r\n赵六,东路,3\r\n"),
         {{"3", U8(u8"赵六"), U8(u8"东路"), n, n, n, n, n, "3.0"}}},
        {"GBK with the euro sign, as LibreOffice saves it in code page 936 or GBK",
         kLibreOfficeMs936,
         {{"3", U8(u8"张三"), U8(u8"人民路一号"), n, n, n, n, U8(u8"水费€12"), "0.0"},
          {"4", U8(u8"李四"), U8(u8"北京,海淀"), n, n, n, n, U8(u8"押金 €5"), "0.0"}}},
        {"GBK as GB18030 writes it: the euro sign as A2 E3, a four-byte form in the ID column read past",
         std::string("ID,名称,备注\r\n\x81\x30\x81\x30,赵六,\xA2\xE3\r\n"),
         {{"3", U8(u8"赵六"), n, n, n, n, n, U8(u8"€"), "0.0"}}},
        {"UTF-16 with a byte-order mark, as LibreOffice saves \"Unicode\" text, tabs between the values",
         kLibreOfficeUnicode,
         {{"3", U8(u8"张三"), U8(u8"人民路一号"), n, n, n, n, U8(u8"水费€12"), "0.0"},
          {"4", U8(u8"李四"), U8(u8"北京,海淀"), n, n, n, n, U8(u8"押金 €5"), "0.0"}}},
        {"UTF-16 big-endian, a character beyond the Basic Multilingual Plane in the ID column read past",
         Utf16(u"ID\t名称\t电话\r\n\U00020000\t钱七\t010\r\n", true),
         {{"3", U8(u8"钱七"), n, n, "010", n, n, n, "0.0"}}},
        {"quotes, separators and line breaks inside quoted values",
         U8(u8"名称,备注\r\n\"他说\"\"好\"\"\",\"第一行\r\n第二行\"\r\n\"a,b\",\"\"\r\n"),
         {{"3", U8(u8"他说\"好\""), n, n, n, n, n, U8(u8"第一行\r\n第二行"), "0.0"},
          {"4", "a,b", n, n, n, n, n, "", "0.0"}}},
        {"semicolons when the heading row has no comma",
         U8(u8"名称;地址;序号\r\n丙;一路,二号;-1.5e1\r\n"),
         {{"3", U8(u8"丙"), U8(u8"一路,二号"), n, n, n, n, n, "-15.0"}}},
        {"tabs when the heading row has no comma",
         U8(u8"名称\t地址\t电话\n丁\t\t5\n"),
         {{"3", U8(u8"丁"), "", n, "5", n, n, n, "0.0"}}},
        {"values trimmed as the record dialog trims them (the full-width space stays); empty lines skipped",
         U8(u8"名称,地址\n  戊 \t, \"  一路 \"\n\n\u3000己,二路"),
         {{"3", U8(u8"戊"), U8(u8"一路"), n, n, n, n, n, "0.0"},
          {"4", U8(u8"\u3000己"), U8(u8"二路"), n, n, n, n, n, "0.0"}}},
        {"lines of separators only, as a spreadsheet saves rows whose cells were cleared, skipped as empty lines",
         U8(u8"名称,地址,备注\r\n,,\r\n甲,一路,\r\n , ,\r\n,\r\n乙,二路,\r\n,,,"),
         {{"3", U8(u8"甲"), U8(u8"一路"), n, n, n, n, "", "0.0"},
          {"4", U8(u8"乙"), U8(u8"二路"), n, n, n, n, "", "0.0"}}},
        {"lines of tabs only, in a file separated by tabs",
         U8(u8"名称\t地址\n\t\n丙\t三路\n\t\t\n"),
         {{"3", U8(u8"丙"), U8(u8"三路"), n, n, n, n, n, "0.0"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTwoRecords();
        WriteBytes("in.csv", c.bytes);
        Import("in.csv");
        FileRows expected = TwoRecords();
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
        EXPECT_EQ(ReadFile("a.qv", kStoredColumns), expected);
        EXPECT_EQ(State().lastId, 2 + static_cast<long>(c.stored.size()));
    }
}

TEST_F(ImportTest, ListsTheRecordsOnTopNewestFirstAndAddGoesOnFromThem)
{
    OpenTwoRecords();
    const std::string backup = FileBytes("a.qv.bak");
    SelectRows({1});
    WriteBytes("in.csv", U8(u8"名称,地址,序号\n丙,三路,3\n丁,四路,4\n戊,五路,5\n"));
    Import("in.csv");
    // File Open's backup stays the copy of the file as it was opened.
    EXPECT_EQ(FileBytes("a.qv.bak"), backup);

    EXPECT_EQ(ListIds(), (std::vector<CString>{"5", "4", "3", "2", "1"}));
    EXPECT_EQ(ListRows()[0], (std::vector<CString>{"5", "戊", "五路", "", "", "", "", "", "5.0"}));
    EXPECT_EQ(State().sequence, 0.0);
    View().OnTimer(1);
    EXPECT_EQ(Frame().m_wndStatusBar.GetPaneText(0), "共5户");

    // The next Add takes the ID after the last one imported.
    ExpectEntry(Entry{"庚", "六路"});
    ExpectCancel();
    Run(ID_RECORD_ADD);
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select ID,名称 from 受理表 where ID>5")), (FileRows{{"6", U8(u8"庚")}}));

    // Into an empty list, in the same order. File New leaves the last ID
    // given out as it was, for Add as for Import.
    m_operator.ExpectFileDialog(kNewFilter, "qv", PathOf("b.qv"));
    Run(ID_FILE_NEW);
    Import("in.csv");
    EXPECT_EQ(ListIds(), (std::vector<CString>{"9", "8", "7"}));
    EXPECT_EQ(ListRows()[2], (std::vector<CString>{"7", "丙", "三路", "", "", "", "", "", "3.0"}));
}

TEST_F(ImportTest, ABadFileIsRefusedWithWhereAndWhyAndNothingIsWritten)
{
    const std::string tooLong = Repeat(U8(u8"路"), 126);
    const struct {
        const char* name;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"heading.csv", U8(u8"名称,城市\n甲,北京\n"),
         "标题行里的“城市”不是记录的列名（可以用的列名：ID、名称、地址、邮编（或邮政编码）、电话、证件名称、证件号、备注、序号）"},
        {"noname.csv", U8(u8"ID,地址\n1,一路\n"), "标题行里没有“名称”列"},
        {"twice.csv", U8(u8"名称,邮编,邮政编码\n甲,1,2\n"), "标题行里的“邮编”和“邮政编码”是同一列"},
        {"empty.csv", "\r\n\r\n", "文件是空的，没有标题行"},
        // The last record is at fault; it starts on line 4, after a record
        // of two lines.
        {"long.csv", U8(u8"名称,备注,地址\n甲,\"一\n二\",一路\n乙,,") + tooLong + "\n",
         "第 4 行“地址”列长 252 字节，超过了 250 字节的限制"},
        {"blank.csv", U8(u8"名称,地址\n甲,一路\n \t,二路\n"), "第 3 行“名称”列是空的，名称不能为空"},
        {"count.csv", U8(u8"名称,序号\n甲,1\n乙,1,5\n"), "第 3 行有 3 个值，标题行有 2 列"},
        {"number.csv", U8(u8"名称;序号\n甲;1,5\n"), "第 2 行“序号”列不是数字"},
        {"emoji.csv", U8(u8"名称,备注\n甲,好\U0001F600\n"), "第 2 行“备注”列含有 GBK 不能表示的字符"},
        {"quote.csv", U8(u8"名称,地址\n甲,一\"路\"\n"), "第 2 行不是正确的 CSV 格式（引号不成对，或引号之后还有文字）"},
        {"open.csv", U8(u8"名称\n甲\n\"乙\n\n"), "第 3 行不是正确的 CSV 格式（引号不成对，或引号之后还有文字）"},
        {"bytes.csv", "名称\n甲\n\xFF\n", "第 3 行有既不是 UTF-8 也不是 GBK 编码的字节"},
        {"cut.csv", "名称\n甲\n乙\x81\x30", "第 3 行有既不是 UTF-8 也不是 GBK 编码的字节"},
        // A character GB18030 has in four bytes is no character of GBK's
        // two: the file reads, the value is refused.
        {"gb18030.csv", "名称\n甲\x81\x30\x81\x30\n", "第 2 行“名称”列含有 GBK 不能表示的字符"},
        {"surrogate.csv", Utf16(u"名称\n甲\n\xD800乙\n", false), "第 3 行有不是 UTF-16 编码的字节（文件开头标明是 UTF-16）"},
        {"odd.csv", Utf16(u"名称\r\n甲\r\n", true) + "\x01", "第 3 行有不是 UTF-16 编码的字节（文件开头标明是 UTF-16）"},
        {"headingonly.csv", U8(u8"\uFEFF名称,地址,备注\r\n"), "文件只有标题行，没有记录；记录要写在标题行下面，一行一条"},
        {"cleared.csv", Utf16(u"名称\t地址\r\n\t\r\n\t\r\n", false), "文件只有标题行，没有记录；记录要写在标题行下面，一行一条"},
        {"separators.csv", U8(u8"名称,序号\n,\n甲,x\n"), "第 3 行“序号”列不是数字"},
        // A NUL byte is named wherever it is: in the heading row, a value,
        // a column read past; in a UTF-16 file, a NUL character.
        {"nulheading.csv", std::string("名称,地") + '\0' + "址\n甲,一路\n", "第 1 行有零字节（NUL），CSV 文件里不能有零字节；请用电子表格把它另存为 CSV 文件"},
        {"nulvalue.csv", std::string("名称,序号\n甲,1") + '\0' + "\n", "第 2 行有零字节（NUL），CSV 文件里不能有零字节；请用电子表格把它另存为 CSV 文件"},
        {"nulid.csv", std::string("ID,名称\n1,甲\n") + '\0' + ",乙\n", "第 3 行有零字节（NUL），CSV 文件里不能有零字节；请用电子表格把它另存为 CSV 文件"},
        {"nulgbk.csv", std::string("名称\n甲\n") + '\0' + "\x80\n", "第 3 行有零字节（NUL），CSV 文件里不能有零字节；请用电子表格把它另存为 CSV 文件"},
        {"nulutf16.csv", Utf16(std::u16string(u"名称\n甲\0\n", 6), true), "第 2 行有零字节（NUL），CSV 文件里不能有零字节；请用电子表格把它另存为 CSV 文件"},
    };
    OpenTwoRecords();
    const std::vector<std::vector<CString>> listed = ListRows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(c.name, c.bytes);
        m_operator.ExpectFileDialog(kCsvFilter, "csv", PathOf(c.name));
        m_operator.ExpectProgress(kImporting);
        ExpectInfo(Refusal(c.name, c.said));
        Run(ID_FILE_IMPORT);
        EXPECT_EQ(ReadFile("a.qv", kStoredColumns), TwoRecords());
        EXPECT_EQ(State().lastId, 2);
        EXPECT_EQ(ListRows(), listed);
    }

    // A file that is not there is refused before it is read.
    m_operator.ExpectFileDialog(kCsvFilter, "csv", PathOf("missing.csv"));
    ExpectInfo(Refusal("missing.csv", "文件不存在"));
    Run(ID_FILE_IMPORT);
    EXPECT_EQ(ReadFile("a.qv", kStoredColumns), TwoRecords());

    // The open record file and the files SQLite keeps beside it are
    // refused without being opened: closing them would drop SQLite's locks.
    OpensWatch opens(m_folder.path().toStdString());
    for (const char* name : {"a.qv", "a.qv-wal", "a.qv-journal"}) {
        m_operator.ExpectFileDialog(kCsvFilter, "csv", PathOf(name));
        ExpectInfo(Refusal(name, name == std::string("a.qv") ? "这是正在使用的记录文件" : "这是正在使用的记录文件的附属文件"));
        Run(ID_FILE_IMPORT);
    }
    EXPECT_EQ(opens.Opened(), std::set<std::string>());
    EXPECT_EQ(ReadFile("a.qv", kStoredColumns), TwoRecords());
}

TEST_F(ImportTest, ACancelWhileReadingOrStoringLeavesTheFileAsItWas)
{
    std::string csv = U8(u8"名称,地址,备注\r\n");
    for (int row = 1; row <= 10000; ++row)
        csv += U8(u8"用户") + std::to_string(row) + U8(u8",中山路100号,第") + std::to_string(row) + U8(u8"户\r\n");
    WriteBytes("in.csv", csv);
    OpenTwoRecords();
    // Half the steps are the reading, half the storing.
    for (const long long cancelAt : {500LL, 1001LL}) {
        SCOPED_TRACE(cancelAt);
        m_operator.ExpectFileDialog(kCsvFilter, "csv", PathOf("in.csv"));
        m_operator.ExpectProgress(kImporting, cancelAt);
        Run(ID_FILE_IMPORT);
        EXPECT_EQ(ReadFile("a.qv", kStoredColumns), TwoRecords());
        EXPECT_EQ(State().lastId, 2);
        EXPECT_EQ(ListIds(), (std::vector<CString>{"2", "1"}));
    }
    Import("in.csv");
    EXPECT_EQ(ReadFile("a.qv", U8(u8"select count(*),min(ID),max(ID) from 受理表 where ID>2")), (FileRows{{"10000", "3", "10002"}}));
    EXPECT_EQ(List().GetItemCount(), 10002);
    EXPECT_EQ(List().GetItemText(0, 1), "用户10000");
}

TEST_F(ImportTest, WhatExportWritesImportsAsTheSameRows)
{
    MakeRecordFile("a.qv", U8(
        u8"insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values "
        u8"(1,'张三','人民路1号','010000','13800000000','身份证','110101199001011234','',1.0),"
        u8"(2,'他说\"好\"','北京,海淀','','','','','第一行\n第二行',2.5),"
        u8"(5,'€','\"',NULL,NULL,NULL,NULL,'a\r\nb',-3),"
        u8"(9,'　全角',';','x',NULL,NULL,NULL,NULL,1e20);"));
    OpenRecordFile("a.qv");
    const std::vector<std::vector<CString>> exported = ListRows();
    // Export's second file type is the CSV file.
    m_operator.ExpectSaveDialog("Excel 工作簿 | *.xlsx|逗号分隔文件 | *.csv||", "xlsx", PathOf("out.csv"), 2);
    m_operator.ExpectProgress("正在导出...");
    Run(ID_FILE_EXPORT);

    m_operator.ExpectFileDialog(kNewFilter, "qv", PathOf("b.qv"));
    Run(ID_FILE_NEW);
    Import("out.csv");

    // The file's last row, the oldest record listed, is now the newest.
    std::vector<std::vector<CString>> imported = ListRows();
    ASSERT_EQ(imported.size(), exported.size());
    std::reverse(imported.begin(), imported.end());
    for (size_t row = 0; row < imported.size(); ++row) {
        EXPECT_EQ(imported[row][0], CString(std::to_string(State().lastId - static_cast<long>(imported.size() - 1 - row))));
        imported[row][0] = exported[row][0];
    }
    EXPECT_EQ(imported, exported);
}

class ImportFaultTest : public ImportTest {
protected:
    static void SetUpTestSuite() { FaultInjection::Install(); }

    void TearDown() override
    {
        FaultInjection::Disarm();
        ImportTest::TearDown();
    }
};

// Each write of the import failing in turn, until one import meets none.
TEST_F(ImportFaultTest, AFailedWriteLeavesTheFileAsItWasAndSaysSo)
{
    std::string csv = U8(u8"名称,地址\n");
    for (int row = 1; row <= 300; ++row)
        csv += U8(u8"用户") + std::to_string(row) + U8(u8",一路\n");
    WriteBytes("in.csv", csv);
    MakeRecordFile("a.qv", kTwoRecords);
    const std::string made = FileBytes("a.qv");
    int point = 1;
    for (; point < 100; ++point) {
        SCOPED_TRACE(point);
        RemoveRecordFile("a.qv");
        WriteBytes("a.qv", made);
        OpenRecordFile("a.qv");
        LenientOperator player;
        player.path = PathOf("in.csv");
        OperatorSeam::Install(&player);
        FaultInjection::Arm(FaultKind::Write, point);
        Command(ID_FILE_IMPORT);
        const bool fired = FaultInjection::Fired();
        FaultInjection::Disarm();
        OperatorSeam::Install(&m_operator);

        EXPECT_EQ(ReadFile("a.qv", "pragma integrity_check"), (FileRows{{"ok"}}));
        if (!fired) {
            EXPECT_TRUE(player.messages.empty());
            EXPECT_EQ(ReadFile("a.qv", U8(u8"select count(*) from 受理表")), (FileRows{{"302"}}));
            EXPECT_EQ(State().lastId, 302);
            break;
        }
        ASSERT_EQ(player.messages.size(), 1u);
        EXPECT_EQ(player.messages[0].Find("不能导入文件 " + PathOf("in.csv") + "：写入数据错误:"), 0) << Printable(player.messages[0]);
        EXPECT_EQ(ReadFile("a.qv", kStoredColumns), TwoRecords());
        EXPECT_EQ(State().lastId, 2);
        EXPECT_EQ(ListIds(), (std::vector<CString>{"2", "1"}));
    }
    EXPECT_GT(point, 1);
    EXPECT_LT(point, 100);
}

} // namespace
