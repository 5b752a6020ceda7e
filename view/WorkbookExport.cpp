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
#include <iterator>
#include <string>
#include <strings.h>
#include <utility>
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

// The significant digits a spreadsheet shows of a number: a number of more
// stays text, so that no digit of it changes (an ID of sixteen digits would
// show rounded, as 9.00719925474099E+015).
constexpr size_t kShownDigits = 15;

// The significant digits of the number written in [first, last): from the
// first digit that is not 0 to the last, the exponent left out.
size_t SignificantDigits(const char* first, const char* last)
{
    const char* const exponent = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
    const auto isSignificant = [](char c) { return c >= '1' && c <= '9'; };
    const char* const from = std::find_if(first, exponent, isSignificant);
    if (from == exponent)
        return 0;
    const char* const to = std::find_if(std::make_reverse_iterator(exponent), std::make_reverse_iterator(from), isSignificant).base();
    return static_cast<size_t>(std::count_if(from, to, [](char c) { return c >= '0' && c <= '9'; }));
}

// The listed text as the number a cell of `kind` holds; false where it
// stays text: a text that is not wholly such a number read in the C locale
// (no sign "+", no spaces, not infinite), a whole number written with a
// leading 0, and a number of more digits than a spreadsheet shows.
bool ReadNumber(const std::string& text, CellKind kind, double* number)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (kind == CellKind::Text || first == last)
        return false;
    if (kind == CellKind::WholeNumber) {
        const char* digits = first + (*first == '-' ? 1 : 0);
        const auto count = static_cast<size_t>(last - digits);
        long long whole = 0;
        const auto [end, error] = std::from_chars(first, last, whole);
        if (error != std::errc() || end != last || count > kShownDigits || (count > 1 && *digits == '0'))
            return false;
        *number = static_cast<double>(whole);
        return true;
    }
    const auto [end, error] = std::from_chars(first, last, *number);
    return error == std::errc() && end == last && std::isfinite(*number) && SignificantDigits(first, last) <= kShownDigits;
}

// Whether what a reader of the workbook takes for an escaped character
// begins at `at`: "_x", hexadecimal digits, "_". Excel reads four digits
// (_x0041_ as "A"); LibreOffice reads one to four when they name a control
// character (_x9_ as a tab) or "_".
bool BeginsEscape(const std::string& text, size_t at)
{
    if (text.compare(at, 2, "_x") != 0)
        return false;
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    size_t digits = 0;
    while (digits < 4 && at + 2 + digits < text.size() && isHex(text[at + 2 + digits]))
        ++digits;
    return digits > 0 && at + 2 + digits < text.size() && text[at + 2 + digits] == '_';
}

// Writes `text` (UTF-8) so that a reader of the workbook shows it as it is:
// the underscore that begins what reads as an escaped character is itself
// escaped (_x005F_), which every reader shows as "_". libxlsxwriter
// escapes the control characters this way, but leaves such a sequence
// already in the text as it is.
void EscapeLiteralEscapes(std::string& text)
{
    if (text.find("_x") == std::string::npos)
        return;
    std::string escaped;
    for (size_t at = 0; at < text.size(); ++at) {
        if (BeginsEscape(text, at))
            escaped += "_x005F";
        escaped += text[at];
    }
    text = std::move(escaped);
}

// The width of a text in Excel's units, as a CP936 text's bytes count it:
// a character beyond ASCII counts two.
size_t TextWidth(const std::string& text, bool utf8)
{
    if (!utf8)
        return text.size();
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }))
        + static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0xC0; }));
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

    bool AppendRow(const char* texts) override { return Append(texts, false); }
    bool AppendStoredRow(const char* utf8Texts) override { return Append(utf8Texts, true); }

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
        CString reason;
        switch (m_error) {
        case LXW_NO_ERROR: break;
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
            reason.Format("ID 为 %s 的记录的“%s”超过了 Excel 单元格能放的 32767 个字符", m_refusedId.c_str(),
                          m_columns[m_refusedColumn].heading.GetString());
            return reason;
        case LXW_ERROR_MEMORY_MALLOC_FAILED: return FileErrorReason(ENOMEM);
        default:
            if (m_errno == 0) {
                reason.Format("写入工作簿时出错（%s）", lxw_strerror(m_error));
                return reason;
            }
        }
        return FileErrorReason(m_errno);
    }

    bool ContentRefused() const override { return m_error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED; }

private:
    // A row's texts, CP936 as listed or UTF-8 as stored.
    struct Row {
        std::vector<std::string> cells;
        bool utf8 = false;
    };

    // Adds the row `texts`, in UTF-8 where `utf8`, otherwise CP936.
    bool Append(const char* texts, bool utf8)
    {
        if (m_sheet == nullptr)
            return false;
        Row row{{}, utf8};
        row.cells.reserve(m_columns.size());
        for (size_t column = 0; column < m_columns.size(); ++column) {
            row.cells.emplace_back(texts);
            texts += row.cells.back().size() + 1;
        }
        // Rows go in only once the columns' widths are set, which the
        // first rows decide.
        if (!m_laidOut) {
            m_firstRows.push_back(std::move(row));
            return m_firstRows.size() < kWidthRows || LayOut();
        }
        return WriteRow(row);
    }

    // Sets the columns' widths from the heading and the first rows, keeps
    // the heading row in view, and writes the heading and those rows.
    bool LayOut()
    {
        m_laidOut = true;
        for (size_t column = 0; column < m_columns.size(); ++column) {
            size_t width = static_cast<size_t>(m_columns[column].heading.GetLength());
            for (const Row& row : m_firstRows)
                width = std::max(width, TextWidth(row.cells[column], row.utf8));
            const double units = static_cast<double>(std::clamp(width + kWidthMargin, kNarrowest, kWidest));
            const auto col = static_cast<lxw_col_t>(column);
            if (!Succeeded(worksheet_set_column(m_sheet, col, col, units, nullptr)))
                return false;
        }
        worksheet_freeze_panes(m_sheet, 1, 0);
        for (size_t column = 0; column < m_columns.size(); ++column)
            if (!WriteText(0, static_cast<lxw_col_t>(column), m_columns[column].heading.Str(), false, m_bold))
                return false;
        for (const Row& row : m_firstRows)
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
    bool WriteRow(const Row& row)
    {
        errno = 0;
        ++m_row;
        for (size_t column = 0; column < row.cells.size(); ++column) {
            const auto col = static_cast<lxw_col_t>(column);
            double number = 0;
            if (ReadNumber(row.cells[column], m_columns[column].kind, &number)) {
                if (!Succeeded(worksheet_write_number(m_sheet, m_row, col, number, nullptr)))
                    return false;
            } else if (!WriteText(m_row, col, row.cells[column], row.utf8, nullptr)) {
                // A text too long for a cell is told by its record's ID, the
                // row's first text, and its column.
                if (m_error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED) {
                    m_refusedId = row.cells[0];
                    m_refusedColumn = column;
                }
                return false;
            }
        }
        return RowFileWritten();
    }

    // A text cell (UTF-8 where `utf8`, otherwise CP936), never a formula;
    // an empty text leaves the cell empty.
    bool WriteText(lxw_row_t row, lxw_col_t col, const std::string& text, bool utf8, lxw_format* format)
    {
        if (text.empty())
            return true;
        m_utf8.clear();
        if (utf8) {
            m_utf8 = text;
        } else if (ConvertText(TextDirection::ToUtf8, text.data(), text.size(), m_utf8).stop != ConvertStop::Complete) {
            m_unconvertible = true;
            return false;
        }
        EscapeLiteralEscapes(m_utf8);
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
    std::vector<Row> m_firstRows;        // until the widths are set
    lxw_row_t m_row = 0;                 // the last row written; 0 is the heading's
    std::string m_utf8;
    lxw_error m_error = LXW_NO_ERROR;
    std::string m_refusedId;             // the ID of the row whose text a cell could not hold
    size_t m_refusedColumn = 0;          // and the column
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
