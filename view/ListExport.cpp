#include "ListExport.h"

#include "Cp936.h"
#include "ExportWriter.h"
#include "File.h"
#include "FileWriting.h"
#include "HandOverThread.h"
#include "ListCtrl.h"
#include "ProgressDialog.h"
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

// Appends one field, the text at `text`; where the text's zero byte ends.
// A CP936 character's second byte is never below 0x40, so a quote, comma,
// CR or LF byte is always that character itself.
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
// handed over.
class CsvWriter final : public ExportWriter {
public:
    CsvWriter(int fd, const std::vector<ExportColumn>& columns)
        : m_file(fd, true), m_columns(columns.size()), m_utf8(kByteOrderMark)
    {
        std::string headings;
        for (const ExportColumn& column : columns)
            headings.append(column.heading.GetString(), static_cast<size_t>(column.heading.GetLength()) + 1);
        Append(headings.data());
    }

    bool AppendRow(const char* texts) override
    {
        Append(texts);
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

private:
    void Append(const char* texts)
    {
        for (size_t column = 0; column < m_columns; ++column) {
            if (column > 0)
                m_csv += ',';
            texts = AppendField(m_csv, texts);
        }
        m_csv += "\r\n";
    }

    // Hands the gathered piece over to be written, and starts on the next.
    bool Hand()
    {
        if (m_writer.Wait() != 0)
            return false;
        std::swap(m_csv, m_handed);
        return m_writer.Hand() == 0;
    }

    // Converts the piece handed over and writes it: a round of m_writer.
    bool Write()
    {
        if (ConvertText(TextDirection::ToUtf8, m_handed.data(), m_handed.size(), m_utf8).stop != ConvertStop::Complete) {
            m_unconvertible = true;
            return false;
        }
        m_handed.clear();
        m_error = m_file.Append(m_utf8.data(), m_utf8.size());
        m_utf8.clear();
        return m_error == 0;
    }

    PieceWriter m_file;
    size_t m_columns;
    std::string m_csv;     // the piece being gathered
    std::string m_handed;  // the piece being written; gathered into next, empty and with its room
    std::string m_utf8;
    int m_error = 0;
    bool m_unconvertible = false;

    // Converts and writes each piece handed over, while the next is
    // gathered; its rounds own m_handed, m_utf8, m_file and the failure.
    HandOverThread m_writer{[this] { return Write() ? 0 : 1; }};
};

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
                        CString* reason)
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
    // What a crashed export left beside the file goes first.
    WholeFile::RemoveStaleTemporaries(target);
    WholeFile file;
    if (int error = 0; !file.Begin(target, WholeFile::kModeFromMask, &error)) {
        *reason = FileErrorReason(error);
        return ExportResult::Failed;
    }

    CProgressDialog progress("正在导出...", static_cast<long long>(rows.size()));
    // The workbook is written through the content's path when it is
    // complete; its scratch files stay on the target's disk.
    const std::unique_ptr<ExportWriter> writer = format == ExportFormat::Workbook
        ? NewWorkbookWriter(file.Path(), FolderOf(target), columns, recordPath)
        : std::unique_ptr<ExportWriter>(std::make_unique<CsvWriter>(file.Descriptor(), columns));
    // A row no longer listed is written with empty texts, as the list
    // gives them for it.
    const std::string noRow(columns.size(), '\0');
    bool written = true;
    for (size_t index = 0; index < rows.size() && written; ++index) {
        if (index % kRowsPerStep == 0 && !progress.SetPos(static_cast<long long>(index)))
            return ExportResult::Cancelled;
        const char* texts = list.GetItemTexts(rows[index]);
        written = writer->AppendRow(texts != nullptr ? texts : noRow.data());
    }
    int error = 0;
    if (!written || !writer->Finish() || !file.Commit(&error)) {
        *reason = error != 0 ? FileErrorReason(error) : writer->Reason();
        return ExportResult::Failed;
    }
    progress.SetPos(static_cast<long long>(rows.size()));
    return ExportResult::Written;
}
