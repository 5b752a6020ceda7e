#pragma once
// Literals in tests: plain ones are CP936 like the program's; U8 gives the
// UTF-8 bytes of a u8 literal, as the record file holds them.

#include <string>

inline std::string U8(const char8_t* text)
{
    return std::string(reinterpret_cast<const char*>(text));
}

// `piece` written `times` times over, as a Text (a CString for the
// program's own texts).
template <typename Text = std::string, typename Piece>
Text Repeat(const Piece& piece, int times)
{
    Text repeated;
    for (int i = 0; i < times; ++i)
        repeated += piece;
    return repeated;
}
