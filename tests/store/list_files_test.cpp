#include "store/list_store.h"

#include "failing_sys_calls.h"
#include "files/error.h"
#include "temp_folder.h"
#include "transit_time.h"

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using State = std::map<std::string, std::string>;

const std::string DefaultNames = "Morvane.Pc\xB4s Software\r\n";
const std::string DefaultLinks = std::string(MakerLink) + "\r\n";

struct SeedCase {
    const char* label;
    State before;
    std::optional<ListStore::Check> result; // none: the check fails
    State after;
    std::string reason = {}; // what a failure gives after the folder
};

void PrintTo(const SeedCase& c, std::ostream* os) { *os << c.label; }

class StartUpCheck : public testing::TestWithParam<SeedCase> {};

TEST_P(StartUpCheck, SeedsOnlyWhenTheNamesFileCannotBeOpened)
{
    TempFolder dir;
    dir.Put(GetParam().before);
    ListStore store(dir.path());

    if (GetParam().result) {
        EXPECT_EQ(store.CheckListFiles(), *GetParam().result);
    } else {
        try {
            store.CheckListFiles();
            ADD_FAILURE() << "the check passed";
        } catch (const FolderBusy&) {
            ADD_FAILURE() << "the folder was held";
        } catch (const Error& failure) {
            EXPECT_EQ(failure.what(), "Ordner " + dir.path().string() + ": " + GetParam().reason);
        }
    }
    EXPECT_EQ(dir.Snapshot(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    ListFiles, StartUpCheck,
    testing::Values(
        SeedCase{"FirstStart", {}, ListStore::Check::Seeded,
                 {{"dat1.kiv", DefaultNames}, {"dat2.kiv", DefaultLinks}}},
        SeedCase{"ListPresent", {{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "x\r\n"}}, ListStore::Check::Present,
                 {{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "x\r\n"}}},
        SeedCase{"EmptyNamesFileIsAList", {{"dat1.kiv", ""}}, ListStore::Check::Present,
                 {{"dat1.kiv", ""}}},
        SeedCase{"CopiedFromWindowsInCapitals", {{"DAT1.KIV", "a\r\n"}}, ListStore::Check::Present,
                 {{"DAT1.KIV", "a\r\n"}}},
        SeedCase{"OrphanLinksAreOverwritten", {{"dat2.kiv", "old\r\n"}}, ListStore::Check::Seeded,
                 {{"dat1.kiv", DefaultNames}, {"dat2.kiv", DefaultLinks}}},
        SeedCase{"NamesFileIsAFolder", {{"dat1.kiv", "<folder>"}}, std::nullopt,
                 {{"dat1.kiv", "<folder>"}}, "Datei kann nicht gelesen werden: dat1.kiv (Ist ein Ordner)"},
        SeedCase{"LinksFileIsAFolder", {{"dat2.kiv", "<folder>"}}, std::nullopt,
                 {{"dat2.kiv", "<folder>"}}, "Datei kann nicht ersetzt werden: dat2.kiv (Ist ein Ordner)"}),
    [](const testing::TestParamInfo<SeedCase>& info) { return info.param.label; });

// A names file that is there but cannot be opened is never taken for a missing one and
// written over.
TEST(StartUpCheckFaults, NeverOverwritesAListThatCannotBeOpened)
{
    TempFolder dir;
    dir.Write("dat1.kiv", "a\r\n");
    dir.Write("dat2.kiv", "1\r\n");
    test::FailingSysCalls sys;
    sys.FailCall(1); // opening the names file
    try {
        ListStore(dir.path(), sys).CheckListFiles();
        ADD_FAILURE() << "the check passed";
    } catch (const Error& failure) {
        EXPECT_EQ(failure.what(), "Ordner " + dir.path().string()
                                      + ": Datei kann nicht gelesen werden: dat1.kiv");
    }
    EXPECT_EQ(dir.Snapshot(), (State{{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}}));
}

TEST(ReadingNames, GivesEveryLineInFileOrder)
{
    TempFolder dir;
    dir.Write("dat1.kiv", "b\r\n\r\na\r\nb\r\nlast without end");
    EXPECT_EQ(ListStore(dir.path()).ReadNames().ToStrings(),
              (std::vector<std::string>{"b", "", "a", "b", "last without end"}));
}

struct LookupCase {
    const char* label;
    std::string names;
    std::string links;
    EntryRef asked;
    std::string linkBefore; // CurrentLink from an earlier lookup; empty for none
    std::string link;
    int namePos;
    int linkPos;
    bool found;     // the list still holds the entry, name and link
    bool linkFound; // the links file has a line for it
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.label; }

class LinkLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(LinkLookup, FindsTheLinkOnTheEntrysLine)
{
    const LookupCase& c = GetParam();
    // Pairs of unequal length among them as they stand for good: the lines both hold are looked up.
    const test::SettledPairs settled;
    TempFolder dir;
    ListStore store(dir.path());
    if (!c.linkBefore.empty()) {
        dir.Write("dat1.kiv", "earlier\r\n");
        dir.Write("dat2.kiv", c.linkBefore + "\r\n");
        ASSERT_EQ(store.FindLink({"earlier", c.linkBefore}), c.linkBefore);
    }
    dir.Write("dat1.kiv", c.names);
    dir.Write("dat2.kiv", c.links);

    EXPECT_EQ(store.FindLink(c.asked), c.link);
    EXPECT_EQ(store.CurrentLink(), c.link);
    EXPECT_EQ(store.NamePos(), c.namePos);
    EXPECT_EQ(store.LinkPos(), c.linkPos);
    EXPECT_EQ(store.EntryFound(), c.found);
    EXPECT_EQ(store.LinkFound(), c.linkFound);
}

const std::string ThreeEqual = "b\r\na\r\nb\r\nb\r\n";
const std::string FourLinks = "1\r\n2\r\n3\r\n4\r\n";

INSTANTIATE_TEST_SUITE_P(
    ListFiles, LinkLookup,
    testing::Values(
        LookupCase{"Middle", "a\r\nb\r\nc\r\n", "1\r\n2\r\n3\r\n", {"b", "2"}, "", "2", 2, 2, true, true},
        // Each of equal names is its own entry, found by its link.
        LookupCase{"FirstOfThreeEqualNames", ThreeEqual, FourLinks, {"b", "1"}, "", "1", 1, 1, true, true},
        LookupCase{"MiddleOfThreeEqualNames", ThreeEqual, FourLinks, {"b", "3"}, "", "3", 3, 3, true, true},
        LookupCase{"LastOfThreeEqualNames", ThreeEqual, FourLinks, {"b", "4"}, "", "4", 4, 4, true, true},
        // Chosen from a list that has changed since: the entry wherever it is now, or none.
        LookupCase{"EqualNamesInAnotherOrder", "b\r\nb\r\n", "2\r\n1\r\n", {"b", "1"}, "", "1", 2, 2, true, true},
        LookupCase{"LinkChangedElsewhere", ThreeEqual, FourLinks, {"b", "5"}, "earlier", "", 0, 0, false, false},
        LookupCase{"SecondOfTwoEqualInBoth", "b\r\nb\r\nb\r\n", "1\r\n2\r\n1\r\n", {"b", "1", 1}, "", "1", 3, 3, true, true},
        LookupCase{"FewerEqualInBothNowGiveTheLast", "b\r\nb\r\n", "1\r\n1\r\n", {"b", "1", 4}, "", "1", 2, 2, true, true},
        LookupCase{"CaseMatters", "B\r\nb\r\n", "2\r\n2\r\n", {"b", "2"}, "", "2", 2, 2, true, true},
        LookupCase{"NoTrimming", "b \r\nb\r\n", "1\r\n2\r\n", {"b", "2"}, "", "2", 2, 2, true, true},
        LookupCase{"LinkNotTrimmed", "b\r\nb\r\n", "2 \r\n2\r\n", {"b", "2"}, "", "2", 2, 2, true, true},
        LookupCase{"EmptyName", "a\r\n\r\nc\r\n", "1\r\n2\r\n3\r\n", {"", "2"}, "", "2", 2, 2, true, true},
        LookupCase{"AbsentNameGivesNoLink", "a\r\nb\r\n", "1\r\n2\r\n3\r\n", {"z", "3"}, "earlier", "", 0, 0, false, false},
        LookupCase{"LastNameWithoutLineEnd", "a\r\nb", "1\r\n2", {"b", "2"}, "", "2", 2, 2, true, true},
        LookupCase{"EmptyNamesFileGivesNoLink", "", "1\r\n", {"a", "1"}, "earlier", "", 0, 0, false, false},
        // A name whose line has no link: never the link found before, nor another entry's.
        LookupCase{"PastTheLinksEndGivesNoLink", "a\r\nb\r\nc\r\n", "1\r\n", {"c", ""}, "earlier", "", 3, 1, true, false},
        LookupCase{"PastTheLinksEndHoldsNoOtherLink", "a\r\nb\r\nc\r\n", "1\r\n", {"c", "1"}, "earlier", "", 0, 0, false, false},
        LookupCase{"EmptyLinksFileGivesNoLink", "a\r\n", "", {"a", ""}, "earlier", "", 1, 0, true, false},
        LookupCase{"EmptyLinkLine", "a\r\nb\r\n", "1\r\n\r\n", {"b", ""}, "earlier", "", 2, 2, true, true},
        LookupCase{"LoneCrEndsAName", "a\rb\r\n", "1\r\n2\r\n", {"b", "2"}, "", "2", 2, 2, true, true},
        LookupCase{"LoneLfIsPartOfNameAndLink", "a\nb\r\nc\r\n", "1\n2\r\n3\r\n", {"a\nb", "1\n2"}, "", "1\n2", 1, 1, true, true},
        LookupCase{"LongerLinksFile", "a\r\n", "1\r\n2\r\n", {"a", "1"}, "", "1", 1, 1, true, true},
        LookupCase{"LastLinkWithoutLineEnd", "a\r\nb\r\n", "1\r\n2", {"b", "2"}, "", "2", 2, 2, true, true}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.label; });

// Lists longer than one read: whichever way the block boundary cuts the wanted line or its
// line end (every offset of a 14-byte line is tried), the lookup finds the line's link.
TEST(LinkLookup, FindsLinesThatCrossABlockBoundary)
{
    const size_t lineBytes = 14; // "name-0000001\r\n"
    for (size_t shift = 0; shift < lineBytes; ++shift) {
        std::string names = std::string(shift, 'x') + "\r\n";
        std::string links = std::string(shift, 'y') + "\r\n";
        const size_t count = 2 * files::ReadBlockSize / lineBytes + 2;
        char line[32];
        for (size_t i = 2; i <= count; ++i) {
            std::snprintf(line, sizeof line, "name-%07zu\r\n", i);
            names += line;
            std::snprintf(line, sizeof line, "link-%07zu\r\n", i);
            links += line;
        }
        TempFolder dir;
        dir.Write("dat1.kiv", names);
        dir.Write("dat2.kiv", links);
        ListStore store(dir.path());

        // The line the boundary falls in or just after, and the last line.
        const size_t crossing = (files::ReadBlockSize - shift - 2) / lineBytes + 2;
        for (size_t wanted : {crossing, crossing + 1, count}) {
            char name[32];
            std::snprintf(name, sizeof name, "name-%07zu", wanted);
            std::snprintf(line, sizeof line, "link-%07zu", wanted);
            EXPECT_EQ(store.FindLink({name, line}), line) << "shift " << shift;
            EXPECT_EQ(store.NamePos(), int(wanted)) << "shift " << shift;
            EXPECT_EQ(store.LinkPos(), int(wanted)) << "shift " << shift;
        }
    }
}

TEST(LinkLookupErrors, MissingLinksFileIsNamed)
{
    const test::SettledPairs settled;
    TempFolder dir;
    dir.Write("dat1.kiv", "a\r\n");
    ListStore store(dir.path());
    try {
        store.FindLink({"a", "1"});
        FAIL() << "a missing links file went unnoticed";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Datei nicht gefunden: dat2.kiv");
    }
}

// A list reset or removed elsewhere holds no names: the lookup finds nothing and fails on
// nothing, whether the links file went too or not.
TEST(LinkLookup, ListGoneFindsNothing)
{
    for (const State& before : {State{}, State{{"dat2.kiv", "1\r\n"}}}) {
        TempFolder dir;
        dir.Write("dat1.kiv", "a\r\n");
        dir.Write("dat2.kiv", "earlier\r\n");
        ListStore store(dir.path());
        ASSERT_EQ(store.FindLink({"a", "earlier"}), "earlier");
        fs::remove(dir / "dat1.kiv");
        fs::remove(dir / "dat2.kiv");
        dir.Put(before);

        EXPECT_EQ(store.FindLink({"a", "1"}), "");
        EXPECT_FALSE(store.EntryFound());
        EXPECT_EQ(store.NamePos(), 0);
        EXPECT_EQ(dir.Snapshot(), before);
    }
}

// While the program runs, only a list that is gone altogether is made anew: a names file
// missing beside its links file may be in the middle of being replaced, and its links stay.
TEST(SeedingWhileRunning, OnlyAListGoneAltogether)
{
    const State seeded{{"dat1.kiv", DefaultNames}, {"dat2.kiv", DefaultLinks}};
    const std::vector<std::pair<State, State>> cases{
        {{}, seeded},
        {{{"dat2.kiv", "1\r\n"}}, {{"dat2.kiv", "1\r\n"}}},
        {{{"dat1.kiv", ""}}, {{"dat1.kiv", ""}}},
        {{{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}}, {{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}}},
    };
    for (const auto& [before, after] : cases) {
        TempFolder dir;
        dir.Put(before);
        ListStore(dir.path()).SeedIfGone();
        EXPECT_EQ(dir.Snapshot(), after) << (before.empty() ? "nothing" : before.begin()->first);
    }
}

struct StampCase {
    const char* label;
    void (*change)(const TempFolder& dir);
    bool unchanged; // the stamp taken before vouches for the names file after
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.label; }

class NamesStamps : public testing::TestWithParam<StampCase> {};

// The window skips reading a names file whose stamp is the one of the names it shows: every
// change of the file, whichever way it is made, must show in the stamp.
TEST_P(NamesStamps, TellEveryChangeOfTheNamesFile)
{
    TempFolder dir;
    dir.Put({{"dat1.kiv", "Alpha\r\n"}, {"dat2.kiv", "1\r\n"}});
    // Past the tick of the clock the files were stamped in.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ListStore store(dir.path());
    const files::Stamp before = store.NamesStamp();
    ASSERT_TRUE(before.settled);

    GetParam().change(dir);
    EXPECT_EQ(files::Unchanged(before, store.NamesStamp()), GetParam().unchanged);
}

INSTANTIATE_TEST_SUITE_P(
    ListFiles, NamesStamps,
    testing::Values(
        StampCase{"Untouched", [](const TempFolder&) {}, true},
        StampCase{"Read", [](const TempFolder& dir) { ListStore(dir.path()).ReadNames(); }, true},
        StampCase{"OnlyTheLinksChanged", [](const TempFolder& dir) { dir.Write("dat2.kiv", "2\r\n"); }, true},
        StampCase{"WrittenInPlaceSameSize", [](const TempFolder& dir) { dir.Write("dat1.kiv", "Omega\r\n"); }, false},
        StampCase{"ReplacedByRename",
                  [](const TempFolder& dir) {
                      dir.Write("new", "Alpha\r\n");
                      fs::rename(dir / "new", dir / "dat1.kiv");
                  },
                  false},
        StampCase{"Removed", [](const TempFolder& dir) { fs::remove(dir / "dat1.kiv"); }, false},
        StampCase{"ChangedByTheStore",
                  [](const TempFolder& dir) { ListStore(dir.path()).RenameEntry("Alpha", "Omega"); }, false}),
    [](const testing::TestParamInfo<StampCase>& info) { return info.param.label; });

// A file changed in the tick of the stamp may change again in that tick without a trace in the
// stamp: such a stamp vouches for nothing. (A time ahead of the clock stands for that tick.)
TEST(NamesStamps, FromTheTickOfTheLastChangeVouchForNothing)
{
    TempFolder dir;
    dir.Write("dat1.kiv", "Alpha\r\n");
    fs::last_write_time(dir / "dat1.kiv", fs::file_time_type::clock::now() + std::chrono::hours(1));
    ListStore store(dir.path());
    const files::Stamp stamp = store.NamesStamp();
    EXPECT_FALSE(stamp.settled);
    EXPECT_FALSE(files::Unchanged(stamp, store.NamesStamp()));
}

// A names file that is a link (into a synced folder, say) changes where the link leads.
TEST(NamesPlaces, FollowTheLinkIntoItsFolder)
{
    TempFolder dir;
    ListStore store(dir.path());
    EXPECT_EQ(store.NamesPlaces().files, std::vector<fs::path>{});
    EXPECT_EQ(store.NamesPlaces().folders, std::vector<fs::path>{dir.path()});

    dir.Put({{"DAT1.KIV", "a\r\n"}});
    EXPECT_EQ(store.NamesPlaces().files, std::vector<fs::path>{dir / "DAT1.KIV"});
    EXPECT_EQ(store.NamesPlaces().folders, std::vector<fs::path>{dir.path()});

    fs::remove(dir / "DAT1.KIV");
    dir.Put({{"dat1.kiv", "-> sync/step"}, {"sync/step", "-> ../synced/names"}, {"synced/names", "a\r\n"}});
    const ListStore::Places places = store.NamesPlaces();
    ASSERT_EQ(places.files.size(), size_t(1));
    EXPECT_TRUE(fs::equivalent(places.files[0], dir / "synced/names"));
    ASSERT_EQ(places.folders.size(), size_t(3));
    EXPECT_EQ(places.folders[0], dir.path());
    EXPECT_TRUE(fs::equivalent(places.folders[1], dir / "sync"));
    EXPECT_TRUE(fs::equivalent(places.folders[2], dir / "synced"));
}

TEST(FactoryReset, DeletesBothFilesAndTheNextStartSeedsAgain)
{
    TempFolder dir;
    dir.Write("DAT1.KIV", "a\r\n");
    dir.Write("dat2.kiv", "1\r\n");
    dir.Write("kiv.tmp", "1\r\n");
    ListStore store(dir.path());

    store.ResetList();
    EXPECT_EQ(test::Undated(dir.Tree()),
              (State{{"kiv.tmp", "1\r\n"}, {"Sicherungen/<Zeit>/kiv1.wtr", "a\r\n"}, {"Sicherungen/<Zeit>/kiv2.wtr", "1\r\n"}}));

    EXPECT_EQ(store.CheckListFiles(), ListStore::Check::Seeded);
    EXPECT_EQ(store.ReadNames().ToStrings(), std::vector<std::string>{DefaultName});
}

TEST(FactoryReset, DeletesNothingWhenEitherFileIsMissing)
{
    for (const char* missing : {"dat1.kiv", "dat2.kiv"}) {
        TempFolder dir;
        dir.Write("dat1.kiv", "a\r\n");
        dir.Write("dat2.kiv", "1\r\n");
        fs::remove(dir / missing);
        const State before = dir.Snapshot();

        try {
            ListStore(dir.path()).ResetList();
            ADD_FAILURE() << "reset went ahead without " << missing;
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), std::string("Datei nicht gefunden: ") + missing);
        }
        EXPECT_EQ(dir.Snapshot(), before) << missing;
    }
}

} // namespace
} // namespace hopolo
