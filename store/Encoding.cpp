#include "Encoding.h"

#include <cstring>

std::string ConvertEncoding(const char* text, TextDirection direction, ConvertOutcome* outcome)
{
    std::string result;
    ConvertOutcome stop;

    if (text != nullptr) {
        const size_t length = std::strlen(text);
        // Room for the usual size: a two-byte CP936 character takes three
        // bytes in UTF-8, and toward CP936 a text never grows.
        result.reserve(direction == TextDirection::ToUtf8 ? length + length / 2 : length);
        stop = ConvertText(direction, text, length, result);
    }
    if (outcome != nullptr)
        *outcome = stop;
    return result;
}
