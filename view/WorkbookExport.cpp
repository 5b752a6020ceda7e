#include "WorkbookExport.h"

#include "Cp936.h"
#include "FileWriting.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/statvfs.h>
#include <vector>

namespace {

// The rows after the heading whose texts set the columns' widths: about
// the first screenful.
constexpr size_t kWidthRows = 40;
// Widths in Excel's units (about one Latin letter); a CP936 byte is one,
// so a Chinese character counts two.
constexpr size_t kWidthMargin = 2;
constexpr size_t kNarrowest = 6;
constexpr size_t kWidest = 60;

// The longest sheet name Excel takes, in characters.
constexpr size_t kSheetNameCharacters = 31;

// The largest whole number a cell holds exactly (2 to the 53rd); a longer
// ID stays text so that no digit of it changes.
constexpr long long kExactWholeNumber = 9007199254740992LL;

// The listed text as the number a cell of `kind` holds; false where it
// stays text: a text that is not wholly such a number read in the C locale
// (no sign "+", no spaces, not infinite).
bool ReadNumber(const CString& text, CellKind kind, double* number)
{
    const char* first = text.GetString();
    const char* last = first + text.GetLength();
    if (kind == CellKind::Text || first == last)
        return false;
    if (kind == CellKind::WholeNumber) {
        long long whole = 0;
        const auto [end, error] = std::from_chars(first, last, whole);
        if (error != std::errc() || end != last || whole > kExactWholeNumber || whole < -kExactWholeNumber)
            return false;
        *number = static_cast<double>(whole);
        return true;
    }
    const auto [end, error] = std::from_chars(first, last, *number);
    return error == std::errc() && end == last && std::isfinite(*number);
}

class WorkbookWriter final : public ExportWriter {
public:
    WorkbookWriter(const std::string& path, const std::string& scratchFolder, const std::vector<ExportColumn>& columns,
                   const CString& recordPath)
        : m_scratchFolder(scratchFolder), m_columns(columns)
    {
        lxw_workbook_options options = {};
        // Each row goes to a file as it is written, so that memory does not
        // grow with the register.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_scratchFolder.data();
        errno = 0;
        m_workbook = workbook_new_opt(path.c_str(), &options);
        if (m_workbook != nullptr) {
            m_sheet = workbook_add_worksheet(m_workbook, SheetNameOf(recordPath).c_str());
            m_bold = workbook_add_format(m_workbook);
        }
        if (m_sheet == nullptr || m_bold == nullptr) {
            m_errno = errno != 0 ? errno : ENOMEM;
            return;
        }
        format_set_bold(m_bold);
    }

    ~WorkbookWriter() override
    {
        if (m_workbook == nullptr)
            return;
        // libxlsxwriter closes the file of the rows only when it writes the
        // workbook; a workbook dropped unwritten would keep it open.
        if (m_sheet != nullptr && m_sheet->optimize_tmpfile != nullptr) {
            std::fclose(m_sheet->optimize_tmpfile);
            m_sheet->optimize_tmpfile = nullptr;
        }
        lxw_workbook_free(m_workbook);
    }

    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    bool AppendRow(const char* texts) override
    {
        if (m_sheet == nullptr)
            return false;
        std::vector<CString> cells;
        cells.reserve(m_columns.size());
        for (size_t column = 0; column < m_columns.size(); ++column) {
            cells.emplace_back(texts);
            texts += cells.back().GetLength() + 1;
        }
        // Rows go in only once the columns' widths are set, which the
        // first rows decide.
        if (!m_laidOut) {
            m_firstRows.push_back(cells);
            return m_firstRows.size() < kWidthRows || LayOut();
        }
        return WriteRow(cells);
    }

    bool Finish() override
    {
        if (m_sheet == nullptr || (!m_laidOut && !LayOut()))
            return false;
        // libxlsxwriter does not look at what its writes to the file of the
        // rows and to the sheet it makes from it returned: the last rows
        // are seen to be on the file here, and the room for the sheet is
        // made sure of before it is made.
        FILE* rows = m_sheet->optimize_tmpfile;
        errno = 0;
        if (std::fflush(rows) != 0 || !RowFileWritten())
            return false;
        const long rowBytes = std::ftell(rows);
        struct statvfs folder {};
        if (rowBytes < 0 || statvfs(m_scratchFolder.c_str(), &folder) != 0) {
            m_errno = errno;
            return false;
        }
        if (static_cast<unsigned long long>(folder.f_bavail) * folder.f_frsize < static_cast<unsigned long long>(rowBytes) * 2) {
            m_errno = ENOSPC;
            return false;
        }
        lxw_workbook* workbook = m_workbook;
        // workbook_close frees the workbook whatever it returns.
        m_workbook = nullptr;
        m_sheet = nullptr;
        errno = 0;
        m_error = workbook_close(workbook);
        m_errno = errno;
        return m_error == LXW_NO_ERROR;
    }

    CString Reason() const override
    {
        if (m_unconvertible)
            return kUnconvertibleTextReason;
        switch (m_error) {
        case LXW_NO_ERROR: break;
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return "有的文字超过了 Excel 单元格能放的 32767 个字符";
        case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE: return "列出的记录超过了 Excel 工作表能放的 1048575 行";
        case LXW_ERROR_MEMORY_MALLOC_FAILED: return FileErrorReason(ENOMEM);
        default:
            if (m_errno == 0) {
                CString reason;
                reason.Format("写入工作簿时出错（%s）", lxw_strerror(m_error));
                return reason;
            }
        }
        return FileErrorReason(m_errno);
    }

private:
    // Sets the columns' widths from the heading and the first rows, keeps
    // the heading row in view, and writes the heading and those rows.
    bool LayOut()
    {
        m_laidOut = true;
        for (size_t column = 0; column < m_columns.size(); ++column) {
            size_t width = static_cast<size_t>(m_columns[column].heading.GetLength());
            for (const std::vector<CString>& row : m_firstRows)
                width = std::max(width, static_cast<size_t>(row[column].GetLength()));
            const double units = static_cast<double>(std::clamp(width + kWidthMargin, kNarrowest, kWidest));
            const auto col = static_cast<lxw_col_t>(column);
            if (!Succeeded(worksheet_set_column(m_sheet, col, col, units, nullptr)))
                return false;
        }
        worksheet_freeze_panes(m_sheet, 1, 0);
        for (size_t column = 0; column < m_columns.size(); ++column)
            if (!WriteText(0, static_cast<lxw_col_t>(column), m_columns[column].heading, m_bold))
                return false;
        for (const std::vector<CString>& row : m_firstRows)
            if (!WriteRow(row))
                return false;
        m_firstRows.clear();
        return true;
    }

    // Whether every write to the file of the rows so far succeeded, which
    // libxlsxwriter does not look at; the errno of the failure otherwise.
    bool RowFileWritten()
    {
        if (!std::ferror(m_sheet->optimize_tmpfile))
            return true;
        m_errno = errno != 0 ? errno : EIO;
        return false;
    }

    // The next row, its cells left to right, as libxlsxwriter's rows in a
    // file must come. The row before it goes to the file of the rows now,
    // and a write that failed ends the export at once.
    bool WriteRow(const std::vector<CString>& cells)
    {
        errno = 0;
        ++m_row;
        for (size_t column = 0; column < cells.size(); ++column) {
            const auto col = static_cast<lxw_col_t>(column);
            double number = 0;
            if (ReadNumber(cells[column], m_columns[column].kind, &number)) {
                if (!Succeeded(worksheet_write_number(m_sheet, m_row, col, number, nullptr)))
                    return false;
            } else if (!WriteText(m_row, col, cells[column], nullptr)) {
                return false;
            }
        }
        return RowFileWritten();
    }

    // A text cell, never a formula; an empty text leaves the cell empty.
    bool WriteText(lxw_row_t row, lxw_col_t col, const CString& text, lxw_format* format)
    {
        if (text.IsEmpty())
            return true;
        m_utf8.clear();
        if (ConvertText(TextDirection::ToUtf8, text.GetString(), static_cast<size_t>(text.GetLength()), m_utf8).stop
            != ConvertStop::Complete) {
            m_unconvertible = true;
            return false;
        }
        return Succeeded(worksheet_write_string(m_sheet, row, col, m_utf8.c_str(), format));
    }

    bool Succeeded(lxw_error error)
    {
        m_error = error;
        return error == LXW_NO_ERROR;
    }

    std::string m_scratchFolder;
    std::vector<ExportColumn> m_columns;
    lxw_workbook* m_workbook = nullptr;  // until Finish hands it to workbook_close
    lxw_worksheet* m_sheet = nullptr;    // the workbook's one sheet, owned by it
    lxw_format* m_bold = nullptr;        // the heading's format, owned by the workbook
    bool m_laidOut = false;
    std::vector<std::vector<CString>> m_firstRows;  // until the widths are set
    lxw_row_t m_row = 0;                 // the last row written; 0 is the heading's
    std::string m_utf8;
    lxw_error m_error = LXW_NO_ERROR;
    int m_errno = 0;
    bool m_unconvertible = false;
};

} // namespace

std::unique_ptr<ExportWriter> NewWorkbookWriter(const std::string& path, const std::string& scratchFolder,
                                                const std::vector<ExportColumn>& columns, const CString& recordPath)
{
    return std::make_unique<WorkbookWriter>(path, scratchFolder, columns, recordPath);
}

std::string SheetNameOf(const CString& recordPath)
{
    std::string name = recordPath.Str().substr(recordPath.Str().rfind('/') + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    std::string utf8;
    if (ConvertText(TextDirection::ToUtf8, name.data(), name.size(), utf8).stop != ConvertStop::Complete)
        utf8.clear();
    std::replace_if(utf8.begin(), utf8.end(), [](char c) { return c != '\0' && std::strchr("[]:*?/\\", c) != nullptr; }, '_');
    // Cut after the last whole character that fits.
    for (size_t at = 0, characters = 0; at < utf8.size(); ++at) {
        if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && characters++ == kSheetNameCharacters) {
            utf8.erase(at);
            break;
        }
    }
    while (!utf8.empty() && utf8.front() == '\'')
        utf8.erase(0, 1);
    while (!utf8.empty() && utf8.back() == '\'')
        utf8.pop_back();
    // Excel keeps the name History for a sheet of its own.
    const bool reserved = strcasecmp(utf8.c_str(), "History") == 0;
    return utf8.empty() || reserved ? "Sheet1" : utf8;
}
