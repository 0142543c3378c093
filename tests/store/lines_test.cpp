#include "store/lines.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <string_view>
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
    EXPECT_EQ(Lines(GetParam().bytes).ToStrings(), GetParam().lines);
}

// However the bytes are cut into blocks (a CR at the end of one and its LF at the start of
// the next included), the lines are the same, split as they come or read whole.
TEST_P(ReadingRule, SplitsBytesArrivingInBlocksAlike)
{
    const std::string& bytes = GetParam().bytes;
    for (size_t blockSize = 1; blockSize <= bytes.size() + 1; ++blockSize) {
        LineSplitter splitter(LineEndOf(bytes));
        Strings lines;
        auto keep = [&](std::string_view line) {
            lines.emplace_back(line);
            return true;
        };
        for (size_t at = 0; at < bytes.size(); at += blockSize)
            splitter.Add(std::string_view(bytes).substr(at, blockSize), keep);
        splitter.Finish(keep);
        EXPECT_EQ(lines, GetParam().lines) << "blocks of " << blockSize;

        // Read whole, with the size known and with a source that holds more than it said.
        for (size_t expected : {bytes.size(), size_t(0)}) {
            std::string_view rest = bytes;
            const Lines read = Lines::Read(expected, blockSize, [&](char* into, size_t room) {
                const size_t n = rest.copy(into, room);
                rest.remove_prefix(n);
                return n;
            });
            EXPECT_EQ(read.ToStrings(), GetParam().lines) << "parts of " << blockSize << ", " << expected << " expected";
            EXPECT_EQ(read.bytes(), bytes);
        }
    }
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
        // The LF after a CR LF belongs to the next line, down to a last line that is a lone LF.
        ReadingCase{"CrLfThenALoneLf", "a\r\n\nb\r\n\n", {"a", "\nb", "\n"}},
        ReadingCase{"EmptyLinesCount", "\r\n\r\nx\r\n", {"", "", "x"}},
        ReadingCase{"OnlyALineEnd", "\r\n", {""}},
        // Bytes without any CR were made on Linux: LF ends their lines.
        ReadingCase{"WithoutCrLfEndsALine", "a\n\nb\xE4\n", {"a", "", "b\xE4"}},
        ReadingCase{"WithoutCrLastLineWithoutEndCounts", "a\nb", {"a", "b"}},
        ReadingCase{"OnlyAnLf", "\n", {""}},
        ReadingCase{"NulAndHighBytesStay", "a\0b\xB4\xFF\r\n\x81\r\n"s, {"a\0b\xB4\xFF"s, "\x81"}}),
    [](const testing::TestParamInfo<ReadingCase>& info) { return info.param.label; });

TEST(LineWriting, EveryLineEndsWithCrLfAndReadsBackTheSame)
{
    const Strings lines{"", "Name mit Leerzeichen ", "a\nb", "\xE4\xF6\xFC\xDF", "x\0y"s};
    const std::string bytes = JoinLines(lines);
    EXPECT_EQ(bytes, "\r\nName mit Leerzeichen \r\na\nb\r\n\xE4\xF6\xFC\xDF\r\nx\0y\r\n"s);
    EXPECT_EQ(Lines(bytes).ToStrings(), lines);
    EXPECT_EQ(JoinLines({}), "");
}

TEST(LineSplitting, StopsAtTheLineThatSaysSo)
{
    LineSplitter splitter;
    Strings seen;
    auto untilB = [&](std::string_view line) {
        seen.emplace_back(line);
        return line != "b";
    };
    EXPECT_TRUE(splitter.Add("a\r\nb", untilB));
    EXPECT_FALSE(splitter.Add("\r\nc\r\n", untilB));
    EXPECT_EQ(seen, (Strings{"a", "b"}));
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
