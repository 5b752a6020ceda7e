/*
 * Tests CString's trimming, byte lengths, character-aware search and replace, concatenation and
 * comparison, and the writing and reading of numbers regardless of the process locale. The trim
 * cases run as one parameterized suite, each named by its own name field through PrintTo and
 * CaseName. The CommaLocale fixture changes the global locale of the whole process before its test
 * and sets it back to "C" afterwards, so the number checks prove that formatting and parsing
 * ignore that locale.
 */
#include "CString.h"
#include "CaseName.h"

#include <clocale>
#include <gtest/gtest.h>

namespace {

// One input and what each trim alone leaves of it.
struct TrimCase {
    const char* name;
    std::string input;
    std::string left;   // after TrimLeft
    std::string right;  // after TrimRight
};

void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.name; }

class TrimTest : public testing::TestWithParam<TrimCase> {};

// Each trim works on its own copy, so TrimRight never sees what TrimLeft removed.
TEST_P(TrimTest, WalksCp936Characters)
{
    const TrimCase& c = GetParam();
    CString left(c.input);
    left.TrimLeft();
    EXPECT_EQ(left.Str(), c.left);
    CString right(c.input);
    right.TrimRight();
    EXPECT_EQ(right.Str(), c.right);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrimTest, testing::Values(
    TrimCase{"empty", "", "", ""},
    TrimCase{"onlyWhiteSpace", " \t\n\v\f\r", "", ""},
    TrimCase{"chineseBetweenBlanks", "  张三  ", "张三  ", "  张三"},
    // The full-width space is a character, not white space.
    TrimCase{"fullWidthSpace", "\xA1\xA1", "\xA1\xA1", "\xA1\xA1"},
    TrimCase{"fullWidthSpaceBetweenBlanks", " \xA1\xA1 ", "\xA1\xA1 ", " \xA1\xA1"},
    // 0x20 as the trail byte of a double-byte character is not a blank.
    TrimCase{"blankAsTrailByte", "\x81\x20", "\x81\x20", "\x81\x20"},
    TrimCase{"blankAsTrailByteAfterText", "a\x81\x20", "a\x81\x20", "a\x81\x20"},
    // A lead byte right before the end is stepped alone.
    TrimCase{"leadByteAtTheEnd", " \x81", "\x81", " \x81"},
    TrimCase{"leadByteAtTheEndAfterText", "a \x81", "a \x81", "a \x81"},
    // Other control bytes and NBSP-like bytes are kept.
    TrimCase{"otherControlBytes", "\x1f" "a" "\x1f", "\x1f" "a" "\x1f", "\x1f" "a" "\x1f"}),
    CaseName());

TEST(CStringTest, LengthsCountBytes)
{
    EXPECT_EQ(CString("").GetLength(), 0);
    EXPECT_TRUE(CString("").IsEmpty());
    EXPECT_EQ(CString("abc").GetLength(), 3);
    // Three CP936 characters of two bytes each give 6.
    EXPECT_EQ(CString("受理表").GetLength(), 6);
    EXPECT_EQ(CString("\xA1\xA1").GetLength(), 2);
}

TEST(CStringTest, ReplaceMatchesWholeCharactersOnly)
{
    CString quotes("O'Brien's");
    // Replace returns how many matches it replaced: two quotes doubled, then the two pairs undone,
    // gives the first text back.
    EXPECT_EQ(quotes.Replace("'", "''"), 2);
    EXPECT_EQ(quotes.Str(), "O''Brien''s");
    EXPECT_EQ(quotes.Replace("''", "'"), 2);
    EXPECT_EQ(quotes.Str(), "O'Brien's");

    // "\x81\x5c" is one character whose trail byte looks like a backslash.
    CString trail("\x81\x5c\x5c");
    // Both calls step over the two-byte character, so the only match is the lone backslash at
    // index 2.
    EXPECT_EQ(trail.Find("\x5c"), 2);
    EXPECT_EQ(trail.Replace("\x5c", "/"), 1);
    EXPECT_EQ(trail.Str(), "\x81\x5c/");
}

TEST(CStringTest, ConcatenatesAndCompares)
{
    CString path("a.qv");
    EXPECT_EQ((path + ".bak").Str(), "a.qv.bak");
    EXPECT_EQ(("x" + path).Str(), "xa.qv");
    path += "受理";
    EXPECT_TRUE(path == "a.qv受理");
    EXPECT_FALSE(path == "a.qv");
    EXPECT_TRUE(CString("a") < CString("b"));
    // Compare is checked for exactly -1, not just any negative value.
    EXPECT_EQ(CString("abc").Compare("abd"), -1);
}

class CommaLocale : public testing::Test {
protected:
    void SetUp() override
    {
        // The test stops here unless the locale exists and really prints 2.5 as "2,5".
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "the comma-decimal locale de_DE.UTF-8 must be installed (scripts/deps.sh makes it)";
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
        ASSERT_STREQ(buffer, "2,5") << "the test locale must use a decimal comma";
    }
    // Restores the "C" locale so that later tests in the process do not run under the comma.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(CommaLocale, NumbersAreWrittenAndReadInTheCLocale)
{
    const struct { double value; const char* fixed; const char* significant; } writes[] = {
        {3.0, "3.000000", "3"},
        {-0.5, "-0.500000", "-0.5"},
        {1234567.25, "1234567.250000", "1234567.25"},
    };
    for (const auto& w : writes) {
        CString fixed, significant;
        fixed.Format("%f", w.value);
        significant.Format("%.15g", w.value);
        EXPECT_EQ(fixed.Str(), w.fixed);
        EXPECT_EQ(significant.Str(), w.significant);
    }

    // A comma ends the number, so "2,5" reads as 2.0; leading blanks are skipped, trailing text is
    // ignored, and text with no number reads as 0.
    const struct { const char* text; double value; } reads[] = {
        {"2.5", 2.5}, {"3.0", 3.0}, {"  7.25abc", 7.25}, {"2,5", 2.0}, {"abc", 0.0}, {"", 0.0}, {"1e3", 1000.0},
    };
    for (const auto& r : reads)
        EXPECT_DOUBLE_EQ(AtofC(r.text), r.value) << r.text;

    // Values past the int range, up to the largest long long, read whole.
    EXPECT_EQ(AtollC("9223372036854775807"), 9223372036854775807LL);
    EXPECT_EQ(AtollC("2147483648"), 2147483648LL);
    EXPECT_EQ(AtollC(""), 0);
}

} // namespace
