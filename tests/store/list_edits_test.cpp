#include "store/list_store.h"

#include "failing_sys_calls.h"
#include "files/error.h"
#include "temp_folder.h"
#include "transit_time.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using State = std::map<std::string, std::string>;
using Edit = std::function<void(ListStore&)>;

struct EditCase {
    const char* label;
    State before;
    Edit edit;
    State after; // the whole folder afterwards
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.label; }

class ListEdits : public testing::TestWithParam<EditCase> {};

TEST_P(ListEdits, ChangeTheFilesAsExpected)
{
    // Pairs of unequal length among them as they stand for good.
    const test::SettledPairs settled;
    TempFolder dir;
    dir.Put(GetParam().before);
    ListStore store(dir.path());

    GetParam().edit(store);

    EXPECT_EQ(dir.Snapshot(), GetParam().after);
}

Edit Append(std::string name, std::string link)
{
    return [=](ListStore& s) { s.AppendEntry(name, link); };
}
Edit Rename(std::string from, std::string to)
{
    return [=](ListStore& s) { s.RenameEntry(from, to); };
}
Edit Delete(std::string name, std::string link, size_t occurrence = 0)
{
    return [=](ListStore& s) { s.DeleteEntry({name, link, occurrence}); };
}
// The pair lined up, as the user agreed, then the entry added.
Edit LineUpAndAppend(std::string name, std::string link)
{
    return [=](ListStore& s) {
        s.LineUp(s.PairNow());
        s.AppendEntry(name, link);
    };
}

const std::string DefaultNames = std::string(DefaultName) + "\r\n";
const std::string DefaultLinks = std::string(MakerLink) + "\r\n";
const State ThreeEntries{{"dat1.kiv", "a\r\nb\r\nc\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}};
const State EqualInBoth{{"dat1.kiv", "a\r\nb\r\na\r\n"}, {"dat2.kiv", "1\r\n2\r\n1\r\n"}};
const State ThreeEqualNames{{"dat1.kiv", "a\r\nb\r\na\r\nc\r\na\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n4\r\n5\r\n"}};

INSTANTIATE_TEST_SUITE_P(
    ListFiles, ListEdits,
    testing::Values(
        EditCase{"AppendToEmptyFiles", {{"dat1.kiv", ""}, {"dat2.kiv", ""}}, Append("n", "l"),
                 {{"dat1.kiv", "n\r\n"}, {"dat2.kiv", "l\r\n"}}},
        EditCase{"AppendCreatesMissingLinksFileBesideItsName", {{"dat1.kiv", "a\r\n"}}, LineUpAndAppend("n", "l"),
                 {{"dat1.kiv", "a\r\nn\r\n"}, {"dat2.kiv", "\r\nl\r\n"}}},
        EditCase{"AppendEndsAnUnendedLastLineFirst", {{"dat1.kiv", "a\r\nb"}, {"dat2.kiv", "1\r\n2"}},
                 Append("", "www.x.de"), {{"dat1.kiv", "a\r\nb\r\n\r\n"}, {"dat2.kiv", "1\r\n2\r\nwww.x.de\r\n"}}},
        EditCase{"AppendToCapitalisedFiles", {{"DAT1.KIV", "a\r\n"}, {"Dat2.Kiv", "1\r\n"}}, Append("n", "l"),
                 {{"DAT1.KIV", "a\r\nn\r\n"}, {"Dat2.Kiv", "1\r\nl\r\n"}}},
        EditCase{"RenameEveryEqualName", {{"dat1.kiv", "a\r\nb\r\na\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}},
                 Rename("a", "z"),
                 {{"dat1.kiv", "z\r\nb\r\nz\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}, {"kiv.tmp", "z\r\nb\r\nz\r\n"}}},
        EditCase{"RenameAbsentNameRewritesUnchanged", ThreeEntries, Rename("x", "z"),
                 {{"dat1.kiv", "a\r\nb\r\nc\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}, {"kiv.tmp", "a\r\nb\r\nc\r\n"}}},
        EditCase{"RenameToEmptyLeavesAnEmptyLine", ThreeEntries, Rename("b", ""),
                 {{"dat1.kiv", "a\r\n\r\nc\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}, {"kiv.tmp", "a\r\n\r\nc\r\n"}}},
        EditCase{"RenameIsExact", {{"dat1.kiv", "A\r\na \r\na\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}},
                 Rename("a", "b"),
                 {{"dat1.kiv", "A\r\na \r\nb\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}, {"kiv.tmp", "A\r\na \r\nb\r\n"}}},
        EditCase{"DeleteTheSecondOfThree", ThreeEntries, Delete("b", "2"),
                 {{"dat1.kiv", "a\r\nc\r\n"}, {"dat2.kiv", "1\r\n3\r\n"}, {"kiv.tmp", "1\r\n3\r\n"}}},
        EditCase{"DeleteTheOnlyEntry", {{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}}, Delete("a", "1"),
                 {{"dat1.kiv", ""}, {"dat2.kiv", ""}, {"kiv.tmp", ""}}},
        // Three equal names: only the chosen one goes, the others keep their own links.
        EditCase{"DeleteTheFirstOfThreeEqualNames", ThreeEqualNames, Delete("a", "1"),
                 {{"dat1.kiv", "b\r\na\r\nc\r\na\r\n"}, {"dat2.kiv", "2\r\n3\r\n4\r\n5\r\n"}, {"kiv.tmp", "2\r\n3\r\n4\r\n5\r\n"}}},
        EditCase{"DeleteTheMiddleOfThreeEqualNames", ThreeEqualNames, Delete("a", "3"),
                 {{"dat1.kiv", "a\r\nb\r\nc\r\na\r\n"}, {"dat2.kiv", "1\r\n2\r\n4\r\n5\r\n"}, {"kiv.tmp", "1\r\n2\r\n4\r\n5\r\n"}}},
        EditCase{"DeleteTheLastOfThreeEqualNames", ThreeEqualNames, Delete("a", "5"),
                 {{"dat1.kiv", "a\r\nb\r\na\r\nc\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n4\r\n"}, {"kiv.tmp", "1\r\n2\r\n3\r\n4\r\n"}}},
        // Entries equal in name and link are one entry to the user: the chosen one of them, or
        // the last when there are fewer now.
        EditCase{"DeleteTheSecondOfEqualInBoth", EqualInBoth, Delete("a", "1", 1),
                 {{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}, {"kiv.tmp", "1\r\n2\r\n"}}},
        EditCase{"DeleteOneOfFewerEqualInBothThanWhenChosen", EqualInBoth, Delete("a", "1", 2),
                 {{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}, {"kiv.tmp", "1\r\n2\r\n"}}},
        // An entry the list no longer holds: nothing is written.
        EditCase{"DeleteANameWhoseLinkChangedElsewhere", ThreeEqualNames, Delete("a", "9"), ThreeEqualNames},
        EditCase{"DeleteAbsentNameKeepsEverything", ThreeEntries, Delete("x", "1"), ThreeEntries},
        EditCase{"DeleteEmptyName", {{"dat1.kiv", "a\r\n\r\nc\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}}, Delete("", "2"),
                 {{"dat1.kiv", "a\r\nc\r\n"}, {"dat2.kiv", "1\r\n3\r\n"}, {"kiv.tmp", "1\r\n3\r\n"}}},
        // Files from elsewhere: read by the reading rule, written back with CR LF.
        EditCase{"DeleteFromFilesWithLoneCrAndLf", {{"dat1.kiv", "a\rb\nc\r\nd"}, {"dat2.kiv", "1\n\r2\r3"}},
                 Delete("b\nc", "2"), {{"dat1.kiv", "a\r\nd\r\n"}, {"dat2.kiv", "1\n\r\n3\r\n"}, {"kiv.tmp", "1\n\r\n3\r\n"}}},
        EditCase{"RenameEndsAnUnendedLastLine", {{"dat1.kiv", "a\r\nb"}, {"dat2.kiv", "1\r\n2"}}, Rename("a", "z"),
                 {{"dat1.kiv", "z\r\nb\r\n"}, {"dat2.kiv", "1\r\n2"}, {"kiv.tmp", "z\r\nb\r\n"}}},
        // Files out of step: whatever has no partner is kept, nothing is lost.
        EditCase{"DeleteWithFewerLinksThanNames", {{"dat1.kiv", "a\r\nb\r\nc\r\n"}, {"dat2.kiv", "1\r\n"}},
                 Delete("c", ""), {{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\r\n"}, {"kiv.tmp", "1\r\n"}}},
        EditCase{"DeletePastTheLinksEndFindsNoOtherLink", {{"dat1.kiv", "a\r\nb\r\nc\r\n"}, {"dat2.kiv", "1\r\n"}},
                 Delete("c", "1"), {{"dat1.kiv", "a\r\nb\r\nc\r\n"}, {"dat2.kiv", "1\r\n"}}},
        EditCase{"DeleteWithMoreLinksThanNames", {{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}},
                 Delete("a", "1"), {{"dat1.kiv", "b\r\n"}, {"dat2.kiv", "2\r\n3\r\n"}, {"kiv.tmp", "2\r\n3\r\n"}}},
        // A list reset or removed elsewhere: the edit works on the list a start would make.
        EditCase{"AppendToAListResetElsewhere", {}, Append("n", "l"),
                 {{"dat1.kiv", DefaultNames + "n\r\n"}, {"dat2.kiv", DefaultLinks + "l\r\n"}}},
        EditCase{"RenameOnAListResetElsewhere", {}, Rename("a", "z"),
                 {{"dat1.kiv", DefaultNames}, {"dat2.kiv", DefaultLinks}, {"kiv.tmp", DefaultNames}}},
        EditCase{"DeleteOnAListResetElsewhere", {}, Delete(DefaultName, MakerLink),
                 {{"dat1.kiv", ""}, {"dat2.kiv", ""}, {"kiv.tmp", ""}}},
        // Files out of step, lined up as the user agreed: the shorter is made even with empty
        // lines, so that the new name stands beside its new link; nothing is removed.
        EditCase{"AppendToMoreNamesThanLinks", {{"dat1.kiv", "a\r\nb\r\nc\r\n"}, {"dat2.kiv", "1\r\n"}},
                 LineUpAndAppend("n", "l"), {{"dat1.kiv", "a\r\nb\r\nc\r\nn\r\n"}, {"dat2.kiv", "1\r\n\r\n\r\nl\r\n"}}},
        EditCase{"AppendToMoreLinksThanNames", {{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}},
                 LineUpAndAppend("n", "l"), {{"dat1.kiv", "a\r\n\r\n\r\nn\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\nl\r\n"}}},
        EditCase{"AppendToUnendedFilesOutOfStep", {{"dat1.kiv", "a\r\nb"}, {"dat2.kiv", "1"}},
                 LineUpAndAppend("n", "l"), {{"dat1.kiv", "a\r\nb\r\nn\r\n"}, {"dat2.kiv", "1\r\n\r\nl\r\n"}}},
        EditCase{"AppendToLfNamesOutOfStep", {{"dat1.kiv", "a\nb\nc\n"}, {"dat2.kiv", "1\r\n"}},
                 LineUpAndAppend("n", "l"), {{"dat1.kiv", "a\r\nb\r\nc\r\nn\r\n"}, {"dat2.kiv", "1\r\n\r\n\r\nl\r\n"}}},
        // Names with CR LF beside links with LF only: the links are read by their own rule.
        EditCase{"AppendToCrLfNamesBesideLfLinks", {{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\n2\n"}},
                 Append("n", "l"), {{"dat1.kiv", "a\r\nb\r\nn\r\n"}, {"dat2.kiv", "1\r\n2\r\nl\r\n"}}}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.label; });

TEST(ListEditRules, LineEndsInsideATextAreRefused)
{
    TempFolder dir;
    dir.Put(ThreeEntries);
    ListStore store(dir.path());

    for (const Edit& edit : {Append("x\ry", "1"), Append("x", "1\r"), Append("x\r\n", "1"), Rename("a", "b\rc")})
        EXPECT_THROW(edit(store), Error);
    EXPECT_EQ(dir.Snapshot(), ThreeEntries);
}

// Every byte value a line can hold survives each edit unchanged: NUL, a lone LF and the bytes
// 0x80 to 0xFF included.
TEST(ListEditRules, EveryByteButCrSurvivesAppendRenameAndDelete)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != '\r')
            all += char(b);
    const std::string reversed(all.rbegin(), all.rend());

    TempFolder dir;
    ListStore store(dir.path());
    ASSERT_EQ(store.CheckListFiles(), ListStore::Check::Seeded);
    store.AppendEntry(all, reversed);
    store.AppendEntry(reversed, all);
    EXPECT_EQ(store.ReadNames().ToStrings(), (std::vector<std::string>{DefaultName, all, reversed}));
    EXPECT_EQ(store.FindLink({all, reversed}), reversed);

    store.RenameEntry(all, all + "!");
    store.DeleteEntry({DefaultName, MakerLink});
    EXPECT_EQ(dir.Read("dat1.kiv"), all + "!\r\n" + reversed + "\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), reversed + "\r\n" + all + "\r\n");
    EXPECT_EQ(store.FindLink({reversed, all}), all);
}

// Lines of several MiB go through every edit and the lookup like short ones.
TEST(ListEditRules, LinesOfSeveralMiB)
{
    std::string everyByteButCr;
    for (int b = 0; b < 256; ++b)
        if (b != '\r')
            everyByteButCr += char(b);
    std::string huge;
    while (huge.size() < 5 * 1024 * 1024)
        huge += everyByteButCr;
    const std::string other = huge.substr(1) + "!";

    TempFolder dir;
    dir.Put(ThreeEntries);
    ListStore store(dir.path());
    store.AppendEntry(huge, other);
    store.AppendEntry(other, huge);
    EXPECT_EQ(store.FindLink({huge, other}), other);
    EXPECT_EQ(store.FindLink({other, huge}), huge);

    store.RenameEntry(huge, "short");
    store.DeleteEntry({"b", "2"});
    EXPECT_EQ(dir.Read("dat1.kiv"), "a\r\nc\r\nshort\r\n" + other + "\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "1\r\n3\r\n" + other + "\r\n" + huge + "\r\n");
}

// Real faults of the disk and the folder: the edit fails and the list stays as it was.
TEST(ListEditFaults, RealFaultsLeaveTheListAsItWas)
{
    struct Fault {
        const char* label;
        std::function<void(const TempFolder&)> make;
        Edit edit;
        const char* named; // the file the message must name
    };
    const std::vector<Fault> faults{
        // (/dev/full, a disk that is always full, lies in a folder of its own: such a change is
        // refused before it writes.)
        {"append with the links file on a full disk elsewhere",
         [](const TempFolder& d) { fs::remove(d / "dat2.kiv"), fs::create_symlink("/dev/full", d / "dat2.kiv"); },
         Append("n", "l"), "dat2.kiv"},
        {"rename with a folder as temporary file", [](const TempFolder& d) { fs::create_directory(d / "kiv.tmp"); },
         Rename("a", "z"), "kiv.tmp"},
        {"delete with a folder as temporary file", [](const TempFolder& d) { fs::create_directory(d / "kiv.tmp"); },
         Delete("b", "2"), "kiv.tmp"},
        {"delete without links file", [](const TempFolder& d) { fs::remove(d / "dat2.kiv"); }, Delete("b", "2"), "dat2.kiv"},
        {"rename without names file", [](const TempFolder& d) { fs::remove(d / "dat1.kiv"); }, Rename("a", "z"), "dat1.kiv"},
        {"append without names file", [](const TempFolder& d) { fs::remove(d / "dat1.kiv"); }, Append("n", "l"), "dat1.kiv"},
    };
    // A links file gone for good, not one on its way.
    const test::SettledPairs settled;
    for (const Fault& fault : faults) {
        TempFolder dir;
        dir.Put(ThreeEntries);
        fault.make(dir);
        const State before = dir.Snapshot();
        ListStore store(dir.path());
        try {
            fault.edit(store);
            ADD_FAILURE() << fault.label << ": no error";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(fault.named), std::string::npos) << fault.label << ": " << error.what();
        }
        EXPECT_EQ(dir.Snapshot(), before) << fault.label;
    }
}

} // namespace
} // namespace hopolo
