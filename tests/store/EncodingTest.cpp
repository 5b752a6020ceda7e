/*
 * Checks ConvertEncoding in both directions between CP936 and UTF-8. Each case gives an input, a
 * direction, the expected text and the reason the conversion stopped. The test runs every case
 * through the overload that reports an outcome and through the one that does not, and both must
 * give the same text. A missing input goes in as a null pointer and must come back as the empty
 * text with a Complete stop.
 */
#include "CaseName.h"
#include "Encoding.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct EncodingCase {
    const char* name;
    // Which way the text is converted: ToUtf8 reads the input as CP936, ToCp936 reads it as UTF-8.
    TextDirection direction;
    std::optional<std::string> input;  // nullopt: a NULL value
    std::string output;
    // Why conversion ended; on any stop but Complete, output holds only the text before the stop.
    ConvertStop stop;
};

// Lets gtest name a failing case by its name instead of dumping the structure's bytes.
void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

class ConvertEncodingTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(ConvertEncodingTest, GivesTheWholeTextOrWhatComesBeforeTheFirstStop)
{
    const EncodingCase& c = GetParam();
    ConvertOutcome outcome;
    // A nullopt input is handed over as a null pointer, not as an empty string.
    const std::string result = ConvertEncoding(c.input ? c.input->c_str() : nullptr, c.direction, &outcome);
    EXPECT_EQ(result, c.output);
    EXPECT_EQ(outcome.stop, c.stop);
    // The overload without an outcome must give the same text, so it cannot drop or add anything
    // on a stop.
    EXPECT_EQ(ConvertEncoding(c.input ? c.input->c_str() : nullptr, c.direction), c.output);
}

constexpr TextDirection kUtf8 = TextDirection::ToUtf8;
constexpr TextDirection kCp936 = TextDirection::ToCp936;

// Byte counts for the long cases: 名 is 3 bytes in UTF-8, so 682 of them make 2046 bytes, and "a"
// or "ab" bring value2047 to 2047 bytes and value2048 to 2048. In lackedByCp936 the emoji has no
// CP936 form, so only 张 before it comes back.
INSTANTIATE_TEST_SUITE_P(Texts, ConvertEncodingTest, testing::Values(
    EncodingCase{"nullValue", kCp936, std::nullopt, "", ConvertStop::Complete},
    EncodingCase{"nullStatement", kUtf8, std::nullopt, "", ConvertStop::Complete},
    EncodingCase{"ascii", kUtf8, "select max(id) from t", "select max(id) from t", ConvertStop::Complete},
    EncodingCase{"chinese", kUtf8, "名称='张三'", U8(u8"名称='张三'"), ConvertStop::Complete},
    EncodingCase{"chineseBack", kCp936, U8(u8"北京市海淀区"), "北京市海淀区", ConvertStop::Complete},
    EncodingCase{"euro", kUtf8, "\x80" "5", U8(u8"€5"), ConvertStop::Complete},
    EncodingCase{"euroBack", kCp936, U8(u8"€5"), "\x80" "5", ConvertStop::Complete},
    EncodingCase{"lackedByCp936", kCp936, U8(u8"张😀三"), "张", ConvertStop::Unconvertible},
    EncodingCase{"userDefinedArea", kUtf8, "张\xAA\xA1三", U8(u8"张"), ConvertStop::Unconvertible},
    EncodingCase{"invalidUtf8", kCp936, "ab\xFF" "cd", "ab", ConvertStop::Invalid},
    EncodingCase{"invalidCp936", kUtf8, "ab\x81\x20" "cd", "ab", ConvertStop::Invalid},
    EncodingCase{"cutUtf8", kCp936, U8(u8"张") + "\xE4\xB8", "张", ConvertStop::Incomplete},
    EncodingCase{"cutCp936", kUtf8, "张\xD5", U8(u8"张"), ConvertStop::Incomplete},
    // Values that fill the 2048-byte area exactly, pass it by one, and pass
    // it by far (files written by other tools): all come back whole.
    EncodingCase{"value2047", kCp936, Repeat(U8(u8"名"), 682) + "a", Repeat("名", 682) + "a", ConvertStop::Complete},
    EncodingCase{"value2048", kCp936, Repeat(U8(u8"名"), 682) + "ab", Repeat("名", 682) + "ab", ConvertStop::Complete},
    EncodingCase{"valueFarPastTheArea", kCp936, Repeat(U8(u8"地址€"), 8000), Repeat("地址\x80", 8000), ConvertStop::Complete},
    EncodingCase{"lackedFarPastTheArea", kCp936, Repeat(U8(u8"名"), 3000) + U8(u8"😀") + "z", Repeat("名", 3000), ConvertStop::Unconvertible},
    // A path or text whose UTF-8 form passes 2047 bytes is not cut either.
    EncodingCase{"growsPastTheArea", kUtf8, Repeat("路径", 600), Repeat(U8(u8"路径"), 600), ConvertStop::Complete}),
    CaseName());

} // namespace
