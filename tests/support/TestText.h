#pragma once
// Literals in tests: plain ones are CP936 like the program's; U8 gives the
// UTF-8 bytes of a u8 literal, as the record file holds them.

#include <string>

inline std::string U8(const char8_t* text)
{
    return std::string(reinterpret_cast<const char*>(text));
}

// Bytes written as a hex-free escape list, for sequences no literal can hold.
inline std::string Bytes(std::initializer_list<int> bytes)
{
    std::string text;
    for (int b : bytes)
        text += static_cast<char>(b);
    return text;
}
