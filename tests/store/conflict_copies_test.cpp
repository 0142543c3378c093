// The conflict copies a sync tool leaves beside the list files: found by each tool's naming,
// paired as one change left them, their entries the list lacks offered back beside their own
// links, and the copies moved among the safety copies; a mixed list brought back whole.

#include "store/conflict_copies.h"
#include "store/list_store.h"

#include "files/error.h"
#include "files/machine.h"
#include "held_elsewhere.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using Tree = std::map<std::string, std::string>;

// Sets the machine id the files code goes by for the life of one object and puts the replaced id
// back on destruction; copying is deleted so it is restored once only.
class AsMachine {
public:
    explicit AsMachine(std::string id) : former_(files::SetMachineId(std::move(id))) {}
    ~AsMachine() { files::SetMachineId(former_); }
    AsMachine(const AsMachine&) = delete;
    AsMachine& operator=(const AsMachine&) = delete;

private:
    std::string former_;
};

// A record entry: the marks of one names file and one links file written together, with a time
// that only orders it against the other entries.
PairMark Pair(const std::string& names, const std::string& links, std::int64_t time)
{
    return {MarkOf(names), MarkOf(links), time};
}

// The tree with the safety copy's folder named "Sicherungen/<Zeit>", and the one the conflict
// copies moved to "Sicherungen/<Zeit>_Konfliktkopien".
Tree Undated(const Tree& tree)
{
    // A folder named by its time to the second, with optional numeric suffixes around the
    // conflict-copies tag; group 2 is that tag, which $2 keeps, so either kind of folder gets one
    // fixed name.
    static const std::regex dated(
        "Sicherungen/[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}(_[0-9]+)?(_Konfliktkopien)?(_[0-9]+)?/");
    Tree undated;
    for (const auto& [path, bytes] : tree)
        undated[std::regex_replace(path, dated, "Sicherungen/<Zeit>$2/", std::regex_constants::format_first_only)] = bytes;
    return undated;
}

// The entries offered back as "name link" strings in found's order, so one comparison checks
// names, links and order.
std::vector<std::string> Entries(const ConflictCopies& found)
{
    std::vector<std::string> entries;
    for (const CopyEntry& entry : found.missing)
        entries.push_back(entry.name + " " + entry.link);
    return entries;
}

// The list every test begins with: two entries, the names and links files paired line by line,
// each line ended by CR LF.
const std::string Names = "Alpha\r\nBeta\r\n";
const std::string Links = "http://alpha/\r\nhttp://beta/\r\n";

// One tool's naming of the two conflict copies; both carry the same tag, as one change leaves
// them.
struct NamingCase {
    const char* label;
    std::string namesCopy;
    std::string linksCopy;
};

void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.label; }

class EachToolsCopies : public testing::TestWithParam<NamingCase> {};

TEST_P(EachToolsCopies, AreFoundAndTheirEntriesOfferedBackBesideTheirOwnLinks)
{
    // Set aside together by one tool, with one tag: the other machine's list, which added Gamma
    // and Delta (one name twice, once with the list's own link) and deleted Beta.
    const NamingCase& c = GetParam();
    TempFolder dir;
    dir.Write(NamesFile, Names);
    dir.Write(LinksFile, Links);
    const std::string copyNames = "Alpha\r\nGamma\r\nAlpha\r\nDelta\r\n";
    const std::string copyLinks = "http://alpha/\r\nhttp://gamma/\r\nhttp://alpha-2/\r\nhttp://delta/\r\n";
    dir.Write(c.namesCopy, copyNames);
    dir.Write(c.linksCopy, copyLinks);
    ListStore store(dir.path());

    const ConflictCopies found = FindConflictCopies(store);
    std::vector<std::string> copies{c.namesCopy, c.linksCopy};
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(found.copies, copies);
    EXPECT_EQ(found.folder, dir.path());
    EXPECT_TRUE(found.unpaired.empty());
    EXPECT_EQ(Entries(found),
              (std::vector<std::string>{"Gamma http://gamma/", "Alpha http://alpha-2/", "Delta http://delta/"}));

    // With entries added back: the missing ones go to the end of both files, the list as it was is
    // kept as kiv1.wtr and kiv2.wtr, and the copies move to the folder beside it.
    SettleConflictCopies(store, found, true);
    EXPECT_EQ(Undated(dir.Tree()),
              (Tree{{NamesFile, Names + "Gamma\r\nAlpha\r\nDelta\r\n"},
                    {LinksFile, Links + "http://gamma/\r\nhttp://alpha-2/\r\nhttp://delta/\r\n"},
                    {"Sicherungen/<Zeit>/kiv1.wtr", Names},
                    {"Sicherungen/<Zeit>/kiv2.wtr", Links},
                    {"Sicherungen/<Zeit>_Konfliktkopien/" + c.namesCopy, copyNames},
                    {"Sicherungen/<Zeit>_Konfliktkopien/" + c.linksCopy, copyLinks}}));
    EXPECT_TRUE(FindConflictCopies(store).Nothing());
}

// Every case gives both copies one tag; the last shows base and extension matched in capitals and
// a numbered copy's " (1)" accepted.
INSTANTIATE_TEST_SUITE_P(
    ConflictCopies, EachToolsCopies,
    testing::Values(
        NamingCase{"Syncthing", "dat1.sync-conflict-20260114-093012-ABCDEFG.kiv",
                   "dat2.sync-conflict-20260114-093012-ABCDEFG.kiv"},
        NamingCase{"Nextcloud", "dat1 (conflicted copy 2026-01-14 093012).kiv",
                   "dat2 (conflicted copy 2026-01-14 093012).kiv"},
        NamingCase{"NextcloudWithTheUser", "dat1 (conflicted copy Anna 2026-01-14 093012).kiv",
                   "dat2 (conflicted copy Anna 2026-01-14 093012).kiv"},
        NamingCase{"NextcloudFormerly", "dat1_conflict-20260114-093012.kiv", "dat2_conflict-20260114-093012.kiv"},
        NamingCase{"Dropbox", "dat1 (Laptop's conflicted copy 2026-01-14).kiv",
                   "dat2 (Laptop's conflicted copy 2026-01-14).kiv"},
        NamingCase{"DropboxNumberedInCapitals", "DAT1 (Laptop's conflicted copy 2026-01-14) (1).KIV",
                   "DAT2 (Laptop's conflicted copy 2026-01-14) (1).KIV"}),
    [](const testing::TestParamInfo<NamingCase>& info) { return info.param.label; });

TEST(ConflictCopyNames, AreTheToolsOnly)
{
    for (const char* name : {"dat1.sync-conflict-20260114-093012-ABCDEFG.kiv", "dat1.sync-conflict-20260114-093012-.kiv",
                             "dat1 (conflicted copy 2026-01-14 093012).kiv", "dat1_conflict-20260114-093012.kiv",
                             "dat1 (Laptop's conflicted copy 2026-01-14).kiv"})
        EXPECT_TRUE(IsConflictCopyOf(name, NamesFile)) << name;
    // Refused: the list file itself, a copy of the links file, a stamp missing or in another form,
    // the tag after the extension, a plain copy name, and a base that only begins with dat1 or has
    // text before it.
    for (const char* name : {"dat1.kiv", "dat2.sync-conflict-20260114-093012-ABCDEFG.kiv", "dat1.sync-conflict.kiv",
                             "dat1.sync-conflict-2026-01-14-ABCDEFG.kiv", "dat1 (Kopie).kiv", "dat1.kiv.sync-conflict",
                             "dat10 (conflicted copy 2026-01-14 093012).kiv", "xdat1 (conflicted copy).kiv", "kiv.tmp"})
        EXPECT_FALSE(IsConflictCopyOf(name, NamesFile)) << name;
}

TEST(ConflictCopies, ALoneCopyPairsWithTheListsOtherFileOnlyWhereARecordSaysSo)
{
    // Another machine renamed Beta (its names file alone changed) while this one renamed it too:
    // the tool kept this machine's names, the other's set aside.
    const std::string renamed = "Alpha\r\nBeta neu\r\n";
    for (const bool recorded : {false, true}) {
        TempFolder dir;
        dir.Write(NamesFile, Names);
        dir.Write(LinksFile, Links);
        const std::string copy = "dat1.sync-conflict-20260114-093012-ABCDEFG.kiv";
        dir.Write(copy, renamed);
        if (recorded)
            dir.Write(RecordFileOf("rechner-b"), EncodeRecord({Pair(Names, Links, 1), Pair(renamed, Links, 2)}));
        // The record is rechner-b's while this copy runs as rechner-a, so it belongs to the other
        // machine.
        AsMachine here("rechner-a");
        ListStore store(dir.path());
        const ConflictCopies found = FindConflictCopies(store);
        EXPECT_EQ(found.copies, std::vector<std::string>{copy});
        if (recorded) {
            EXPECT_TRUE(found.unpaired.empty());
            EXPECT_EQ(Entries(found), std::vector<std::string>{"Beta neu http://beta/"});
        } else {
            EXPECT_EQ(found.unpaired, std::vector<std::string>{copy});
            EXPECT_TRUE(found.missing.empty());
        }
    }
}

TEST(ConflictCopies, CopiesOfTwoTagsNoRecordTellsOfStayApart)
{
    TempFolder dir;
    dir.Write(NamesFile, Names);
    dir.Write(LinksFile, Links);
    dir.Write("dat1.sync-conflict-20260114-093012-ABCDEFG.kiv", "Gamma\r\n");
    dir.Write("dat2.sync-conflict-20260115-100000-HIJKLMN.kiv", "http://other/\r\n");
    ListStore store(dir.path());
    const ConflictCopies found = FindConflictCopies(store);
    // The copies carry different tags and no record pairs them, so each stays unpaired and nothing
    // is offered back.
    EXPECT_EQ(found.unpaired.size(), 2u);
    EXPECT_TRUE(found.missing.empty());
    // Told and moved aside all the same, the list as it was.
    SettleConflictCopies(store, found, true);
    EXPECT_EQ(dir.Read(NamesFile), Names);
    EXPECT_EQ(dir.Read(LinksFile), Links);
    EXPECT_TRUE(FindConflictCopies(store).Nothing());
}

// Both machines added an entry offline; the tool kept machine A's names file and machine B's
// links file, and set the others aside.
struct MixedList {
    TempFolder dir;
    const std::string namesA = Names + "Gamma\r\n";
    const std::string linksA = Links + "http://gamma/\r\n";
    const std::string namesB = Names + "Delta\r\n";
    const std::string linksB = Links + "http://delta/\r\n";
    // B's names, set aside with one tag, and A's links, with another.
    const std::string namesCopy = "dat1.sync-conflict-20260114-093012-BBBBBBB.kiv";
    const std::string linksCopy = "dat2.sync-conflict-20260114-093012-AAAAAAA.kiv";

    MixedList()
    {
        dir.Write(NamesFile, namesA);
        dir.Write(LinksFile, linksB);
        dir.Write(namesCopy, namesB);
        dir.Write(linksCopy, linksA);
        // Both records begin with the shared list at time 100; A then added Gamma at 200 and B
        // Delta at 300, so B's is the later change.
        dir.Write(RecordFileOf("rechner-a"), EncodeRecord({Pair(Names, Links, 100), Pair(namesA, linksA, 200)}));
        dir.Write(RecordFileOf("rechner-b"), EncodeRecord({Pair(Names, Links, 100), Pair(namesB, linksB, 300)}));
    }
};

TEST(ConflictCopies, AMixedListIsBroughtBackWholeFromTheLaterChangeWithTheOthersEntries)
{
    MixedList mixed;
    AsMachine here("rechner-a");
    ListStore store(mixed.dir.path());
    const ConflictCopies found = FindConflictCopies(store);
    // The folder holds A's names beside B's links, a pair neither record holds together.
    EXPECT_EQ(found.list, PairVerdict::Mixed);
    ASSERT_TRUE(found.restore);
    // The whole list to bring back is B's names, from its copy, with the list's own links file,
    // which already holds B's links.
    EXPECT_EQ(found.restore->names, mixed.namesCopy) << "machine B's, the later change";
    EXPECT_EQ(found.restore->links, LinksFile);
    // A's entry, missing from B's list, is offered back; Delta is not, as B's list holds it.
    EXPECT_EQ(Entries(found), std::vector<std::string>{"Gamma http://gamma/"});

    SettleConflictCopies(store, found, true);
    // B's list with Gamma added at the end of both files.
    EXPECT_EQ(mixed.dir.Read(NamesFile), mixed.namesB + "Gamma\r\n");
    EXPECT_EQ(mixed.dir.Read(LinksFile), mixed.linksB + "http://gamma/\r\n");
    EXPECT_EQ(store.FindLink({"Gamma", "http://gamma/"}), "http://gamma/");
    const Tree tree = Undated(mixed.dir.Tree());
    EXPECT_EQ(tree.at("Sicherungen/<Zeit>/kiv1.wtr"), mixed.namesA) << "the mixed list kept";
    EXPECT_EQ(tree.at("Sicherungen/<Zeit>/kiv2.wtr"), mixed.linksB);
    EXPECT_EQ(tree.at("Sicherungen/<Zeit>_Konfliktkopien/" + mixed.namesCopy), mixed.namesB);
    EXPECT_FALSE(mixed.dir.Exists(mixed.linksCopy));
    EXPECT_TRUE(FindConflictCopies(store).Nothing());
}

TEST(ConflictCopies, AMixedListWithoutAWholeOneLeftIsOnlyTold)
{
    MixedList mixed;
    // With no whole list left among the copies the pair is still judged mixed, but there is
    // nothing to restore from.
    fs::remove(mixed.dir / mixed.namesCopy);
    fs::remove(mixed.dir / mixed.linksCopy);
    ListStore store(mixed.dir.path());
    const ConflictCopies found = FindConflictCopies(store);
    EXPECT_EQ(found.list, PairVerdict::Mixed);
    EXPECT_FALSE(found.Nothing());
    EXPECT_FALSE(found.restore);
    const Tree before = mixed.dir.Tree();
    SettleConflictCopies(store, found, true);
    EXPECT_EQ(mixed.dir.Tree(), before);
}

TEST(ConflictCopies, ASettlingOfWhatIsNoLongerThereIsRefused)
{
    TempFolder dir;
    dir.Write(NamesFile, Names);
    dir.Write(LinksFile, Links);
    dir.Write("dat1_conflict-20260114-093012.kiv", "Gamma\r\n");
    dir.Write("dat2_conflict-20260114-093012.kiv", "http://gamma/\r\n");
    ListStore store(dir.path());
    const ConflictCopies found = FindConflictCopies(store);
    // A copy changed between the look and the settling, so what was found no longer holds; the
    // settling throws Refused and every file stays as it was.
    dir.Write("dat2_conflict-20260114-093012.kiv", "http://gamma-neu/\r\n");
    const Tree before = dir.Tree();
    EXPECT_THROW(SettleConflictCopies(store, found, true), Refused);
    EXPECT_EQ(dir.Tree(), before);
}

TEST(ConflictCopies, ALookAtAFolderWithoutCopiesNeverWaitsForTheList)
{
    // The window looks at every change of the folder: one that finds nothing must not wait for
    // another copy that holds the list for a change of its own.
    TempFolder dir;
    dir.Write(NamesFile, Names);
    dir.Write(LinksFile, Links);
    ListStore store(dir.path());
    // A short wait, so the busy case below fails quickly; SetLockWait gives back the former wait,
    // restored at the end.
    const auto wait = files::SetLockWait(std::chrono::milliseconds(50));
    test::HeldElsewhere other(dir.path(), true);
    // With no conflict copy in the folder the look returns at once, though another holder has the
    // list.
    EXPECT_TRUE(FindConflictCopies(store).Nothing());
    dir.Write("dat1_conflict-20260114-093012.kiv", "Gamma\r\n");
    // Once a copy is there the look needs the list, and gives FolderBusy after the wait runs out.
    EXPECT_THROW(FindConflictCopies(store), FolderBusy);
    files::SetLockWait(wait);
}

// A safety copies' folder that is a link leads to a folder that may hold anything: whether the
// entries are to be added back or not, the copies are not moved there, and nothing changes.
TEST(ConflictCopies, AreNeverMovedThroughALinkInPlaceOfTheSafetyCopiesFolder)
{
    for (const bool addBack : {true, false}) {
        TempFolder dir;
        dir.Write(NamesFile, Names);
        dir.Write(LinksFile, Links);
        dir.Write("dat1.sync-conflict-20260114-093012-ABCDEFG.kiv", Names + "Gamma\r\n");
        dir.Write("dat2.sync-conflict-20260114-093012-ABCDEFG.kiv", Links + "http://gamma/\r\n");
        dir.Put({{"elsewhere/kiv1.wtr", "meine Datei\r\n"}});
        // Sicherungen is a link to a folder that already holds a kiv1.wtr, a name a settling
        // writes.
        fs::create_symlink("elsewhere", dir / "Sicherungen");
        const Tree before = dir.Tree();
        ListStore store(dir.path());

        const ConflictCopies found = FindConflictCopies(store);
        ASSERT_EQ(Entries(found), std::vector<std::string>{"Gamma http://gamma/"});
        // Either way the settling throws NotSaved, and the tree, the linked folder's file
        // included, stays as it was.
        EXPECT_THROW(SettleConflictCopies(store, found, addBack), NotSaved) << "added back: " << addBack;
        EXPECT_EQ(dir.Tree(), before) << "added back: " << addBack;
    }
}

} // namespace
} // namespace hopolo
