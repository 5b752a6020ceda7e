// Export of the listed rows to an Excel workbook, read back by openpyxl,
// and to a CSV file, read back by Python's csv module as a spreadsheet reads
// it; the format the file type or the extension chooses; the selection
// rule; cancelling and failures, which leave no part of a file; the files
// never written over.

#include "SystemTest.h"

#include "HelperProgram.h"
#include "QtText.h"
#include "WorkbookExport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const CString kExportFileTypes = "Excel 工作簿 | *.xlsx|逗号分隔文件 | *.csv||";
// The extension a name typed without one gets while the first type is chosen.
const CString kDefaultExtension = "xlsx";
const CString kExporting = "正在导出...";
// The file types of the filter, in its order.
constexpr int kWorkbookType = 1;
constexpr int kCsvType = 2;

// openpyxl (Debian's python3-openpyxl) reads the workbook and prints the
// names of its sheets, the cell its panes are frozen at, each column's
// width (as Excel keeps it: the characters asked for and the cell's
// margins), and each cell that holds something: where it is, its type (n a
// number, s a text, f a formula), its value as Python writes it, and
// "bold" for a bold one.
const char kReadWorkbook[] = R"(
import openpyxl, sys
sys.stdout.reconfigure(encoding='utf-8')
book = openpyxl.load_workbook(sys.argv[1])
print('sheets', book.sheetnames)
sheet = book.active
print('frozen', sheet.freeze_panes)
print('widths', [sheet.column_dimensions[c].width for c in 'ABCDEFGHI'])
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is not None:
            print(cell.coordinate, cell.data_type, repr(cell.value), 'bold' if cell.font.b else '')
)";

// openpyxl reads the workbook and prints, for each cell of the column
// given, where it is, its type, and its text as Excel shows it; then, where
// LibreOffice shows another, that one. openpyxl leaves the format's escaped
// characters as they are written, where those two read them: Excel
// _xHHHH_ (four hexadecimal digits) as the character of that code,
// LibreOffice _xH_ to _xHHHH_ where the code is a control character or "_".
// Then the texts of the sheet as written.
const char kReadShownTexts[] = R"(
import openpyxl, re, sys, zipfile
sys.stdout.reconfigure(encoding='utf-8')
sheet = openpyxl.load_workbook(sys.argv[1]).active
def excel(value):
    return re.sub('_x([0-9A-Fa-f]{4})_', lambda m: chr(int(m.group(1), 16)), value)
def libreoffice(value):
    def character(m):
        code = int(m.group(1), 16)
        return chr(code) if code < 0x20 or code == 0x5F else m.group(0)
    return re.sub('_x([0-9A-Fa-f]{1,4})_', character, value)
for cell in sheet[sys.argv[2]]:
    if not isinstance(cell.value, str):
        print(cell.coordinate, cell.data_type, repr(cell.value))
    elif excel(cell.value) == libreoffice(cell.value):
        print(cell.coordinate, cell.data_type, repr(excel(cell.value)))
    else:
        print(cell.coordinate, cell.data_type, repr(excel(cell.value)), 'libreoffice', repr(libreoffice(cell.value)))
xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode('utf-8')
print('written', re.findall('<t[^>]*>([^<]*)</t>', xml))
)";

// Python's csv module, told that the file begins with a byte-order mark,
// reads the file as `expected` (a JSON list of rows).
const char kCompare[] = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    rows = list(csv.reader(f))
with open(sys.argv[2], encoding='utf-8') as f:
    expected = json.load(f)
for i in range(max(len(rows), len(expected))):
    a = rows[i] if i < len(rows) else None
    b = expected[i] if i < len(expected) else None
    if a != b:
        print('row', i, 'read', a, 'listed', b)
        sys.exit(1)
)";

class ExportTest : public SystemTest {
protected:
    // Exports to the file `name` chosen as the file type `fileType`.
    void Export(const char* name, int fileType = kCsvType)
    {
        m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, PathOf(name), fileType);
        m_operator.ExpectProgress(kExporting);
        Command(ID_FILE_EXPORT);
    }

    // What kReadWorkbook prints of the workbook `name`.
    std::string ReadWorkbook(const char* name)
    {
        const HelperRun python = RunHelperProgram({QV_DEBIAN_PYTHON3, "-c", kReadWorkbook, SystemPathOf(name)});
        EXPECT_TRUE(python.ended);
        EXPECT_EQ(python.exitCode, 0) << python.err;
        return python.out;
    }

    // What kReadShownTexts prints of column `column` of the workbook `name`.
    std::string ReadShownTexts(const char* name, const char* column)
    {
        const HelperRun python = RunHelperProgram({QV_DEBIAN_PYTHON3, "-c", kReadShownTexts, SystemPathOf(name), column});
        EXPECT_TRUE(python.ended);
        EXPECT_EQ(python.exitCode, 0) << python.err;
        return python.out;
    }

    // Whether Python reads the CSV file as the heading row and then `rows`
    // (CP936 cells, as the list shows them); what differs is reported.
    void ExpectReadsAs(const char* name, const std::vector<std::vector<CString>>& rows)
    {
        std::vector<std::vector<QString>> texts;
        for (const std::vector<CString>& row : rows) {
            texts.emplace_back();
            for (const CString& cell : row)
                texts.back().push_back(ToQString(cell));
        }
        ExpectReadsAsTexts(name, texts);
    }

    // The same for `rows` of UTF-8 cells, as the record file holds them.
    void ExpectReadsAsStored(const char* name, const FileRows& rows)
    {
        std::vector<std::vector<QString>> texts;
        for (const std::vector<std::string>& row : rows) {
            texts.emplace_back();
            for (const std::string& cell : row)
                texts.back().push_back(QString::fromStdString(cell));
        }
        ExpectReadsAsTexts(name, texts);
    }

    void ExpectReadsAsTexts(const char* name, const std::vector<std::vector<QString>>& rows)
    {
        QJsonArray expected;
        expected.append(QJsonArray{"ID", ToQString("名称"), ToQString("地址"), ToQString("邮编"), ToQString("电话"),
                                   ToQString("证件名称"), ToQString("证件号"), ToQString("备注"), ToQString("序号")});
        for (const std::vector<QString>& row : rows) {
            QJsonArray cells;
            for (const QString& cell : row)
                cells.append(cell);
            expected.append(cells);
        }
        QFile json(QString::fromStdString(SystemPathOf("expected.json")));
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QJsonDocument(expected).toJson());
        json.close();
        const HelperRun python = RunHelperProgram({"python3", "-c", kCompare, SystemPathOf(name), json.fileName().toStdString()});
        ASSERT_TRUE(python.ended);
        EXPECT_EQ(python.exitCode, 0) << python.out << python.err;
    }

    // How many descriptors the test's process has open.
    static size_t OpenDescriptors()
    {
        size_t count = 0;
        if (DIR* folder = opendir("/proc/self/fd")) {
            while (readdir(folder) != nullptr)
                ++count;
            closedir(folder);
        }
        return count;
    }

    // The files of the test's folder.
    QStringList Files() const { return QDir(m_folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
};

TEST_F(ExportTest, WritesTheListedRowsAsASpreadsheetReadsThem)
{
    MakeRecordFile("a.qv", U8(
        u8"insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values "
        u8"(1,'张三','人民路1号','010000','13800000000','身份证','110101199001011234','',1.0),"
        u8"(2,'他说\"好\"','北京,海淀','','','','','第一行\n第二行',2.5),"
        u8"(3,'  前后空格  ','\"','€','','','','a\r\nb\rc',NULL),"
        u8"(4,NULL,'',NULL,NULL,NULL,NULL,NULL,3);"));
    OpenRecordFile("a.qv");
    // The operator's own file, named as the program once named its
    // temporaries, stays.
    WriteBytes("out.csv.Zq81Lm", "the operator's copy");

    Export("out", kCsvType);

    ExpectReadsAs("out.csv", ListRows());
    // The bytes as RFC 4180 has them: the mark, quoted fields, CR LF.
    const std::string bytes = FileBytes("out.csv");
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find(U8(u8"ID,名称,地址,邮编,电话,证件名称,证件号,备注,序号\r\n")), std::string::npos);
    EXPECT_NE(bytes.find(U8(u8"\r\n2,\"他说\"\"好\"\"\",\"北京,海淀\",,,,,\"第一行\n第二行\",2.5\r\n")), std::string::npos);
    EXPECT_NE(bytes.find(U8(u8"\r\n4,,,,,,,,3.0\r\n")), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Written as a new file is, beside nothing else.
    struct stat info {};
    ASSERT_EQ(stat(SystemPathOf("out.csv").c_str(), &info), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(Files(), (QStringList{"a.qv", "a.qv.bak", "expected.json", "out.csv", "out.csv.Zq81Lm"}));
    EXPECT_TRUE(FileBytes("out.csv.Zq81Lm") == "the operator's copy");
}

// The CSV text is converted and written a piece at a time on a thread of
// its own while the next piece is gathered: an export of many pieces comes
// out whole, and a failure or a cancel while pieces are being written
// leaves no part of the file and the earlier one as it was.
TEST_F(ExportTest, AnExportOfManyPiecesIsWrittenWholeOrNotAtAll)
{
    // About 350 bytes a record: 10 MiB of text.
    MakeRecordFile("a.qv", U8(u8"with recursive n(x) as (select 1 union all select x+1 from n where x<30000) "
                              u8"insert into 受理表 (ID,名称,地址,备注,序号) select x,'户'||x,'中山路'||x||'号',printf('%.100c','备')||x,x from n;"));
    OpenRecordFile("a.qv");
    Export("whole.csv");
    ExpectReadsAs("whole.csv", ListRows());

    WriteBytes("out.csv", "an earlier export");
    const QStringList before = Files();
    m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, PathOf("out.csv"), kCsvType);
    m_operator.ExpectProgress(kExporting, 20 * 1024);
    Command(ID_FILE_EXPORT);
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(FileBytes("out.csv"), "an earlier export");

    {
        const FileSizeLimit full(9 << 20);
        m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, PathOf("out.csv"), kCsvType);
        m_operator.ExpectProgress(kExporting);
        m_operator.ExpectMessage("不能导出到文件 " + PathOf("out.csv") + "：文件超过了允许的大小。\n\n没有写入任何内容，原有的文件保持不变。请换一个位置或文件名再导出。",
                                 kAppName, kInfo, IDOK);
        Command(ID_FILE_EXPORT);
    }
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(FileBytes("out.csv"), "an earlier export");
}

TEST_F(ExportTest, WritesTheListedRowsAsAWorkbookWithNumbersWhereTheListShowsThem)
{
    // A sort number that is a text, written by another tool, is listed as
    // it is.
    MakeRecordFile("供水:登记[2024].qv", U8(
        u8"insert into 受理表 (ID,名称,地址,邮政编码,电话,证件名称,证件号,备注,序号) values "
        u8"(1,'张三','人民路1号','010000','13800000000','身份证','110101199001011234','=1+2',1.0),"
        u8"(2,'007','2024-01-02',NULL,'','','','第一行\n第二行',2.5),"
        u8"(3,'  前后空格  ','\"','€','','','','=SUM(A1:A2)','12abc'),"
        u8"(4,NULL,'',NULL,NULL,NULL,NULL,NULL,NULL);"));
    OpenRecordFile("供水:登记[2024].qv");
    // The list, newest first, as the workbook must hold it.
    ASSERT_EQ(ListRows(), (std::vector<std::vector<CString>>{
        {"4", "", "", "", "", "", "", "", ""},
        {"3", "  前后空格  ", "\"", "\x80", "", "", "", "=SUM(A1:A2)", "12abc"},
        {"2", "007", "2024-01-02", "", "", "", "", "第一行\n第二行", "2.5"},
        {"1", "张三", "人民路1号", "010000", "13800000000", "身份证", "110101199001011234", "=1+2", "1.0"},
    }));
    const std::string expected = U8(u8R"(sheets ['供水_登记_2024_']
frozen A2
widths [6.7109375, 14.7109375, 12.7109375, 8.7109375, 13.7109375, 10.7109375, 20.7109375, 15.7109375, 7.7109375]
A1 s 'ID' bold
B1 s '名称' bold
C1 s '地址' bold
D1 s '邮编' bold
E1 s '电话' bold
F1 s '证件名称' bold
G1 s '证件号' bold
H1 s '备注' bold
I1 s '序号' bold
A2 n 4 
A3 n 3 
B3 s '  前后空格  ' 
C3 s '"' 
D3 s '€' 
H3 s '=SUM(A1:A2)' 
I3 s '12abc' 
A4 n 2 
B4 s '007' 
C4 s '2024-01-02' 
H4 s '第一行\n第二行' 
I4 n 2.5 
A5 n 1 
B5 s '张三' 
C5 s '人民路1号' 
D5 s '010000' 
E5 s '13800000000' 
F5 s '身份证' 
G5 s '110101199001011234' 
H5 s '=1+2' 
I5 n 1 
)");

    // Chosen by its type, and by its extension where the type is another.
    const struct { const char* name; int fileType; const char* written; } cases[] = {
        {"out", kWorkbookType, "out.xlsx"},
        {"typed.XLSX", kCsvType, "typed.XLSX"},
    };
    for (const auto& c : cases) {
        Export(c.name, c.fileType);
        EXPECT_EQ(ReadWorkbook(c.written), expected) << c.name;
    }
    // Nothing of libxlsxwriter's is left beside them.
    EXPECT_EQ(Files(), (QStringList{"out.xlsx", "typed.XLSX", ToQString("供水:登记[2024].qv"), ToQString("供水:登记[2024].qv.bak")}));
}

// A cell holds at most 32767 characters: a longer text is never cut, the
// workbook is not written, and CSV still takes it whole.
TEST_F(ExportTest, AWorkbookIsNotWrittenWhenATextIsLongerThanACellHolds)
{
    const std::string longest(32767, 'x');
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,备注) values (1,'") + longest + "'),(2,'" + longest + "y');");
    OpenRecordFile("a.qv");
    WriteBytes("out.xlsx", "an earlier export");

    m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, PathOf("out.xlsx"), kWorkbookType);
    m_operator.ExpectProgress(kExporting);
    m_operator.ExpectMessage("不能导出到文件 " + PathOf("out.xlsx")
                                 + "：ID 为 2 的记录的“备注”超过了 Excel 单元格能放的 32767 个字符。\n\n"
                                   "没有写入任何内容，原有的文件保持不变。逗号分隔文件没有这个限制，可以导出为逗号分隔文件。",
                             kAppName, kInfo, IDOK);
    Command(ID_FILE_EXPORT);
    EXPECT_TRUE(FileBytes("out.xlsx") == "an earlier export");

    Export("out.csv");
    ExpectReadsAs("out.csv", ListRows());
    EXPECT_EQ(Files(), (QStringList{"a.qv", "a.qv.bak", "expected.json", "out.csv", "out.xlsx"}));
}

// A sheet holds 1048575 records below its heading: more are refused before
// anything is written, with no progress window, and the file is named for
// the first record that does not fit. CSV takes them all.
TEST_F(ExportTest, AWorkbookIsRefusedBeforeWritingWhenTheListIsLongerThanASheet)
{
    MakeRecordFile("a.qv", U8(u8"with recursive n(x) as (select 1 union all select x+1 from n where x<1048576) "
                              u8"insert into 受理表 (ID) select x from n;"));
    OpenRecordFile("a.qv");
    ASSERT_EQ(List().GetItemCount(), 1048576);
    WriteBytes("out.xlsx", "an earlier export");

    m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, PathOf("out.xlsx"), kWorkbookType);
    m_operator.ExpectMessage("不能导出到文件 " + PathOf("out.xlsx")
                                 + "：要导出的 1048576 条记录超过了 Excel 工作表能放的 1048575 条，从 ID 为 1 的记录起放不下。\n\n"
                                   "没有写入任何内容，原有的文件保持不变。逗号分隔文件没有这个限制，可以导出为逗号分隔文件。",
                             kAppName, kInfo, IDOK);
    Command(ID_FILE_EXPORT);
    EXPECT_EQ(m_operator.Pending(), 0u);
    EXPECT_EQ(FileBytes("out.xlsx"), "an earlier export");

    // One record fewer fits.
    List().DeleteItem(0);
    Export("out.xlsx", kWorkbookType);
    EXPECT_NE(FileBytes("out.xlsx"), "an earlier export");
}

// The format writes a character as _xHHHH_ (its code in hexadecimal): a
// value that holds such a text is written so that Excel and LibreOffice show
// the text, not the character it names. libxlsxwriter writes the control
// characters so itself; they are not escaped twice.
TEST_F(ExportTest, AWorkbookShowsTextThatLooksLikeTheFormatsEscapesAsItIs)
{
    MakeRecordFile("a.qv", U8(
        u8"insert into 受理表 (ID,名称) values (1,'_x0041_'),(2,'lit_x0009_tab'),(3,'_x005F_x0041_'),"
        u8"(4,'a_x00e9__X0041__x12_x0041'),(5,'ctl'||char(1)||'x'),(6,'__x0041__'),(7,'_x9_x1F__xD800_');"));
    OpenRecordFile("a.qv");
    Export("out.xlsx", kWorkbookType);

    EXPECT_EQ(ReadShownTexts("out.xlsx", "B"), U8(u8R"(B1 s '名称'
B2 s '_x9_x1F__xD800_'
B3 s '__x0041__'
B4 s 'ctl\x01x'
B5 s 'a_x00e9__X0041__x12_x0041'
B6 s '_x005F_x0041_'
B7 s 'lit_x0009_tab'
B8 s '_x0041_'
written ['ID', '名称', '地址', '邮编', '电话', '证件名称', '证件号', '备注', '序号', '_x005F_x9_x005F_x1F__x005F_xD800_', '__x005F_x0041__', 'ctl_x0001_x', 'a_x005F_x00e9__X0041__x005F_x12_x0041', '_x005F_x005F_x005F_x0041_', 'lit_x005F_x0009_tab', '_x005F_x0041_']
)"));
}

// IDs of more than fifteen digits, which a spreadsheet would show rounded,
// are written as text; so is a sort number of more significant digits,
// which a table another tool made can hold as an integer.
TEST_F(ExportTest, AWorkbookHoldsNumbersOfMoreDigitsThanASpreadsheetShowsAsText)
{
    MakeRecordFile("a.qv", U8(
        u8"drop table 受理表;"
        u8"create table 受理表(ID INTEGER PRIMARY KEY,用户编号,名称,地址,邮政编码,电话,联系方式,证件名称,证件号,受理类型,"
        u8"用水类型,用户类型,单位名称,备1,备2,备3,备4,备5,备注,序号);"
        u8"insert into 受理表 (ID,序号) values (999999999999999,123456789012345),(1000000000000000,0.1),"
        u8"(9007199254740993,12345678901234567),(-999999999999999,1e300),(-1000000000000000,NULL),"
        u8"(5,100000000000000000000);"));
    OpenRecordFile("a.qv");
    Export("out.xlsx", kWorkbookType);

    EXPECT_EQ(ReadShownTexts("out.xlsx", "A"), U8(u8R"(A1 s 'ID'
A2 s '9007199254740993'
A3 s '1000000000000000'
A4 n 999999999999999
A5 n 5
A6 n -999999999999999
A7 s '-1000000000000000'
written ['ID', '名称', '地址', '邮编', '电话', '证件名称', '证件号', '备注', '序号', '9007199254740993', '12345678901234567', '1000000000000000', '-1000000000000000']
)"));
    const std::string sortNumbers = ReadShownTexts("out.xlsx", "I");
    EXPECT_EQ(sortNumbers.substr(0, sortNumbers.find("written")), U8(u8R"(I1 s '序号'
I2 s '12345678901234567'
I3 n 0.1
I4 n 123456789012345
I5 n 1e+20
I6 n 1e+300
I7 n None
)"));
}

// Both formats are Unicode: a value another tool stored with a character
// CP936 lacks, which the list shows cut, is written whole from the record
// file, whether File Open or Query listed it. A record the file no longer
// holds as listed, or a value that is no UTF-8 text, is written as listed,
// and the operator is told which.
TEST_F(ExportTest, ValuesTheListShowsCutAreWrittenWholeOrTheOperatorIsTold)
{
    // Newer records fill the first screenful, so that File Open's workers
    // read the four.
    MakeRecordFile("a.qv", U8(
        u8"insert into 受理表 (ID,名称,地址,备注) values (1,'张三',NULL,NULL),(2,'王😀小明',NULL,'㐀备注'),"
        u8"(3,NULL,cast(x'41ff42' as text),NULL),(4,'李😀',NULL,NULL);"
        u8"with recursive n(x) as (select 10 union all select x+1 from n where x<399) insert into 受理表 (ID,名称) select x,'户' from n;"));
    OpenRecordFile("a.qv");
    RunSql("a.qv", U8(u8"update 受理表 set 名称='赵😀' where ID=4;"));
    FileRows listed;
    for (int id = 399; id >= 10; --id)
        listed.push_back({std::to_string(id), U8(u8"户"), "", "", "", "", "", "", ""});
    listed.insert(listed.end(), {
        {"4", U8(u8"李"), "", "", "", "", "", "", ""},
        {"3", "", "A", "", "", "", "", "", ""},
        {"2", U8(u8"王😀小明"), "", "", "", "", "", U8(u8"㐀备注"), ""},
        {"1", U8(u8"张三"), "", "", "", "", "", "", ""},
    });
    const auto expectCut = [this](const char* name) {
        m_operator.ExpectMessage("已导出到文件 " + PathOf(name) + "，但 ID 为 4、3 的记录没有完整写入，写入的是列表显示的部分。\n\n"
                                     "这些记录含有本程序无法显示的内容（其他程序写入的数据），记录文件里读不到它们完整的文字（记录已被改动或删除，或者内容不是文字）。",
                                 kAppName, kInfo, IDOK);
    };

    m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, PathOf("out.csv"), kCsvType);
    m_operator.ExpectProgress(kExporting);
    expectCut("out.csv");
    Command(ID_FILE_EXPORT);
    ExpectReadsAsStored("out.csv", listed);

    m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, PathOf("out.xlsx"), kWorkbookType);
    m_operator.ExpectProgress(kExporting);
    expectCut("out.xlsx");
    Command(ID_FILE_EXPORT);
    const std::string workbook = ReadWorkbook("out.xlsx");
    for (const char8_t* cell : {u8"A392 n 4 \n", u8"B392 s '李' \n", u8"C393 s 'A' \n", u8"B394 s '王😀小明' \n", u8"H394 s '㐀备注' \n", u8"B395 s '张三' \n"})
        EXPECT_NE(workbook.find(U8(cell)), std::string::npos) << U8(cell) << workbook;

    // Listed anew by Query: the record changed is now listed as it is.
    RunSql("a.qv", U8(u8"delete from 受理表 where ID=3 or ID>=10;"));
    m_operator.ExpectDialog(IDD_QUERY, [](DialogDriver& d) { d.Click(IDOK); });
    Command(ID_RECORD_QUERY);
    ASSERT_EQ(ListIds(), (std::vector<CString>{"4", "2", "1"}));
    Export("out.csv");
    ExpectReadsAsStored("out.csv", {{"4", U8(u8"赵😀"), "", "", "", "", "", "", ""}, listed[392], listed[393]});
}

TEST(WorkbookSheetName, IsTheRecordFilesNameAsExcelTakesIt)
{
    const struct { const char* recordPath; std::string sheet; } cases[] = {
        {"/home/a/供水登记.qv", U8(u8"供水登记")},
        {"/home/a.b/登记", U8(u8"登记")},
        {"/tmp/a[1]:b*c?d\\e.2024.qv", "a_1__b_c_d_e.2024"},
        {"/tmp/一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二.qv", U8(u8"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一")},
        {"/tmp/abcdefghijklmnopqrstuvwxyz0123456789.qv", "abcdefghijklmnopqrstuvwxyz01234"},
        {"/tmp/'引号'.qv", U8(u8"引号")},
        {"/tmp/.qv", "Sheet1"},
        {"/tmp/''.qv", "Sheet1"},
        {"/tmp/history.qv", "Sheet1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SheetNameOf(c.recordPath), c.sheet) << c.recordPath;
}

TEST_F(ExportTest, WritesOnlyTheSelectedRowsWhenMoreThanOneIsSelectedAndReplacesAnEarlierFile)
{
    MakeRecordFile("a.qv", U8(u8"insert into 受理表 (ID,名称) values (1,'a'),(2,'b'),(3,'c'),(4,'d');"));
    OpenRecordFile("a.qv");
    const std::vector<std::vector<CString>> rows = ListRows();
    const struct { std::initializer_list<int> selected; std::vector<std::vector<CString>> written; } cases[] = {
        {{}, rows},
        {{1}, rows},
        {{3, 0}, {rows[0], rows[3]}},
    };
    WriteBytes("out.csv", "an earlier export");
    for (const auto& c : cases) {
        SelectRows(c.selected);
        Export("out.csv");
        ExpectReadsAs("out.csv", c.written);
    }
}

TEST_F(ExportTest, ACancelledOrFailedExportLeavesNoPartOfAFileAndTheEarlierOneAsItWas)
{
    std::string records = "BEGIN;";
    for (int id = 1; id <= 3000; ++id)
        records += U8(u8"insert into 受理表 (ID,名称,地址) values (") + std::to_string(id) + U8(u8",'用户','中山路100号');");
    MakeRecordFile("a.qv", records + "COMMIT;");
    OpenRecordFile("a.qv");
    // An earlier file of each format, chosen by its type.
    const struct { const char* name; int fileType; } earlier[] = {{"out.csv", kCsvType}, {"out.xlsx", kWorkbookType}};
    for (const auto& e : earlier)
        WriteBytes(e.name, "an earlier export");
    const QStringList before = Files();

    for (const auto& e : earlier) {
        m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, std::nullopt, e.fileType);
        Command(ID_FILE_EXPORT);

        // A cancelled workbook keeps none of the files libxlsxwriter opened.
        const size_t descriptors = OpenDescriptors();
        m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, PathOf(e.name), e.fileType);
        m_operator.ExpectProgress(kExporting, 1024);
        Command(ID_FILE_EXPORT);
        EXPECT_EQ(OpenDescriptors(), descriptors) << e.name;

        const FileSizeLimit full(16 * 1024);
        m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, PathOf(e.name), e.fileType);
        m_operator.ExpectProgress(kExporting);
        m_operator.ExpectMessage("不能导出到文件 " + PathOf(e.name) + "：文件超过了允许的大小。\n\n没有写入任何内容，原有的文件保持不变。请换一个位置或文件名再导出。",
                                 kAppName, kInfo, IDOK);
        Command(ID_FILE_EXPORT);
    }

    m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, CString());
    m_operator.ExpectMessage("文件名为空!", kAppName, kInfo, IDOK);
    Command(ID_FILE_EXPORT);

    // Neither the open record file, its backup, a record file another copy
    // of the program has open, nor a folder is ever replaced. The files are
    // refused before any is written; the folder when the file is whole.
    MakeRecordFile("held.qv");
    const int other = open(SystemPathOf("held.qv").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    ASSERT_EQ(mkdir(SystemPathOf("folder.csv").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(SystemPathOf("folder.xlsx").c_str(), 0755), 0);
    // The files SQLite keeps beside a record file, also by another way to
    // the folder.
    ASSERT_EQ(symlink(".", SystemPathOf("link").c_str()), 0);
    ASSERT_EQ(mkdir(SystemPathOf("sub").c_str(), 0755), 0);
    const struct { const char* name; const char* reason; bool written; } refused[] = {
        {"a.qv", "这是正在使用的记录文件", false},
        {"a.qv.bak", "这是正在使用的记录文件的备份", false},
        {"held.qv", "这个文件正被另一个程序使用", false},
        {"a.qv-wal", "这是正在使用的记录文件的附属文件", false},
        {"link/a.qv-shm", "这是正在使用的记录文件的附属文件", false},
        {"sub/../a.qv-journal", "这是正在使用的记录文件的附属文件", false},
        {"held.qv-wal", "这是另一个程序正在使用的记录文件的附属文件", false},
        {"folder.csv", "这是一个文件夹", true},
        {"folder.xlsx", "这是一个文件夹", true},
    };
    for (const int fileType : {kWorkbookType, kCsvType}) {
        for (const auto& r : refused) {
            // A file SQLite keeps beside a record file may not be there.
            const bool existed = Exists(r.name);
            const std::string kept = r.written || !existed ? std::string() : FileBytes(r.name);
            m_operator.ExpectSaveDialog(kExportFileTypes, kDefaultExtension, PathOf(r.name), fileType);
            if (r.written)
                m_operator.ExpectProgress(kExporting);
            m_operator.ExpectMessage(CString("不能导出到文件 ") + PathOf(r.name) + "：" + r.reason
                                         + "。\n\n没有写入任何内容，原有的文件保持不变。请换一个位置或文件名再导出。",
                                     kAppName, kInfo, IDOK);
            Command(ID_FILE_EXPORT);
            if (!r.written && existed) {
                EXPECT_TRUE(FileBytes(r.name) == kept) << r.name << " " << fileType;
            }
            if (!existed) {
                EXPECT_FALSE(Exists(r.name)) << r.name << " " << fileType;
            }
        }
    }
    close(other);

    for (const auto& e : earlier)
        EXPECT_TRUE(FileBytes(e.name) == "an earlier export") << e.name;
    QStringList after = before;
    after << "folder.csv" << "folder.xlsx" << "held.qv" << "link" << "sub";
    after.sort();
    EXPECT_EQ(Files(), after);
    EXPECT_EQ(List().GetItemCount(), 3000);
}

} // namespace
