#include "CaseName.h"
#include "Cp936.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <iconv.h>
#include <thread>
#include <vector>

namespace {

struct ConvertCase {
    const char* name;
    TextDirection direction;
    std::string input;
    std::string output;
    ConvertStop stop;
};

void PrintTo(const ConvertCase& c, std::ostream* out) { *out << c.name; }

class ConvertTextTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTextTest, StopsBeforeTheFirstCharacterItCannotConvert)
{
    const ConvertCase& c = GetParam();
    std::string out = "prefix:";
    const ConvertOutcome outcome = ConvertText(c.direction, c.input.data(), c.input.size(), out);
    EXPECT_EQ(out, "prefix:" + c.output);
    EXPECT_EQ(outcome.stop, c.stop);
    // Written into memory of the text's length, as a row is: the same
    // bytes, and none past them, and told cut where the text was.
    if (c.direction == TextDirection::ToCp936) {
        std::string room(c.input.size() + 1, '#');
        bool whole = c.stop != ConvertStop::Complete;
        room.resize(ConvertToCp936(c.input.data(), c.input.size(), room.data(), &whole) + 1);
        EXPECT_EQ(room, c.output + "#");
        EXPECT_EQ(whole, c.stop == ConvertStop::Complete);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertTextTest, testing::Values(
    ConvertCase{"ascii", TextDirection::ToUtf8, "select 1", "select 1", ConvertStop::Complete},
    ConvertCase{"chinese", TextDirection::ToUtf8, "受理表", U8(u8"受理表"), ConvertStop::Complete},
    ConvertCase{"euro", TextDirection::ToUtf8, "\x80", U8(u8"€"), ConvertStop::Complete},
    ConvertCase{"userDefinedArea", TextDirection::ToUtf8, "a\xAA\xA1z", "a", ConvertStop::Unconvertible},
    ConvertCase{"invalidTrail", TextDirection::ToUtf8, "a\x81\x20z", "a", ConvertStop::Invalid},
    ConvertCase{"cutLead", TextDirection::ToUtf8, "ab\xB1", "ab", ConvertStop::Incomplete},
    ConvertCase{"backToCp936", TextDirection::ToCp936, U8(u8"地址€"), "地址\x80", ConvertStop::Complete},
    ConvertCase{"notInCp936", TextDirection::ToCp936, U8(u8"名😀称"), "名", ConvertStop::Unconvertible},
    ConvertCase{"invalidUtf8", TextDirection::ToCp936, "ok\xC3\x28", "ok", ConvertStop::Invalid},
    ConvertCase{"cutUtf8", TextDirection::ToCp936, "ok\xE5\x90", "ok", ConvertStop::Incomplete},
    // Text the table holds, then what only the converter answers.
    ConvertCase{"cutAfterChinese", TextDirection::ToCp936, U8(u8"€名") + "\xE5", "\x80名", ConvertStop::Incomplete},
    ConvertCase{"overlongAfterChinese", TextDirection::ToCp936, U8(u8"名") + "\xC0\xAF", "名", ConvertStop::Invalid},
    ConvertCase{"strayTrailAfterChinese", TextDirection::ToCp936, U8(u8"名") + "\xBF" + U8(u8"称"), "名", ConvertStop::Invalid},
    ConvertCase{"longTextThenMissing", TextDirection::ToCp936, Repeat(U8(u8"水费"), 3000) + U8(u8"😀"), Repeat("水费", 3000), ConvertStop::Unconvertible},
    // The C library's converter drops the tag characters and reports
    // success; here they stop the conversion as any character CP936 lacks.
    ConvertCase{"tagInAName", TextDirection::ToCp936, U8(u8"a\U000E0030.qv"), "a", ConvertStop::Unconvertible},
    ConvertCase{"firstTag", TextDirection::ToCp936, U8(u8"名\U000E0000"), "名", ConvertStop::Unconvertible},
    ConvertCase{"lastTag", TextDirection::ToCp936, U8(u8"\U000E007F名"), "", ConvertStop::Unconvertible},
    ConvertCase{"tagFoundByFuzzing", TextDirection::ToCp936, "\xF3\xA0\x80\xB0\x40\x01", "", ConvertStop::Unconvertible},
    ConvertCase{"tagAfterAStop", TextDirection::ToCp936, U8(u8"a😀\U000E0030"), "a", ConvertStop::Unconvertible},
    ConvertCase{"leadBeforeATag", TextDirection::ToCp936, "a\xE5\xF3\xA0\x80\x80", "a", ConvertStop::Invalid},
    ConvertCase{"tagCutOff", TextDirection::ToCp936, "a\xF3\xA0\x80", "a", ConvertStop::Incomplete},
    ConvertCase{"tagWithABadEnd", TextDirection::ToCp936, "a\xF3\xA0\x80\x41", "a", ConvertStop::Invalid},
    // Their neighbours and the other characters that show nothing are
    // refused by the converter itself.
    ConvertCase{"pastTheTags", TextDirection::ToCp936, U8(u8"a\U000E0080"), "a", ConvertStop::Unconvertible},
    ConvertCase{"zeroWidthSpace", TextDirection::ToCp936, U8(u8"a\u200Bb"), "a", ConvertStop::Unconvertible},
    ConvertCase{"byteOrderMark", TextDirection::ToCp936, U8(u8"\uFEFFb"), "", ConvertStop::Unconvertible},
    ConvertCase{"softHyphen", TextDirection::ToCp936, U8(u8"a\u00ADb"), "a", ConvertStop::Unconvertible},
    ConvertCase{"variationSelector", TextDirection::ToCp936, U8(u8"水\uFE0F"), "水", ConvertStop::Unconvertible},
    ConvertCase{"variationSelectorSupplement", TextDirection::ToCp936, U8(u8"水\U000E0100"), "水", ConvertStop::Unconvertible}),
    CaseName());

TEST(ConvertTextTest, ResetsBetweenTextsAndHandlesLongTexts)
{
    // A failed text must leave nothing behind for the next one.
    std::string out;
    ConvertText(TextDirection::ToCp936, "\xE5\x90", 2, out);
    out.clear();
    const std::string name = U8(u8"名称");
    EXPECT_EQ(ConvertText(TextDirection::ToCp936, name.data(), name.size(), out).stop, ConvertStop::Complete);
    EXPECT_EQ(out, "名称");

    const std::string longText = Repeat("受", 5000);
    out.clear();
    EXPECT_EQ(ConvertText(TextDirection::ToUtf8, longText.data(), longText.size(), out).consumed, longText.size());
    EXPECT_EQ(out.size(), 15000u);
}

// The UTF-8 form of the character `c`.
std::string Utf8Of(char32_t c)
{
    std::string utf8;
    if (c < 0x80)
        return std::string(1, static_cast<char>(c));
    if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | c >> 6);
    } else if (c < 0x10000) {
        utf8 += static_cast<char>(0xE0 | c >> 12);
        utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | c >> 18);
        utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    }
    return utf8 + static_cast<char>(0x80 | (c & 0x3F));
}

// A conversion that reports itself complete gives a text that converts back
// to exactly the input: tried for every character in both directions.
TEST(ConvertTextTest, EveryCharacterConvertedComesBackAsItself)
{
    std::string utf8, cp936, back;
    int converted = 0;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        utf8 = Utf8Of(c);
        cp936.clear();
        back.clear();
        if (ConvertText(TextDirection::ToCp936, utf8.data(), utf8.size(), cp936).stop != ConvertStop::Complete) {
            EXPECT_EQ(cp936, "") << "U+" << std::hex << static_cast<unsigned>(c);
            continue;
        }
        ++converted;
        EXPECT_EQ(ConvertText(TextDirection::ToUtf8, cp936.data(), cp936.size(), back).stop, ConvertStop::Complete);
        EXPECT_EQ(back, utf8) << "U+" << std::hex << static_cast<unsigned>(c);
    }
    // ASCII, the euro sign and some twenty thousand characters of two bytes.
    EXPECT_GT(converted, 20000);

    for (unsigned code = 0x80; code <= 0xFFFF; ++code) {
        cp936.clear();
        if (code >= 0x100)
            cp936 += static_cast<char>(code >> 8);
        cp936 += static_cast<char>(code & 0xFF);
        utf8.clear();
        back.clear();
        if (ConvertText(TextDirection::ToUtf8, cp936.data(), cp936.size(), utf8).stop != ConvertStop::Complete)
            continue;
        EXPECT_EQ(ConvertText(TextDirection::ToCp936, utf8.data(), utf8.size(), back).stop, ConvertStop::Complete);
        EXPECT_EQ(back, cp936) << std::hex << code;
    }
}

// What the C library's converter itself makes of a text, from the encoding
// `source` to `target`: the bytes before its first refusal, the input bytes
// it took, and the refusal.
struct IconvAnswer {
    std::string out;
    size_t consumed = 0;
    int refusal = 0;
};

IconvAnswer AskIconv(const char* target, const char* source, const std::string& text)
{
    const iconv_t cd = iconv_open(target, source);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    IconvAnswer answer;
    answer.out.assign(4 * text.size() + 4, '\0');
    char* to = answer.out.data();
    size_t outLeft = answer.out.size();
    answer.refusal = iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<size_t>(-1) ? errno : 0;
    iconv_close(cd);
    answer.out.resize(answer.out.size() - outLeft);
    answer.consumed = text.size() - inLeft;
    return answer;
}

IconvAnswer AskIconv(TextDirection direction, const std::string& text)
{
    return direction == TextDirection::ToUtf8 ? AskIconv("UTF-8", "CP936", text) : AskIconv("CP936", "UTF-8", text);
}

// The texts among `texts` whose conversion differs from the converter's own
// answer in its bytes, the input taken or the kind of stop (a refusal of a
// sequence is either Invalid or Unconvertible, which the converter does not
// tell apart); at most the first five are described in `differences`.
int CountDifferencesFromIconv(TextDirection direction, const std::vector<std::string>& texts, std::string& differences)
{
    int count = 0;
    for (const std::string& text : texts) {
        std::string out;
        const ConvertOutcome outcome = ConvertText(direction, text.data(), text.size(), out);
        const IconvAnswer answer = AskIconv(direction, text);
        const bool sameStop = answer.refusal == 0 ? outcome.stop == ConvertStop::Complete
                            : answer.refusal == EINVAL ? outcome.stop == ConvertStop::Incomplete
                            : outcome.stop == ConvertStop::Invalid || outcome.stop == ConvertStop::Unconvertible;
        if (out != answer.out || outcome.consumed != answer.consumed || !sameStop) {
            // Long texts are told by their length and their end.
            auto shown = [](const std::string& bytes) {
                return bytes.size() <= 24 ? testing::PrintToString(bytes)
                                          : std::to_string(bytes.size()) + " bytes ending " + testing::PrintToString(bytes.substr(bytes.size() - 12));
            };
            if (++count <= 5)
                differences += shown(text) + ": " + shown(out) + " for " + shown(answer.out) + "\n";
        }
    }
    return count;
}

// Every character CP936 can begin (each single byte, each byte pair, and a
// lead byte at the end) converts toward UTF-8 to the very bytes the C
// library's converter gives, and stops where and as it does.
TEST(ConvertTextTest, TowardUtf8GivesTheConvertersOwnAnswerForEveryByteAndPair)
{
    std::vector<std::string> texts;
    for (int first = 0; first < 256; ++first) {
        texts.push_back(std::string("a") + static_cast<char>(first));
        if (first >= 0x80)
            for (int second = 0; second < 256; ++second)
                texts.push_back(std::string("a") + static_cast<char>(first) + static_cast<char>(second) + "z");
    }
    std::string differences;
    EXPECT_EQ(CountDifferencesFromIconv(TextDirection::ToUtf8, texts, differences), 0) << differences;
}

// Toward CP936 every character of two and three UTF-8 bytes (the surrogates'
// forms too) converts to the very bytes the C library's converter gives, and
// stops where and as it does: alone, between Chinese characters, and after a
// text longer than one round of the converter; so do the forms that are no
// UTF-8 (among them the middle dot written in three bytes) and the
// characters cut off, each after a text that converts.
TEST(ConvertTextTest, TowardCp936GivesTheConvertersOwnAnswerForEveryCharacter)
{
    const std::string name = U8(u8"名称");
    const std::string longText = Repeat(U8(u8"水费"), 1500);
    std::vector<std::string> texts;
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
        const std::string utf8 = Utf8Of(c);
        texts.push_back(utf8);
        texts.push_back(name + utf8 + name);
        if (c % 64 == 0)
            texts.push_back(longText + utf8 + "z");
    }
    for (const char* bytes : {"\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF", "\xE0\x82\xB7", "\xED\xA0\x80", "\xED\xBF\xBF",
                              "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFE", "\xFF", "\x80", "\xBF",
                              "\xC3", "\xE5\x90", "\xE5\x90\x41", "\xC3\xC3\xA9", "\xF0\x9F\x98", "\xF0\x9F\x98\x80"}) {
        texts.push_back(bytes);
        texts.push_back(name + bytes);
        texts.push_back(name + bytes + name);
        texts.push_back(longText + bytes);
    }
    std::string differences;
    EXPECT_EQ(CountDifferencesFromIconv(TextDirection::ToCp936, texts, differences), 0) << differences;
}

// A GBK file reads as code page 936 writes it, and where code page 936 has
// no character, as GB18030 writes it: each single byte and pair that CP936
// has gives the character ConvertText gives (0x80 the euro sign, which
// GB18030 lacks), and every character GB18030 writes, four-byte forms and
// all, the character the GB18030 converter reads; each as one long text.
TEST(ConvertGbkTest, ReadsWhatCodePage936OrGb18030Writes)
{
    std::string cp936, pair, one;
    for (unsigned code = 0x80; code <= 0xFFFF; ++code) {
        pair.clear();
        if (code >= 0x100)
            pair += static_cast<char>(code >> 8);
        pair += static_cast<char>(code & 0xFF);
        one.clear();
        if (ConvertText(TextDirection::ToUtf8, pair.data(), pair.size(), one).stop == ConvertStop::Complete)
            cp936 += pair;
    }
    std::string expected, read;
    ASSERT_EQ(ConvertText(TextDirection::ToUtf8, cp936.data(), cp936.size(), expected).stop, ConvertStop::Complete);
    ConvertOutcome outcome = ConvertGbkToUtf8(cp936.data(), cp936.size(), read);
    EXPECT_EQ(outcome.stop, ConvertStop::Complete);
    EXPECT_EQ(outcome.consumed, cp936.size());
    EXPECT_TRUE(read == expected) << "first difference at byte " << std::mismatch(read.begin(), read.end(), expected.begin(), expected.end()).first - read.begin();

    // The characters the GB18030 converter writes, each asked alone, as it
    // refuses a few.
    const iconv_t toGb18030 = iconv_open("GB18030", "UTF-8");
    std::string gb18030;
    int written = 0;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        std::string utf8 = Utf8Of(c);
        char form[8];
        char* in = utf8.data();
        size_t inLeft = utf8.size();
        char* to = form;
        size_t outLeft = sizeof form;
        if (iconv(toGb18030, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1)) {
            gb18030.append(form, sizeof form - outLeft);
            ++written;
        }
        iconv(toGb18030, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(toGb18030);
    EXPECT_GT(written, 1000000);
    const IconvAnswer readBack = AskIconv("UTF-8", "GB18030", gb18030);
    ASSERT_EQ(readBack.refusal, 0);
    read.clear();
    outcome = ConvertGbkToUtf8(gb18030.data(), gb18030.size(), read);
    EXPECT_EQ(outcome.stop, ConvertStop::Complete);
    EXPECT_EQ(outcome.consumed, gb18030.size());
    EXPECT_TRUE(read == readBack.out) << "first difference at byte " << std::mismatch(read.begin(), read.end(), readBack.out.begin(), readBack.out.end()).first - read.begin();
}

// Where a GBK file stops being GBK: what comes before is read, and the stop
// says whether a character is cut off at the end or is no character.
TEST(ConvertGbkTest, StopsBeforeWhatNeitherEncodingHolds)
{
    const struct {
        const char* name;
        std::string input;
        std::string output;
        ConvertStop stop;
    } cases[] = {
        {"eachEuroAndAFourByteForm", "a\x80\xA2\xE3\x81\x30\x81\x30\x95\x32\x82\x36z", U8(u8"a€€\u0080\U00020000z"), ConvertStop::Complete},
        {"userDefinedArea", "\xAA\xA1", U8(u8"\uE000"), ConvertStop::Complete},
        {"noLead", "a\xFF", "a", ConvertStop::Invalid},
        {"badTrail", "a\x81\x20z", "a", ConvertStop::Invalid},
        {"cutLead", "a\xB1", "a", ConvertStop::Incomplete},
        {"cutFourByteForm", "a\x81\x30\x81", "a", ConvertStop::Incomplete},
        {"badFourByteForm", "a\x81\x30\x20\x30", "a", ConvertStop::Invalid},
        {"pastUnicode", "a\xFE\x39\xFE\x39", "a", ConvertStop::Invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "prefix:";
        const ConvertOutcome outcome = ConvertGbkToUtf8(c.input.data(), c.input.size(), out);
        EXPECT_EQ(out, "prefix:" + c.output);
        EXPECT_EQ(outcome.stop, c.stop);
        EXPECT_EQ(outcome.consumed, c.stop == ConvertStop::Complete ? c.input.size() : 1u);
    }
}

// Rows are converted on worker threads while the user-interface thread
// converts its own texts: texts converted on two threads at once come out
// as they do one at a time. The texts are long, so that each keeps its
// converter over several rounds, and end where only the converter answers.
TEST(ConvertTextTest, TwoThreadsConvertAtOnce)
{
    struct ThreadCase {
        TextDirection direction;
        std::string converts;   // the text up to its end
        std::string end;        // where the conversion stops
        std::string output;
        ConvertStop stop;
    };
    const std::vector<ThreadCase> cases = {
        {TextDirection::ToCp936, Repeat(U8(u8"名称"), 3000), U8(u8"😀"), Repeat("名称", 3000), ConvertStop::Unconvertible},
        {TextDirection::ToCp936, Repeat(U8(u8"地址"), 2500), "\xE5\x90", Repeat("地址", 2500), ConvertStop::Incomplete},
        {TextDirection::ToCp936, Repeat(U8(u8"水"), 4000), U8(u8"\U000E0030"), Repeat("水", 4000), ConvertStop::Unconvertible},
        {TextDirection::ToUtf8, Repeat("受理表", 2000), "\xAA\xA1", Repeat(U8(u8"受理表"), 2000), ConvertStop::Unconvertible},
    };
    // Each thread counts the conversions that came out otherwise.
    auto convertAll = [&cases](size_t first, int& wrong) {
        std::string out;
        for (int round = 0; round < 200; ++round)
            for (size_t i = 0; i < cases.size(); ++i) {
                const ThreadCase& c = cases[(first + i) % cases.size()];
                const std::string input = c.converts + c.end;
                out.clear();
                const ConvertOutcome outcome = ConvertText(c.direction, input.data(), input.size(), out);
                if (out != c.output || outcome.stop != c.stop || outcome.consumed != c.converts.size())
                    ++wrong;
            }
    };
    int wrong[2] = {};
    std::thread one(convertAll, 0, std::ref(wrong[0]));
    std::thread two(convertAll, 1, std::ref(wrong[1]));
    one.join();
    two.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

TEST(IsUtf8, TakesWholeCharactersInTheirShortestFormsOnly)
{
    const struct { const char* name; std::string text; bool utf8; } cases[] = {
        {"empty", "", true},
        {"ascii", "ID,1\r\n", true},
        {"chineseAndBeyondCp936", U8(u8"王😀小明㐀"), true},
        {"highestOfEachLength", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},
        {"overlongTwo", "\xC0\xAF", false},
        {"overlongThree", "\xE0\x80\xAF", false},
        {"overlongFour", "\xF0\x8F\xBF\xBF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"beyondLastCharacter", "\xF4\x90\x80\x80", false},
        {"noSuchLead", "a\xF5\x80\x80\x80", false},
        {"strayTrail", U8(u8"名") + "\xBF", false},
        {"cutAtEnd", U8(u8"名") + "\xE5\x90", false},
        {"trailMissing", "\xE5\x90" "a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUtf8(c.text.data(), c.text.size()), c.utf8) << c.name;
}

} // namespace
