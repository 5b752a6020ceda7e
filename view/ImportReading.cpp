#include "ImportReading.h"

#include "Cp936.h"

#include <csv.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Where a column's values go: one of the seven texts (0 to 6, the INSERT's
// order), the sort number, or nowhere: an ID column is read past, as every
// record gets the next new ID.
constexpr int kIgnored = -1;
constexpr int kSortNumber = kImportTextCount;
constexpr int kNameText = 0;

struct KnownHeading {
    const char* heading;
    int goesTo;
};
// The list's headings and the record file's column names.
constexpr KnownHeading kHeadings[] = {
    {"ID", kIgnored}, {"名称", 0}, {"地址", 1}, {"邮编", 2}, {"邮政编码", 2}, {"电话", 3},
    {"证件名称", 4}, {"证件号", 5}, {"备注", 6}, {"序号", kSortNumber},
};
const char kKnownHeadings[] = "ID、名称、地址、邮编（或邮政编码）、电话、证件名称、证件号、备注、序号";

// The record dialog's limit of each text, in CP936 bytes.
constexpr size_t kTextLimits[kImportTextCount] = {100, 250, 50, 50, 50, 50, 50};

// How many bytes are read between two reports of progress.
constexpr size_t kBytesPerReport = size_t{1} << 18;

// White space as the record dialog trims it.
bool IsBlank(unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// What libcsv skips around unquoted values and on empty lines: blanks, and
// tabs unless they separate the values.
int IsSpace(unsigned char c)
{
    return c == ' ' || c == '\t';
}
int IsSpaceBesideTabs(unsigned char c)
{
    return c == ' ';
}

// The end of the physical line that begins at `at`: past its LF, its CR LF
// or its lone CR, or the end of the text.
size_t LineEnd(const char* text, size_t length, size_t at)
{
    while (at < length) {
        const char c = text[at++];
        if (c == '\n')
            break;
        if (c == '\r') {
            if (at < length && text[at] == '\n')
                ++at;
            break;
        }
    }
    return at;
}

// The line, from 1, that the byte at `offset` is on: one more than the line
// ends before it. That byte is not a line feed.
int LineAt(const char* text, size_t offset)
{
    int line = 1;
    for (size_t at = 0; at < offset;) {
        at = LineEnd(text, offset, at);
        const char last = text[at - 1];
        if (last == '\n' || last == '\r')
            ++line;
    }
    return line;
}

// Appends to `out` the UTF-8 form of `length` bytes of UTF-16 at `in`, the
// text after its byte-order mark; false where a unit is cut off or a
// surrogate has no partner, with `out` holding the text before it.
bool Utf16ToUtf8(const unsigned char* in, size_t length, bool bigEndian, std::string& out)
{
    const auto unit = [in, bigEndian](size_t at) {
        return static_cast<char32_t>(bigEndian ? in[at] << 8 | in[at + 1] : in[at + 1] << 8 | in[at]);
    };
    // A unit takes at most three bytes in UTF-8, and a pair four.
    out.reserve(out.size() + length / 2 * 3);
    size_t at = 0;
    for (; length - at >= 2; at += 2) {
        char32_t c = unit(at);
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c >= 0xDC00 || length - at < 4 || unit(at + 2) < 0xDC00 || unit(at + 2) > 0xDFFF)
                return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        }
        AppendUtf8(c, out);
    }
    return at == length;
}

// The reading of the decoded text, UTF-8 without a byte-order mark or a
// NUL. The parser hands over each value and each row's end; the record that
// each row starts is kept apart until the row is whole.
class Reader {
public:
    Reader(ImportedRecords* records, ImportProblem* problem) : m_records(records), m_problem(problem) {}

    ImportRead Read(const char* text, size_t length, const std::function<bool(size_t, size_t)>& progress)
    {
        m_delimiter = Delimiter(text, length);
        csv_parser parser;
        if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_APPEND_NULL) != 0) {
            FailFile("内存不足");
            return ImportRead::Refused;
        }
        csv_set_delim(&parser, static_cast<unsigned char>(m_delimiter));
        m_isSpace = m_delimiter == '\t' ? IsSpaceBesideTabs : IsSpace;
        csv_set_space_func(&parser, m_isSpace);

        // The parser is given one physical line at a time, so that the line
        // where each record starts is known, and a blank line between
        // records is passed over.
        ImportRead result = ImportRead::Read;
        size_t reported = 0;
        for (size_t at = 0; at < length && !m_failed;) {
            const size_t end = LineEnd(text, length, at);
            ++m_line;
            const bool blank = m_betweenRecords && IsBlankLine(text + at, end - at);
            if (m_betweenRecords && !blank) {
                m_recordLine = m_line;
                m_betweenRecords = false;
            }
            if (!blank && csv_parse(&parser, text + at, end - at, OnValue, OnRowEnd, this) != end - at && !m_failed)
                FailParse(csv_error(&parser));
            at = end;
            if (at - reported >= kBytesPerReport) {
                reported = at;
                if (!progress(at, length)) {
                    result = ImportRead::Stopped;
                    break;
                }
            }
        }
        if (result == ImportRead::Read && !m_failed && csv_fini(&parser, OnValue, OnRowEnd, this) != 0 && !m_failed)
            FailParse(csv_error(&parser));
        csv_free(&parser);
        if (result == ImportRead::Read && !m_failed && !m_headed)
            FailFile("文件是空的，没有标题行");
        if (result == ImportRead::Read && !m_failed && m_records->records.empty())
            FailFile("文件只有标题行，没有记录；记录要写在标题行下面，一行一条");
        if (m_failed)
            return ImportRead::Refused;
        if (result == ImportRead::Read)
            progress(length, length);
        return result;
    }

private:
    static void OnValue(void* value, size_t length, void* reader)
    {
        static_cast<Reader*>(reader)->Value(static_cast<const char*>(value), length);
    }
    static void OnRowEnd(int, void* reader)
    {
        static_cast<Reader*>(reader)->RowEnd();
    }

    // Commas separate the values; semicolons or tabs when the heading row
    // has no comma (as spreadsheets save where the comma is the decimal
    // point, or as "text, tab-separated").
    static char Delimiter(const char* text, size_t length)
    {
        const size_t end = LineEnd(text, length, 0);
        const char* const line = text;
        const auto has = [&](char c) { return std::memchr(line, c, end) != nullptr; };
        if (has(','))
            return ',';
        if (has(';'))
            return ';';
        if (has('\t'))
            return '\t';
        return ',';
    }

    // A line between records that holds no value: blanks, separators and
    // line breaks only, as a spreadsheet saves the rows whose cells were
    // cleared.
    bool IsBlankLine(const char* line, size_t length) const
    {
        for (size_t at = 0; at < length; ++at) {
            const auto c = static_cast<unsigned char>(line[at]);
            if (c != '\r' && c != '\n' && c != static_cast<unsigned char>(m_delimiter) && !m_isSpace(c))
                return false;
        }
        return true;
    }

    void Value(const char* value, size_t length)
    {
        if (m_failed)
            return;
        if (value == nullptr)
            length = 0;
        const size_t column = m_column++;
        if (!m_headed) {
            m_headingTexts.emplace_back(value, length);
            return;
        }
        // A row of too many values is refused at its end.
        if (column >= m_goesTo.size() || m_goesTo[column] == kIgnored)
            return;
        while (length > 0 && IsBlank(static_cast<unsigned char>(value[0]))) {
            ++value;
            --length;
        }
        while (length > 0 && IsBlank(static_cast<unsigned char>(value[length - 1])))
            --length;
        const int goesTo = m_goesTo[column];
        if (goesTo == kSortNumber) {
            m_sortNumber = 0.0;
            if (length == 0)
                return;
            // In the C locale, whatever the operator's: 2.5 is two and a half.
            const std::from_chars_result read = std::from_chars(value, value + length, m_sortNumber);
            if (read.ec != std::errc() || read.ptr != value + length || !std::isfinite(m_sortNumber))
                FailValue(column, "不是数字");
            return;
        }
        size_t bytes = length;
        if (!IsAscii(value, length)) {
            m_cp936.clear();
            if (ConvertText(TextDirection::ToCp936, value, length, m_cp936).stop != ConvertStop::Complete) {
                FailValue(column, "含有 GBK 不能表示的字符");
                return;
            }
            bytes = m_cp936.size();
        }
        if (bytes > kTextLimits[goesTo]) {
            CString reason;
            reason.Format("长 %zu 字节，超过了 %zu 字节的限制", bytes, kTextLimits[goesTo]);
            FailValue(column, reason);
            return;
        }
        if (goesTo == kNameText && length == 0) {
            FailValue(column, "是空的，名称不能为空");
            return;
        }
        m_texts[goesTo].assign(value, length);
    }

    void RowEnd()
    {
        if (m_failed)
            return;
        const size_t values = m_column;
        m_column = 0;
        m_betweenRecords = true;
        if (!m_headed) {
            m_headed = true;
            MapHeadings();
            return;
        }
        if (values != m_goesTo.size()) {
            CString reason;
            reason.Format("有 %zu 个值，标题行有 %zu 列", values, m_goesTo.size());
            FailLine(reason);
            return;
        }
        ImportedRecord record;
        record.offset = m_records->texts.size();
        for (int text = 0; text < kImportTextCount; ++text) {
            record.lengths[text] = m_present[text] ? static_cast<std::uint32_t>(m_texts[text].size()) : kNoText;
            m_records->texts += m_texts[text];
            m_texts[text].clear();
        }
        record.sortNumber = m_sortNumber;
        m_sortNumber = 0.0;
        m_records->records.push_back(record);
    }

    // Learns from the heading row where each column's values go.
    void MapHeadings()
    {
        std::string heading;
        for (const std::string& written : m_headingTexts) {
            heading.clear();
            if (ConvertText(TextDirection::ToCp936, written.data(), written.size(), heading).stop != ConvertStop::Complete) {
                CString reason;
                reason.Format("标题行第 %zu 列的标题含有 GBK 不能表示的字符", m_goesTo.size() + 1);
                FailFile(reason);
                return;
            }
            CString name(heading);
            name.TrimLeft();
            name.TrimRight();
            const KnownHeading* known = nullptr;
            for (const KnownHeading& candidate : kHeadings)
                if (strcasecmp(candidate.heading, name.GetString()) == 0)
                    known = &candidate;
            if (known == nullptr) {
                CString reason;
                reason.Format("标题行里的“%s”不是记录的列名（可以用的列名：%s）", name.GetString(), kKnownHeadings);
                FailFile(reason);
                return;
            }
            if (known->goesTo != kIgnored) {
                for (size_t other = 0; other < m_goesTo.size(); ++other)
                    if (m_goesTo[other] == known->goesTo) {
                        CString reason;
                        reason.Format("标题行里的“%s”和“%s”是同一列", m_headings[other].GetString(), name.GetString());
                        FailFile(reason);
                        return;
                    }
                if (known->goesTo < kImportTextCount)
                    m_present[known->goesTo] = true;
            }
            m_goesTo.push_back(known->goesTo);
            m_headings.push_back(name);
        }
        m_headingTexts.clear();
        if (!m_present[kNameText])
            FailFile("标题行里没有“名称”列");
    }

    void FailFile(const CString& reason)
    {
        m_failed = true;
        m_problem->line = 0;
        m_problem->reason = reason;
    }
    void FailLine(const CString& reason)
    {
        m_failed = true;
        m_problem->line = m_recordLine;
        m_problem->reason = reason;
    }
    void FailValue(size_t column, const CString& reason)
    {
        FailLine(reason);
        m_problem->column = m_headings[column];
    }
    void FailParse(int error)
    {
        FailLine(error == CSV_ENOMEM || error == CSV_ETOOBIG ? "太长，内存不足" : "不是正确的 CSV 格式（引号不成对，或引号之后还有文字）");
    }

    ImportedRecords* m_records;
    ImportProblem* m_problem;
    char m_delimiter = ',';
    int (*m_isSpace)(unsigned char) = IsSpace;
    int m_line = 0;                  // the line given to the parser last
    int m_recordLine = 0;            // the line where the record being read starts
    bool m_betweenRecords = true;    // no record begun since the last one ended
    bool m_headed = false;           // the heading row is read
    bool m_failed = false;
    size_t m_column = 0;             // the values of the row so far
    std::vector<std::string> m_headingTexts;  // the heading row's values as written, until it is whole
    std::vector<int> m_goesTo;       // for each column, where its values go
    std::vector<CString> m_headings; // for each column, its heading (CP936)
    bool m_present[kImportTextCount] = {};  // the file has that text's column
    std::string m_texts[kImportTextCount];  // the row's texts so far, UTF-8
    double m_sortNumber = 0.0;
    std::string m_cp936;             // a value's CP936 form, to count its bytes
};

} // namespace

ImportRead ReadImportFile(const char* bytes, size_t length, const std::function<bool(size_t, size_t)>& progress,
                          ImportedRecords* records, ImportProblem* problem)
{
    *records = ImportedRecords();
    *problem = ImportProblem();
    const auto* unsignedBytes = reinterpret_cast<const unsigned char*>(bytes);
    // The file's text in UTF-8, as it is or decoded; when part of the file
    // is not text in its encoding, the text before that part, and why.
    const char* text = bytes;
    size_t textLength = length;
    const char* notText = nullptr;
    std::string decoded;
    if (length >= 2 && (std::memcmp(bytes, "\xFF\xFE", 2) == 0 || std::memcmp(bytes, "\xFE\xFF", 2) == 0)) {
        // UTF-16, as spreadsheets save "Unicode text", little- or big-endian
        // as its byte-order mark says.
        if (!Utf16ToUtf8(unsignedBytes + 2, length - 2, bytes[0] == '\xFE', decoded))
            notText = "有不是 UTF-16 编码的字节（文件开头标明是 UTF-16）";
        text = decoded.data();
        textLength = decoded.size();
    } else if (length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        textLength = FirstNonUtf8(bytes + 3, length - 3);
        if (textLength < length - 3)
            notText = "有不是 UTF-8 编码的字节（文件开头标明是 UTF-8）";
    } else if (FirstNonUtf8(bytes, length) < length) {
        // Not UTF-8: the GBK of Chinese spreadsheets, as code page 936 and
        // GB18030 write it.
        if (ConvertGbkToUtf8(bytes, length, decoded).stop != ConvertStop::Complete)
            notText = "有既不是 UTF-8 也不是 GBK 编码的字节";
        text = decoded.data();
        textLength = decoded.size();
    }
    // No text holds a NUL; a file that does is no CSV file, whatever its
    // other bytes are.
    if (const void* nul = std::memchr(text, 0, textLength)) {
        problem->line = LineAt(text, static_cast<size_t>(static_cast<const char*>(nul) - text));
        problem->reason = "有零字节（NUL），CSV 文件里不能有零字节；请用电子表格把它另存为 CSV 文件";
        return ImportRead::Refused;
    }
    if (notText != nullptr) {
        problem->line = LineAt(text, textLength);
        problem->reason = notText;
        return ImportRead::Refused;
    }
    return Reader(records, problem).Read(text, textLength, progress);
}
