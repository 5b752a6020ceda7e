#include "Encoding.h"

#include <cstring>

std::string ConvertEncoding(const char* text, TextDirection direction, ConvertOutcome* outcome)
{
    std::string result;
    ConvertEncodingInto(text, direction, result, outcome);
    return result;
}

void ConvertEncodingInto(const char* text, TextDirection direction, std::string& out, ConvertOutcome* outcome)
{
    ConvertOutcome stop;

    out.clear();
    if (text != nullptr) {
        const size_t length = std::strlen(text);
        // Room for the usual size: a two-byte CP936 character takes three
        // bytes in UTF-8, and toward CP936 a text never grows.
        out.reserve(direction == TextDirection::ToUtf8 ? length + length / 2 : length);
        stop = ConvertText(direction, text, length, out);
    }
    if (outcome != nullptr)
        *outcome = stop;
}
