/*
 * Holds CString's out-of-line members: printf-style formatting and number reading pinned to the C
 * locale, and trimming, searching and replacing that walk CP936 characters. CLocale makes the
 * locale once. AtofC and AtollC pass it straight to the _l functions, while FormatV and
 * ScanNumberC switch the calling thread to it for the call through CLocaleScope. CharSize sets
 * every step of a walk, so a match or trimmed run never begins on a trail byte.
 */
#include "CString.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// The C locale, made once. Formatting and reading numbers switch the calling
// thread to it for the call, so the toolkit's locale never reaches them.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

// Switches the calling thread to the C locale for its lifetime and gives the thread back its
// previous locale when destroyed; copying is deleted, so that happens once.
class CLocaleScope {
public:
    CLocaleScope() : m_previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;
private:
    locale_t m_previous;
};

bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsSpace(unsigned char c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }

// Size in bytes of the character that starts at `index`.
size_t CharSize(const std::string& text, size_t index)
{
    // A lead byte that is the text's last byte counts as one, so a walk never steps past the end:
    // "\xB0" alone gives 1.
    return IsLead(static_cast<unsigned char>(text[index])) && index + 1 < text.size() ? 2 : 1;
}

} // namespace

void CString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

void CString::FormatV(const char* format, va_list args)
{
    CLocaleScope c;
    va_list measure;
    // vsnprintf uses up a va_list, so the measuring pass works on a copy and `args` stays good for
    // the writing pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A format error leaves the text empty.
    if (length < 0) {
        m_text.clear();
        return;
    }
    // The extra byte takes the terminator that vsnprintf writes; the resize below drops it again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    m_text = std::move(text);
}

CString& CString::TrimLeft()
{
    size_t index = 0;
    while (index < m_text.size()) {
        const size_t size = CharSize(m_text, index);
        // Stops at the first double-byte character, even the full-width space.
        if (size != 1 || !IsSpace(static_cast<unsigned char>(m_text[index])))
            break;
        ++index;
    }
    m_text.erase(0, index);
    return *this;
}

CString& CString::TrimRight()
{
    // Walk forward, remembering where the current run of white space began:
    // walking backward cannot tell a trail byte from a single byte.
    size_t runStart = std::string::npos;
    for (size_t index = 0; index < m_text.size();) {
        const size_t size = CharSize(m_text, index);
        if (size == 1 && IsSpace(static_cast<unsigned char>(m_text[index]))) {
            if (runStart == std::string::npos)
                runStart = index;
        } else {
            runStart = std::string::npos;
        }
        index += size;
    }
    if (runStart != std::string::npos)
        m_text.erase(runStart);
    return *this;
}

int CString::Find(const char* what, int start) const
{
    const size_t length = std::strlen(what);
    if (start < 0)
        start = 0;
    // The walk starts at 0, not at `start`, so that it stays on character boundaries; offsets
    // before `start` are skipped. An empty `what` never matches, giving -1.
    for (size_t index = 0; index < m_text.size(); index += CharSize(m_text, index)) {
        if (index < static_cast<size_t>(start))
            continue;
        if (m_text.compare(index, length, what) == 0 && length > 0)
            return static_cast<int>(index);
    }
    return -1;
}

int CString::Replace(const char* from, const char* to)
{
    const size_t fromLength = std::strlen(from);
    if (fromLength == 0)
        return 0;
    std::string result;
    result.reserve(m_text.size());
    int count = 0;
    for (size_t index = 0; index < m_text.size();) {
        // After a match the walk goes on past it, so matches never overlap: replacing "aa" in
        // "aaa" replaces one.
        if (m_text.compare(index, fromLength, from) == 0) {
            result += to;
            index += fromLength;
            ++count;
        } else {
            const size_t size = CharSize(m_text, index);
            result.append(m_text, index, size);
            index += size;
        }
    }
    if (count > 0)
        m_text = std::move(result);
    return count;
}

CString CString::Left(int count) const
{
    // A negative count gives an empty text; a count past the end gives the whole text.
    return CString(m_text.substr(0, static_cast<size_t>(count < 0 ? 0 : count)));
}

CString CString::Mid(int first) const
{
    // A negative `first` gives the whole text; `first` at or past the length gives an empty one.
    return first >= GetLength() ? CString() : CString(m_text.substr(static_cast<size_t>(first < 0 ? 0 : first)));
}

int CString::Compare(const char* other) const
{
    const int result = std::strcmp(m_text.c_str(), other ? other : "");
    // A null `other` compares as the empty text; strcmp's sign is cut to -1, 0 or 1.
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

double AtofC(const char* text)
{
    return strtod_l(text ? text : "", nullptr, CLocale());
}

bool ScanNumberC(const char* text, double& value)
{
    const CLocaleScope scope;
    // sscanf takes no locale argument, so the thread is switched for the call instead.
    return std::sscanf(text, "%lf", &value) == 1;
}

long long AtollC(const char* text)
{
    return strtoll_l(text ? text : "", nullptr, 10, CLocale());
}
