#pragma once
// The program's text: CP936 (GBK) bytes, as every text inside the program is.
// Lengths count bytes, so a Chinese character counts as two.

#include <cstdarg>
#include <compare>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}
    CString(const char* text, int length) : m_text(text, static_cast<size_t>(length)) {}
    CString(std::string text) : m_text(std::move(text)) {}
    CString(std::string_view text) : m_text(text) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char* GetString() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    const std::string& Str() const { return m_text; }
    char GetAt(int index) const { return m_text[static_cast<size_t>(index)]; }

    // printf on bytes, numbers always in the C locale ("%f" gives 3.000000).
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // Remove white space at one end. The text is walked as CP936 characters:
    // a lead byte (0x81-0xFE) takes the next byte with it, except right before
    // the end, where it is stepped alone. Only the single bytes 0x09-0x0D and
    // 0x20 are white space; a double-byte character (the full-width space
    // A1 A1 too) never is.
    CString& TrimLeft();
    CString& TrimRight();

    // Replace every occurrence of `from` by `to`, walking CP936 characters so
    // that a match never starts on a trail byte. Returns the number replaced.
    int Replace(const char* from, const char* to);

    // Byte offset of the first occurrence of `what` at a character boundary
    // at or after `start`, or -1.
    int Find(const char* what, int start = 0) const;
    CString Left(int count) const;
    CString Mid(int first) const;

    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(const char* other) { m_text += other ? other : ""; return *this; }
    CString& operator+=(char c) { m_text += c; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_text + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_text); }

    // Byte-for-byte comparison, as multibyte string comparison does.
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) { return a.m_text == (b ? b : ""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.m_text <=> b.m_text; }
    int Compare(const char* other) const;

private:
    std::string m_text;
};

// Reads the leading decimal number of a text as atof does, always in the C
// locale ("2.5" is 2.5 whatever the operator's locale); the rest is ignored.
double AtofC(const char* text);
// Reads the leading number of a text as sscanf's "%lf" does, in the C locale;
// false when the text does not begin with one.
bool ScanNumberC(const char* text, double& value);
// Reads the leading decimal integer of a text as atoll does (whole 64-bit range).
long long AtollC(const char* text);
