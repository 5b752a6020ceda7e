#include "Cp936.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// The program runs on one thread; the converters live for the process.
iconv_t Converter(TextDirection direction)
{
    static const iconv_t toUtf8 = iconv_open("UTF-8", "CP936");
    static const iconv_t toCp936 = iconv_open("CP936", "UTF-8");
    return direction == TextDirection::ToUtf8 ? toUtf8 : toCp936;
}

// True when the bytes at `in` have the shape of one whole character of the
// source encoding, so that iconv refused it only because the target lacks it
// (or, for CP936, because glibc's table leaves the user-defined areas out).
bool IsWellFormedChar(TextDirection direction, const unsigned char* in, size_t left)
{
    if (direction == TextDirection::ToUtf8)
        return left >= 2 && in[0] >= 0x81 && in[0] <= 0xFE && in[1] >= 0x40 && in[1] <= 0xFE && in[1] != 0x7F;
    size_t size = in[0] >= 0xF0 && in[0] <= 0xF4 ? 4 : in[0] >= 0xE0 ? 3 : in[0] >= 0xC2 ? 2 : 0;
    if (in[0] > 0xF4 || size == 0 || left < size)
        return false;
    for (size_t i = 1; i < size; ++i)
        if ((in[i] & 0xC0) != 0x80)
            return false;
    return true;
}

// The offset of the first Unicode tag character (U+E0000 to U+E007F, UTF-8
// F3 A0 80 80 to F3 A0 81 BF) in UTF-8 input, or `length` when there is
// none. The C library's CP936 converter drops these characters and reports
// success, so a name or value holding one would come out as another; they
// are treated as characters CP936 lacks. Every other character either
// converts and comes back as itself or stops the conversion.
size_t FirstDroppedChar(const char* in, size_t length)
{
    const char* const end = in + length;
    for (const char* at = in; (at = static_cast<const char*>(std::memchr(at, 0xF3, static_cast<size_t>(end - at)))) != nullptr; ++at) {
        const auto* c = reinterpret_cast<const unsigned char*>(at);
        if (end - at >= 4 && c[1] == 0xA0 && (c[2] == 0x80 || c[2] == 0x81) && (c[3] & 0xC0) == 0x80)
            return static_cast<size_t>(at - in);
    }
    return length;
}

} // namespace

ConvertOutcome ConvertText(TextDirection direction, const char* in, size_t length, std::string& out)
{
    ConvertOutcome outcome;
    if (IsAscii(in, length)) {
        out.append(in, length);
        outcome.consumed = length;
        return outcome;
    }
    const iconv_t cd = Converter(direction);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        outcome.stop = ConvertStop::NoConverter;
        return outcome;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    // Only what comes before a character the converter would drop is
    // handed to it; that character then stops the conversion.
    const size_t convertible = direction == TextDirection::ToCp936 ? FirstDroppedChar(in, length) : length;
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = convertible;
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (result != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        if (errno == EINVAL)
            outcome.stop = ConvertStop::Incomplete;
        else if (IsWellFormedChar(direction, reinterpret_cast<const unsigned char*>(inPtr), inLeft))
            outcome.stop = ConvertStop::Unconvertible;
        else
            outcome.stop = ConvertStop::Invalid;
        break;
    }
    outcome.consumed = convertible - inLeft;
    // Where the input was ended before a dropped character, a character cut
    // off there was in truth followed by a byte that cannot continue it.
    if (convertible < length && outcome.stop == ConvertStop::Complete)
        outcome.stop = ConvertStop::Unconvertible;
    else if (convertible < length && outcome.stop == ConvertStop::Incomplete)
        outcome.stop = ConvertStop::Invalid;
    return outcome;
}
