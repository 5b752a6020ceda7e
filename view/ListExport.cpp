#include "ListExport.h"

#include "Cp936.h"
#include "Encoding.h"
#include "ExportWriter.h"
#include "File.h"
#include "FileWriting.h"
#include "HandOverThread.h"
#include "ListCtrl.h"
#include "ProgressDialog.h"
#include "RecordFile.h"
#include "ResultTable.h"
#include "WholeFile.h"
#include "WorkbookExport.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>

namespace {

// The CSV text is gathered in CP936 and converted in pieces of about this
// size.
constexpr size_t kPieceBytes = size_t{1} << 20;
// How many rows are written between two looks at the progress window.
constexpr int kRowsPerStep = 1024;

const char kByteOrderMark[] = "\xEF\xBB\xBF";

// Appends one field, the text at `text` (CP936 or UTF-8); where the text's
// zero byte ends. A CP936 character's second byte is never below 0x40, and
// every byte of a UTF-8 character beyond ASCII is 0x80 or above, so a
// quote, comma, CR or LF byte is always that character itself.
const char* AppendField(std::string& csv, const char* text)
{
    const size_t plain = std::strcspn(text, "\",\r\n");
    if (text[plain] == '\0') {
        csv.append(text, plain);
        return text + plain + 1;
    }
    csv += '"';
    for (; *text != '\0'; ++text) {
        if (*text == '"')
            csv += '"';
        csv += *text;
    }
    csv += '"';
    return text + 1;
}

// A CSV file being written: rows are gathered in CP936 a piece at a time,
// and each piece is converted and written straight to the disk where the
// file system allows (PieceWriter; the file is the operator's to keep, not
// the program's to read again) on a thread of its own while the next is
// gathered. Where no thread can be had, pieces are written as they are
// handed over. A row written as the record file holds it is kept apart in
// UTF-8, with the place in the piece where it stands.
class CsvWriter final : public ExportWriter {
public:
    CsvWriter(int fd, const std::vector<ExportColumn>& columns)
        : m_file(fd, true), m_columns(columns.size()), m_utf8(kByteOrderMark)
    {
        std::string headings;
        for (const ExportColumn& column : columns)
            headings.append(column.heading.GetString(), static_cast<size_t>(column.heading.GetLength()) + 1);
        Append(m_csv, headings.data());
    }

    bool AppendRow(const char* texts) override
    {
        Append(m_csv, texts);
        return m_csv.size() < kPieceBytes || Hand();
    }

    bool AppendStoredRow(const char* utf8Texts) override
    {
        m_stored.push_back({m_csv.size(), std::string()});
        Append(m_stored.back().csv, utf8Texts);
        return m_csv.size() < kPieceBytes || Hand();
    }

    bool Finish() override
    {
        if (!Hand() || m_writer.Wait() != 0)
            return false;
        m_error = m_file.Finish();
        return m_error == 0;
    }

    CString Reason() const override { return m_unconvertible ? CString(kUnconvertibleTextReason) : FileErrorReason(m_error); }
    // A CSV file holds any text of any length, and any number of rows.
    bool ContentRefused() const override { return false; }

private:
    // A row written as the record file holds it: its CSV text in UTF-8, and
    // where in the piece it goes.
    struct StoredRow {
        size_t at;
        std::string csv;
    };

    // Appends the row `texts` to `csv`.
    void Append(std::string& csv, const char* texts) const
    {
        for (size_t column = 0; column < m_columns; ++column) {
            if (column > 0)
                csv += ',';
            texts = AppendField(csv, texts);
        }
        csv += "\r\n";
    }

    // Hands the gathered piece over to be written, and starts on the next.
    bool Hand()
    {
        if (m_writer.Wait() != 0)
            return false;
        std::swap(m_csv, m_handed);
        std::swap(m_stored, m_handedStored);
        return m_writer.Hand() == 0;
    }

    // Converts the piece handed over and writes it: a round of m_writer.
    bool Write()
    {
        size_t converted = 0;
        for (const StoredRow& row : m_handedStored) {
            if (!Convert(converted, row.at))
                return false;
            m_utf8 += row.csv;
            converted = row.at;
        }
        if (!Convert(converted, m_handed.size()))
            return false;
        m_handed.clear();
        m_handedStored.clear();
        m_error = m_file.Append(m_utf8.data(), m_utf8.size());
        m_utf8.clear();
        return m_error == 0;
    }

    // Appends the UTF-8 form of the piece handed over from `from` to `to`.
    bool Convert(size_t from, size_t to)
    {
        if (ConvertText(TextDirection::ToUtf8, m_handed.data() + from, to - from, m_utf8).stop == ConvertStop::Complete)
            return true;
        m_unconvertible = true;
        return false;
    }

    PieceWriter m_file;
    size_t m_columns;
    std::string m_csv;     // the piece being gathered
    std::string m_handed;  // the piece being written; gathered into next, empty and with its room
    std::vector<StoredRow> m_stored;        // the rows of the piece being gathered that stand apart
    std::vector<StoredRow> m_handedStored;  // those of the piece being written
    std::string m_utf8;
    int m_error = 0;
    bool m_unconvertible = false;

    // Converts and writes each piece handed over, while the next is
    // gathered; its rounds own m_handed, m_handedStored, m_utf8, m_file and
    // the failure.
    HandOverThread m_writer{[this] { return Write() ? 0 : 1; }};
};

// The listed row `listed` (CP936) as `file` holds it: each of its values
// whole, in UTF-8, one after another, each ended by its zero byte. The
// record is found by the listed ID, and of several with that ID, the one
// the list shows: each value, converted as the list converts it, gives the
// listed text. False when the file holds no such record (an ID that is no
// whole number, a record changed or deleted since it was listed) or its
// value is no UTF-8 text, which could not be written whole.
bool ReadStoredRow(Register& records, const char* listed, std::string* utf8)
{
    const CString id(listed);
    if (!IsIntegerText(id))
        return false;
    ResultTable table;
    CString error;
    RecordColumns at{};
    if (records.ReadRecord(id, &table, &error) != 0 || table.RowCount() == 0 || FindRecordColumns(table, &at) >= 0)
        return false;
    std::string converted;
    for (int row = 1; row <= table.RowCount(); ++row) {
        utf8->clear();
        const char* texts = listed;
        bool shown = true;
        for (const int column : kShownColumns) {
            const char* value = table.Cell(row, at.at[column]);
            const size_t length = value != nullptr ? std::strlen(value) : 0;
            ConvertEncodingInto(value, TextDirection::ToCp936, converted);
            shown = shown && converted == texts && IsUtf8(value, length);
            utf8->append(value != nullptr ? value : "", length + 1);
            texts += std::strlen(texts) + 1;
        }
        if (shown)
            return true;
    }
    return false;
}

} // namespace

ExportFormat ChosenExportFormat(const CString& extension, int fileType)
{
    if (strcasecmp(extension, "xlsx") == 0)
        return ExportFormat::Workbook;
    if (strcasecmp(extension, "csv") == 0)
        return ExportFormat::Csv;
    return fileType == 2 ? ExportFormat::Csv : ExportFormat::Workbook;
}

ExportResult ExportRows(ExportFormat format, const CListCtrl& list, const std::vector<int>& rows,
                        const std::vector<ExportColumn>& columns, const CString& path, const CString& recordPath,
                        Register& records, const std::unordered_set<std::string>& cutIds, CString* reason,
                        std::vector<CString>* cut)
{
    std::string target;
    if (!PathToSystem(path, target)) {
        *reason = FileErrorReason(EILSEQ);
        return ExportResult::Failed;
    }
    if (const CString refused = RefusedFileReason(path, recordPath); !refused.IsEmpty()) {
        *reason = refused;
        return ExportResult::Failed;
    }
    // A sheet too short for the rows is told before any is written.
    if (format == ExportFormat::Workbook && rows.size() > kSheetRecords) {
        reason->Format("要导出的 %zu 条记录超过了 Excel 工作表能放的 %zu 条，从 ID 为 %s 的记录起放不下", rows.size(), kSheetRecords,
                       list.GetItemText(rows[kSheetRecords], 0).GetString());
        return ExportResult::Refused;
    }
    // What a crashed export left beside the file goes first.
    WholeFile::RemoveStaleTemporaries(target);
    WholeFile content;
    if (int error = 0; !content.Begin(target, WholeFile::kModeFromMask, &error)) {
        *reason = FileErrorReason(error);
        return ExportResult::Failed;
    }

    CProgressDialog progress("正在导出...", static_cast<long long>(rows.size()));
    // The workbook is written through the content's path when it is
    // complete; its scratch files stay on the target's disk.
    const std::unique_ptr<ExportWriter> writer = format == ExportFormat::Workbook
        ? NewWorkbookWriter(content.Path(), FolderOf(target), columns, recordPath)
        : std::unique_ptr<ExportWriter>(std::make_unique<CsvWriter>(content.Descriptor(), columns));
    // A row no longer listed is written with empty texts, as the list
    // gives them for it.
    const std::string noRow(columns.size(), '\0');
    std::string stored;
    bool written = true;
    for (size_t index = 0; index < rows.size() && written; ++index) {
        if (index % kRowsPerStep == 0 && !progress.SetPos(static_cast<long long>(index)))
            return ExportResult::Cancelled;
        const char* texts = list.GetItemTexts(rows[index]);
        if (texts == nullptr)
            texts = noRow.data();
        if (!cutIds.empty() && cutIds.count(texts) != 0) {
            if (ReadStoredRow(records, texts, &stored)) {
                written = writer->AppendStoredRow(stored.data());
                continue;
            }
            cut->emplace_back(texts);
        }
        written = writer->AppendRow(texts);
    }
    int error = 0;
    if (!written || !writer->Finish() || !content.Commit(&error)) {
        *reason = error != 0 ? FileErrorReason(error) : writer->Reason();
        return error == 0 && writer->ContentRefused() ? ExportResult::Refused : ExportResult::Failed;
    }
    progress.SetPos(static_cast<long long>(rows.size()));
    return cut->empty() ? ExportResult::Written : ExportResult::WrittenCut;
}
