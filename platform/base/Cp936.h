#pragma once
// Conversion between CP936 (the program's text) and UTF-8 (the text of the
// files and of the toolkit), through the C library's iconv.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

enum class TextDirection { ToUtf8, ToCp936 };

enum class ConvertStop {
    Complete,       // every byte converted
    Invalid,        // a sequence that is not valid in the source encoding
    Incomplete,     // a character cut off at the end of the input
    Unconvertible,  // a character the target encoding lacks
    NoConverter,    // the converter could not be opened
};

struct ConvertOutcome {
    ConvertStop stop = ConvertStop::Complete;
    size_t consumed = 0;   // input bytes converted before the stop
};

// Appends to `out` the conversion of `length` bytes at `in`, stopping before
// the first character that cannot be converted. Safe on any number of
// threads at once: each thread keeps one converter per direction and resets
// it before each text, which gives the same result as opening a fresh one,
// as both encodings are stateless. Pure ASCII passes through.
ConvertOutcome ConvertText(TextDirection direction, const char* in, size_t length, std::string& out);

// Writes to `out` the CP936 form of `length` bytes of UTF-8 at `in`, as
// ConvertText gives it (up to the first character that cannot be
// converted), and returns its length. `out` has room for `length` bytes:
// no character's CP936 form is longer than its UTF-8 form. `whole`, when
// given, is set to whether every byte was converted: false where the text
// was cut.
size_t ConvertToCp936(const char* in, size_t length, char* out, bool* whole = nullptr);

// The offset of the first of the `length` bytes at `in` that does not begin
// a whole, shortest UTF-8 form of a character (surrogates and code points
// past U+10FFFF are none), or `length` when all of them are UTF-8 text.
size_t FirstNonUtf8(const char* in, size_t length);

// Whether the `length` bytes at `in` are UTF-8 text.
inline bool IsUtf8(const char* in, size_t length) { return FirstNonUtf8(in, length) == length; }

// Appends the UTF-8 form of the character `code` (not a surrogate, at most
// U+10FFFF) to `out`.
void AppendUtf8(char32_t code, std::string& out);

// Appends to `out` the UTF-8 form of `length` bytes of GBK as files are
// saved in it: CP936 as ConvertText reads it (0x80 the euro sign, as code
// page 936 writes it), and where CP936 has no character, GB18030's (its
// four-byte forms, and the pairs CP936 leaves out, as a GB18030 writer
// saves them); stopping before the first sequence that neither holds.
ConvertOutcome ConvertGbkToUtf8(const char* in, size_t length, std::string& out);

inline bool IsAscii(const char* in, size_t length)
{
    // Eight bytes at a time, then the rest one by one.
    size_t at = 0;
    for (; length - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, in + at, sizeof word);
        if ((word & 0x8080808080808080u) != 0)
            return false;
    }
    for (; at < length; ++at)
        if (static_cast<unsigned char>(in[at]) >= 0x80)
            return false;
    return true;
}
