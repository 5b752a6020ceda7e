#include "Cp936.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace {

// What iconv_open gives when it cannot open a converter.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// A converter is in the middle of one text while it converts it, and rows
// are read on worker threads while the user-interface thread converts its
// own texts: each thread keeps its own pair, opened on its first use there
// and closed when the thread ends.
class ThreadConverters {
public:
    ThreadConverters() = default;
    ThreadConverters(const ThreadConverters&) = delete;
    ThreadConverters& operator=(const ThreadConverters&) = delete;

    ~ThreadConverters()
    {
        for (const Slot& slot : m_slots)
            if (slot.cd != kNoConverter)
                iconv_close(slot.cd);
    }

    // The thread's converter toward `direction`; (iconv_t)-1 when it cannot
    // be opened, which is not tried again.
    iconv_t Get(TextDirection direction)
    {
        Slot& slot = m_slots[direction == TextDirection::ToUtf8 ? 0 : 1];
        if (!slot.opened) {
            slot.cd = direction == TextDirection::ToUtf8 ? iconv_open("UTF-8", "CP936") : iconv_open("CP936", "UTF-8");
            slot.opened = true;
        }
        return slot.cd;
    }

private:
    struct Slot {
        iconv_t cd = kNoConverter;
        bool opened = false;
    };
    std::array<Slot, 2> m_slots{};
};

iconv_t Converter(TextDirection direction)
{
    thread_local ThreadConverters converters;
    return converters.Get(direction);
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

// The C library converter's answer for one whole character of `size` bytes:
// the length of its form written to `out`, or -1 when the converter refuses
// it (errno says why) or its form does not fit `room`.
ptrdiff_t AskConverter(iconv_t cd, const unsigned char* in, size_t size, char* out, size_t room)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    size_t inLeft = size;
    char* outPtr = out;
    size_t outLeft = room;
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return -1;
    return static_cast<ptrdiff_t>(room - outLeft);
}

// True when the eight bytes at `in` are all ASCII.
bool IsAsciiWord(const unsigned char* in)
{
    std::uint64_t word;
    std::memcpy(&word, in, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

// CP936 toward UTF-8 is read from a table of the C library converter's own
// answers, asked once for every single byte and every byte pair: a text then
// converts to exactly the bytes, and stops at exactly the place and for the
// reason, that the converter gives, several times faster than glibc's CP936
// converter on large texts (an export of the whole register).
class Cp936Table {
public:
    // Converts as ConvertText does; false when the converter cannot be had.
    // With `wider`, a GB18030 converter, a character CP936 lacks is asked
    // of it (a four-byte form, or a pair that CP936 leaves out), and only
    // what neither holds stops the conversion.
    bool Convert(const unsigned char* in, size_t length, std::string& out, ConvertOutcome& outcome, iconv_t wider = kNoConverter) const
    {
        if (!m_ready)
            return false;
        const size_t start = out.size();
        // Room for the longest result: three bytes for each byte (the euro
        // sign, 0x80; a GB18030 form takes at most as many bytes in UTF-8
        // as it has), and one more, as every form is copied as four bytes;
        // cut to the real length at the end.
        out.resize(start + 3 * length + 1);
        char* to = out.data() + start;
        size_t at = 0;
        while (at < length) {
            const unsigned char byte = in[at];
            if (byte < 0x80) {
                // A run of ASCII goes eight bytes at a time.
                if (length - at >= 8 && IsAsciiWord(in + at)) {
                    std::memcpy(to, in + at, 8);
                    to += 8;
                    at += 8;
                } else {
                    *to++ = static_cast<char>(byte);
                    ++at;
                }
                continue;
            }
            const Entry* entry = &m_single[byte];
            size_t size = 1;
            if (entry->lead) {
                if (at + 1 == length) {
                    outcome.stop = ConvertStop::Incomplete;
                    break;
                }
                entry = &m_pairs[static_cast<size_t>(byte - 0x81) * 256 + in[at + 1]];
                size = 2;
            }
            if (entry->length == 0 && size == 2 && wider != kNoConverter) {
                // A GB18030 four-byte form has a digit for its second byte,
                // which no CP936 pair has.
                const size_t widerSize = std::min<size_t>(in[at + 1] >= '0' && in[at + 1] <= '9' ? 4 : 2, length - at);
                const ptrdiff_t written = AskConverter(wider, in + at, widerSize, to, static_cast<size_t>(out.data() + out.size() - to));
                if (written < 0) {
                    outcome.stop = errno == EINVAL ? ConvertStop::Incomplete : ConvertStop::Invalid;
                    break;
                }
                to += written;
                at += widerSize;
                continue;
            }
            if (entry->length == 0) {
                outcome.stop = IsWellFormedChar(TextDirection::ToUtf8, in + at, length - at) ? ConvertStop::Unconvertible : ConvertStop::Invalid;
                break;
            }
            std::memcpy(to, entry->bytes, sizeof entry->bytes);
            to += entry->length;
            at += size;
        }
        out.resize(static_cast<size_t>(to - out.data()));
        outcome.consumed = at;
        return true;
    }

    static const Cp936Table& Get()
    {
        static const Cp936Table table;
        return table;
    }

private:
    struct Entry {
        unsigned char length = 0;   // of the UTF-8 bytes; 0 when the converter refuses
        bool lead = false;          // a single byte that begins a pair
        char bytes[4] = {};
    };

    Cp936Table() : m_pairs(static_cast<size_t>(0xFE - 0x81 + 1) * 256)
    {
        const iconv_t cd = iconv_open("UTF-8", "CP936");
        if (cd == kNoConverter)
            return;
        for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
            const unsigned char one[] = {static_cast<unsigned char>(byte)};
            m_single[byte] = Ask(cd, one, 1);
            if (m_single[byte].lead)
                for (unsigned trail = 0; trail <= 0xFF; ++trail) {
                    const unsigned char two[] = {static_cast<unsigned char>(byte), static_cast<unsigned char>(trail)};
                    m_pairs[(byte - 0x81) * 256 + trail] = Ask(cd, two, 2);
                }
        }
        iconv_close(cd);
        m_ready = true;
    }

    // The converter's answer for a whole character of `size` bytes.
    static Entry Ask(iconv_t cd, const unsigned char* in, size_t size)
    {
        Entry entry;
        const ptrdiff_t length = AskConverter(cd, in, size, entry.bytes, sizeof entry.bytes);
        if (length >= 0)
            entry.length = static_cast<unsigned char>(length);
        else
            entry.lead = size == 1 && errno == EINVAL && in[0] >= 0x81 && in[0] <= 0xFE;
        return entry;
    }

    std::array<Entry, 256> m_single{};
    std::vector<Entry> m_pairs;   // (lead - 0x81) * 256 + trail
    bool m_ready = false;
};

// UTF-8 toward CP936, the way every value read from the record file goes, is
// read from a table of the C library converter's own answers, asked once for
// every character of the Basic Multilingual Plane. Only a text made wholly
// of whole characters that the table holds is converted here; any other text
// (a character CP936 lacks, bytes that are not UTF-8 or are cut off, a
// character beyond that plane, among them the tag characters) is left to the
// converter from its beginning, so it stops at exactly the place and for the
// reason the converter gives. Listing a large register converts millions of
// Chinese names and addresses, in a third of the converter's time this way.
class Utf8Table {
public:
    // Writes the CP936 form of the text to `to`, which has room for
    // `length` bytes: no character takes more bytes in CP936 than in UTF-8.
    // Returns the bytes written, or -1, with what was written meaningless,
    // when the text is left to the converter.
    ptrdiff_t Convert(const unsigned char* in, size_t length, char* to) const
    {
        if (!m_ready)
            return -1;
        char* const start = to;
        size_t at = 0;
        while (at < length) {
            if (length - at >= 8 && IsAsciiWord(in + at)) {
                std::memcpy(to, in + at, 8);
                to += 8;
                at += 8;
                continue;
            }
            const unsigned char byte = in[at];
            if (byte < 0x80) {
                *to++ = static_cast<char>(byte);
                ++at;
                continue;
            }
            // Only the shortest forms of two and three bytes name a table
            // entry; C0, C1 and E0 80 to E0 9F begin longer forms of smaller
            // characters, which the converter refuses. The three-byte forms,
            // the Chinese characters among them, come first.
            std::uint16_t form = 0;
            if ((byte & 0xF0) == 0xE0 && length - at >= 3 && (in[at + 1] & 0xC0) == 0x80 && (in[at + 2] & 0xC0) == 0x80) {
                const char32_t code = static_cast<char32_t>(byte & 0x0F) << 12 | static_cast<char32_t>(in[at + 1] & 0x3F) << 6 | (in[at + 2] & 0x3F);
                form = code >= 0x800 ? m_forms[code] : 0;
                at += 3;
            } else if (byte >= 0xC2 && byte <= 0xDF && length - at >= 2 && (in[at + 1] & 0xC0) == 0x80) {
                form = m_forms[static_cast<char32_t>(byte & 0x1F) << 6 | (in[at + 1] & 0x3F)];
                at += 2;
            }
            if (form == 0)
                return -1;
            if (form > 0xFF)
                *to++ = static_cast<char>(form >> 8);
            *to++ = static_cast<char>(form & 0xFF);
        }
        return to - start;
    }

    static const Utf8Table& Get()
    {
        static const Utf8Table table;
        return table;
    }

private:
    Utf8Table() : m_forms(0x10000)
    {
        const iconv_t cd = iconv_open("CP936", "UTF-8");
        if (cd == kNoConverter)
            return;
        std::string utf8;
        for (char32_t code = 0x80; code <= 0xFFFF; ++code) {
            // The surrogates are no characters; their entries stay empty.
            if (code >= 0xD800 && code <= 0xDFFF)
                continue;
            utf8.clear();
            AppendUtf8(code, utf8);
            unsigned char form[4];
            const ptrdiff_t formLength = AskConverter(cd, reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), reinterpret_cast<char*>(form), sizeof form);
            if (formLength == 1 && form[0] != 0)
                m_forms[code] = form[0];
            else if (formLength == 2 && form[0] != 0)
                m_forms[code] = static_cast<std::uint16_t>(form[0] << 8 | form[1]);
        }
        iconv_close(cd);
        m_ready = true;
    }

    // By code point: the CP936 form, a single byte as itself and a pair as
    // first << 8 | second; 0 for a character the table does not hold.
    std::vector<std::uint16_t> m_forms;
    bool m_ready = false;
};

} // namespace

ConvertOutcome ConvertText(TextDirection direction, const char* in, size_t length, std::string& out)
{
    ConvertOutcome outcome;
    if (IsAscii(in, length)) {
        out.append(in, length);
        outcome.consumed = length;
        return outcome;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    if (direction == TextDirection::ToUtf8) {
        if (Cp936Table::Get().Convert(bytes, length, out, outcome))
            return outcome;
    } else {
        const size_t start = out.size();
        out.resize(start + length);
        const ptrdiff_t written = Utf8Table::Get().Convert(bytes, length, out.data() + start);
        out.resize(written < 0 ? start : start + static_cast<size_t>(written));
        if (written >= 0) {
            outcome.consumed = length;
            return outcome;
        }
    }
    const iconv_t cd = Converter(direction);
    if (cd == kNoConverter) {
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

ConvertOutcome ConvertGbkToUtf8(const char* in, size_t length, std::string& out)
{
    ConvertOutcome outcome;
    const iconv_t gb18030 = iconv_open("UTF-8", "GB18030");
    if (gb18030 == kNoConverter || !Cp936Table::Get().Convert(reinterpret_cast<const unsigned char*>(in), length, out, outcome, gb18030))
        outcome.stop = ConvertStop::NoConverter;
    if (gb18030 != kNoConverter)
        iconv_close(gb18030);
    return outcome;
}

size_t ConvertToCp936(const char* in, size_t length, char* out, bool* whole)
{
    if (whole != nullptr)
        *whole = true;
    if (IsAscii(in, length)) {
        std::memcpy(out, in, length);
        return length;
    }
    const ptrdiff_t written = Utf8Table::Get().Convert(reinterpret_cast<const unsigned char*>(in), length, out);
    if (written >= 0)
        return static_cast<size_t>(written);
    std::string converted;
    const ConvertOutcome outcome = ConvertText(TextDirection::ToCp936, in, length, converted);
    if (whole != nullptr)
        *whole = outcome.stop == ConvertStop::Complete;
    std::memcpy(out, converted.data(), converted.size());
    return converted.size();
}

size_t FirstNonUtf8(const char* in, size_t length)
{
    const auto* s = reinterpret_cast<const unsigned char*>(in);
    size_t at = 0;
    while (at < length) {
        // Eight ASCII bytes at a time, as most of a text is.
        if (std::uint64_t eight; length - at >= 8 && (std::memcpy(&eight, s + at, 8), (eight & 0x8080808080808080u) == 0)) {
            at += 8;
            continue;
        }
        const unsigned char c = s[at];
        if (c < 0x80) {
            ++at;
            continue;
        }
        const size_t size = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (size == 0 || length - at < size)
            return at;
        for (size_t k = 1; k < size; ++k)
            if ((s[at + k] & 0xC0) != 0x80)
                return at;
        // The second byte's range rules out the longer forms of smaller
        // characters, the surrogates and whatever lies past U+10FFFF.
        const unsigned char second = s[at + 1];
        if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) || (c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90))
            return at;
        at += size;
    }
    return length;
}

void AppendUtf8(char32_t code, std::string& out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
        return;
    }
    if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    }
    out += static_cast<char>(0x80 | (code & 0x3F));
}
