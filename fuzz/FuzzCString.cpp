// The program's text on any bytes: trimming keeps a piece of the text and
// removes only white space at whole characters, doubling quotes can always
// be undone, and formatting gives the bytes it was given.

#include "CString.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsWhiteSpace(unsigned char c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const CString text(bytes);

    CString trimmed = text;
    trimmed.TrimLeft();
    trimmed.TrimRight();
    const std::string& kept = trimmed.Str();
    const size_t at = bytes.find(kept);
    if (at == std::string::npos)
        abort();
    // What went is white space, and trimming again changes nothing.
    for (size_t i = 0; i < at; ++i)
        if (!IsWhiteSpace(static_cast<unsigned char>(bytes[i])))
            abort();
    CString again = trimmed;
    again.TrimLeft();
    again.TrimRight();
    if (again.Str() != kept)
        abort();

    CString quoted = text;
    const int doubled = quoted.Replace("'", "''");
    if (quoted.GetLength() != text.GetLength() + doubled)
        abort();
    quoted.Replace("''", "'");
    if (quoted.Str() != bytes)
        abort();

    CString formatted;
    formatted.Format("%s|%d|%f", text.GetString(), text.GetLength(), 2.5);
    if (formatted.Str() != bytes + "|" + std::to_string(bytes.size()) + "|2.500000")
        abort();
    return 0;
}
