// Export of the listed rows to a CSV file, read back by Python's csv module
// as a spreadsheet reads it; the selection rule; cancelling and failures,
// which leave no part of a file; the files never written over.

#include "SystemTest.h"

#include "HelperProgram.h"
#include "QtText.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const CString kExportFilter = "逗号分隔文件 | *.csv||";
const CString kExporting = "正在导出...";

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
    void Export(const char* name)
    {
        m_operator.ExpectSaveDialog(kExportFilter, "csv", PathOf(name));
        m_operator.ExpectProgress(kExporting);
        Command(ID_FILE_EXPORT);
    }

    // Whether Python reads the CSV file as the heading row and then `rows`
    // (CP936 cells, as the list shows them); what differs is reported.
    void ExpectReadsAs(const char* name, const std::vector<std::vector<CString>>& rows)
    {
        QJsonArray expected;
        expected.append(QJsonArray{"ID", ToQString("名称"), ToQString("地址"), ToQString("邮编"), ToQString("电话"),
                                   ToQString("证件名称"), ToQString("证件号"), ToQString("备注"), ToQString("序号")});
        for (const std::vector<CString>& row : rows) {
            QJsonArray cells;
            for (const CString& cell : row)
                cells.append(ToQString(cell));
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
    // Left by an export that a crash cut short.
    WriteBytes("out.csv.Zq81Lm", "part of an export");

    Export("out");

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
    EXPECT_EQ(Files(), (QStringList{"a.qv", "a.qv.bak", "expected.json", "out.csv"}));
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
    WriteBytes("out.csv", "an earlier export");
    const QStringList before = Files();

    m_operator.ExpectSaveDialog(kExportFilter, "csv", std::nullopt);
    Command(ID_FILE_EXPORT);

    m_operator.ExpectSaveDialog(kExportFilter, "csv", PathOf("out.csv"));
    m_operator.ExpectProgress(kExporting, 1024);
    Command(ID_FILE_EXPORT);

    {
        const FileSizeLimit full(16 * 1024);
        m_operator.ExpectSaveDialog(kExportFilter, "csv", PathOf("out.csv"));
        m_operator.ExpectProgress(kExporting);
        m_operator.ExpectMessage("不能导出到文件 " + PathOf("out.csv") + "：文件超过了允许的大小。\n\n没有写入任何内容，原有的文件保持不变。请换一个位置或文件名再导出。",
                                 kAppName, kInfo, IDOK);
        Command(ID_FILE_EXPORT);
    }

    m_operator.ExpectSaveDialog(kExportFilter, "csv", CString());
    m_operator.ExpectMessage("文件名为空!", kAppName, kInfo, IDOK);
    Command(ID_FILE_EXPORT);

    // Neither the open record file, its backup, a record file another copy
    // of the program has open, nor a folder is ever replaced. The files are
    // refused before any is written; the folder when the file is whole.
    MakeRecordFile("held.qv");
    const int other = open(SystemPathOf("held.qv").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    ASSERT_EQ(mkdir(SystemPathOf("folder.csv").c_str(), 0755), 0);
    const struct { const char* name; const char* reason; bool written; } refused[] = {
        {"a.qv", "这是正在使用的记录文件", false},
        {"a.qv.bak", "这是正在使用的记录文件的备份", false},
        {"held.qv", "这个文件正被另一个程序使用", false},
        {"folder.csv", "这是一个文件夹", true},
    };
    for (const auto& r : refused) {
        const std::string kept = r.written ? std::string() : FileBytes(r.name);
        m_operator.ExpectSaveDialog(kExportFilter, "csv", PathOf(r.name));
        if (r.written)
            m_operator.ExpectProgress(kExporting);
        m_operator.ExpectMessage(CString("不能导出到文件 ") + PathOf(r.name) + "：" + r.reason
                                     + "。\n\n没有写入任何内容，原有的文件保持不变。请换一个位置或文件名再导出。",
                                 kAppName, kInfo, IDOK);
        Command(ID_FILE_EXPORT);
        if (!r.written) {
            EXPECT_TRUE(FileBytes(r.name) == kept) << r.name;
        }
    }
    close(other);

    EXPECT_TRUE(FileBytes("out.csv") == "an earlier export");
    QStringList after = before;
    after << "folder.csv" << "held.qv";
    after.sort();
    EXPECT_EQ(Files(), after);
    EXPECT_EQ(List().GetItemCount(), 3000);
}

} // namespace
