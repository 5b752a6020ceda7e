#include "CaseName.h"
#include "Cp936.h"
#include "TestText.h"

#include <gtest/gtest.h>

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
    ConvertCase{"cutUtf8", TextDirection::ToCp936, "ok\xE5\x90", "ok", ConvertStop::Incomplete}),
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

} // namespace
