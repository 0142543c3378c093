#include "store/lines.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace hopolo {
namespace {

using Strings = std::vector<std::string>;
using namespace std::string_literals;

struct ReadingCase {
    const char* label;
    std::string bytes;
    Strings lines;
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.label; }

class ReadingRule : public testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingRule, SplitsBytesIntoLines)
{
    EXPECT_EQ(SplitLines(GetParam().bytes), GetParam().lines);
    EXPECT_EQ(Lines(GetParam().bytes).ToStrings(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadingRule,
    testing::Values(
        ReadingCase{"EmptyFileHoldsNoEntries", "", {}},
        ReadingCase{"CrLfEndsALine", "a\r\nb\r\n", {"a", "b"}},
        ReadingCase{"LastLineWithoutEndCounts", "a\r\nb", {"a", "b"}},
        ReadingCase{"LoneCrEndsALine", "a\rb\r", {"a", "b"}},
        ReadingCase{"LoneLfIsACharacter", "a\nb\r\nc\n", {"a\nb", "c\n"}},
        ReadingCase{"CrCrLfIsTwoLines", "a\r\r\nb", {"a", "", "b"}},
        ReadingCase{"EmptyLinesCount", "\r\n\r\nx\r\n", {"", "", "x"}},
        ReadingCase{"OnlyALineEnd", "\r\n", {""}},
        ReadingCase{"NulAndHighBytesStay", "a\0b\xB4\xFF\r\n\x81\r\n"s, {"a\0b\xB4\xFF"s, "\x81"}}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return info.param.label; });

TEST(LineWriting, EveryLineEndsWithCrLfAndReadsBackTheSame)
{
    const Strings lines{"", "Name mit Leerzeichen ", "a\nb", "\xE4\xF6\xFC\xDF", "x\0y"s};
    const std::string bytes = JoinLines(lines);
    EXPECT_EQ(bytes, "\r\nName mit Leerzeichen \r\na\nb\r\n\xE4\xF6\xFC\xDF\r\nx\0y\r\n"s);
    EXPECT_EQ(SplitLines(bytes), lines);
    EXPECT_EQ(JoinLines({}), "");
}

TEST(LineWriting, KnowsWhetherTheLastLineIsEnded)
{
    EXPECT_TRUE(EndsWithLineEnd(""));
    EXPECT_TRUE(EndsWithLineEnd("a\r\n"));
    EXPECT_TRUE(EndsWithLineEnd("a\r"));
    EXPECT_FALSE(EndsWithLineEnd("a"));
    EXPECT_FALSE(EndsWithLineEnd("a\n"));
}

} // namespace
} // namespace hopolo
