// A list that a sync tool keeps alike on two machines: the record each machine keeps of its
// changes, and the rule that no lookup hands out a link and no change writes while the two files
// come from two changes (one machine's: in transit; two machines': mixed).

#include "store/change_marks.h"
#include "store/list_store.h"
#include "store/pair_marks.h"

#include "files/error.h"
#include "files/machine.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Changes recorded as this machine's for as long as it lives, so that a test plays each machine
// in turn, also where the system has no machine id.
class AsMachine {
public:
    explicit AsMachine(std::string id) : former_(files::SetMachineId(std::move(id))) {}
    ~AsMachine() { files::SetMachineId(former_); }
    AsMachine(const AsMachine&) = delete;
    AsMachine& operator=(const AsMachine&) = delete;

private:
    std::string former_;
};

PairMark Pair(const std::string& names, const std::string& links, std::int64_t time = 1700000000)
{
    return {MarkOf(names), MarkOf(links), time};
}

void PutRecord(const TempFolder& dir, const std::string& machine, const std::vector<PairMark>& pairs)
{
    dir.Write(RecordFileOf(machine), EncodeRecord(pairs));
}

// A file as a sync tool brings it: written beside, then renamed over the one there.
void Arrive(const TempFolder& dir, const std::string& name, const std::string& bytes)
{
    dir.Write(name + ".ankunft", bytes);
    fs::rename(dir / (name + ".ankunft"), dir / name);
}

std::vector<PairMark> RecordIn(const TempFolder& dir, const std::string& machine)
{
    if (!dir.Exists(RecordFileOf(machine)))
        return {};
    return DecodeRecord(dir.Read(RecordFileOf(machine))).value_or(std::vector<PairMark>{{}});
}

// What an action did: "works", "in transit", "mixed", or the error it gave.
std::string Outcome(const std::function<void()>& action)
{
    try {
        action();
        return "works";
    } catch (const InTransit&) {
        return "in transit";
    } catch (const MixedPair&) {
        return "mixed";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The start both machines share, and one change of each made from it before they synced: each
// added an entry, so the names of one beside the links of the other are as many lines.
const std::string Names0 = "Alpha\r\nBeta\r\n";
const std::string Links0 = "http://alpha/\r\nhttp://beta/\r\n";
const std::string NamesA = Names0 + "Gamma\r\n";
const std::string LinksA = Links0 + "http://gamma/\r\n";
const std::string NamesB = Names0 + "Delta\r\n";
const std::string LinksB = Links0 + "http://delta/\r\n";
// A second change of machine A from its first: Alpha deleted, Epsilon added.
const std::string NamesA2 = "Beta\r\nGamma\r\nEpsilon\r\n";
const std::string LinksA2 = "http://beta/\r\nhttp://gamma/\r\nhttp://epsilon/\r\n";

struct PairCase {
    const char* label;
    std::string names;
    std::string links;
    std::string outcome; // of each lookup and change
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.label; }

class PairRule : public testing::TestWithParam<PairCase> {};

TEST_P(PairRule, HandsOutAndWritesOnlyAPairOfOneChange)
{
    const PairCase& c = GetParam();
    TempFolder dir;
    dir.Write(NamesFile, c.names);
    dir.Write(LinksFile, c.links);
    // Each machine's record as its changes left it: the pair each began on, then the one it left.
    PutRecord(dir, "rechner-a", {Pair(Names0, Links0), Pair(NamesA, LinksA), Pair(NamesA2, LinksA2)});
    PutRecord(dir, "rechner-b", {Pair(Names0, Links0), Pair(NamesB, LinksB)});
    const auto before = dir.Snapshot();
    AsMachine here("rechner-c");
    ListStore store(dir.path());

    std::string link;
    EXPECT_EQ(Outcome([&] { link = store.FindLink({"Beta", "http://beta/"}); }), c.outcome) << "lookup";
    if (c.outcome == "works") {
        EXPECT_EQ(link, "http://beta/");
    }
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"add", [&] { store.AppendEntry("Zeta", "http://zeta/"); }},
        {"rename", [&] { store.RenameEntry("Beta", "Eta"); }},
        {"delete", [&] { store.DeleteEntry({"Beta", "http://beta/"}); }},
    };
    for (const auto& [what, change] : changes) {
        const std::string outcome = Outcome(change);
        EXPECT_EQ(outcome, c.outcome) << what;
        if (outcome != "works") {
            EXPECT_EQ(dir.Snapshot(), before) << what << " changed the files it refused";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    MixedPairs, PairRule,
    testing::Values(
        PairCase{"WholePairOfOneMachine", NamesB, LinksB, "works"},
        PairCase{"LaterWholePairOfTheOther", NamesA2, LinksA2, "works"},
        PairCase{"NamesOfOneMachineBesideLinksOfTheOther", NamesA, LinksB, "mixed"},
        PairCase{"NamesOfTheOtherBesideLinksOfOne", NamesB, LinksA2, "mixed"},
        PairCase{"TwoChangesOfOneMachineOfEqualLength", NamesA2, LinksA, "in transit"},
        PairCase{"NamesOfALaterChangeBesideTheLinksItBeganOn", NamesB, Links0, "in transit"},
        // Files no record knows (written by an editor, or by the Windows program) are taken as
        // they are, as before there were records.
        PairCase{"FilesNoRecordKnows", "Alpha\r\nBeta\r\nTheta\r\n", "http://alpha/\r\nhttp://beta/\r\nhttp://theta/\r\n",
                 "works"},
        PairCase{"OneFileNoRecordKnows", NamesA, "http://alpha/\r\nhttp://beta/\r\nhttp://theta/\r\n", "works"}),
    [](const testing::TestParamInfo<PairCase>& info) { return info.param.label; });

TEST(PairRule, RecordsNeitherGoneNorDamagedRefuseAnything)
{
    // A record cut short while it was written, and one that is a link, are none.
    TempFolder dir;
    dir.Write(NamesFile, NamesA);
    dir.Write(LinksFile, LinksB);
    const std::string whole = EncodeRecord({Pair(NamesA, LinksA)});
    dir.Write(RecordFileOf("rechner-a"), whole.substr(0, whole.size() - 3));
    dir.Write("elsewhere", EncodeRecord({Pair(NamesB, LinksB)}));
    fs::create_symlink("elsewhere", dir / RecordFileOf("rechner-b"));
    AsMachine here("rechner-c");
    ListStore store(dir.path());
    EXPECT_EQ(store.FindLink({"Beta", "http://beta/"}), "http://beta/");
}

// Machines A and B share a folder; each makes its changes through a store of its own, as it
// would on its own disk, and the sync tool is played by hand.
TEST(ChangeRecords, EachChangeRecordsItsPairAndTheOtherMachineJudgesByThem)
{
    TempFolder dir;
    Arrive(dir, NamesFile, Names0);
    Arrive(dir, LinksFile, Links0);
    {
        AsMachine a("rechner-a");
        ListStore store(dir.path());
        store.AppendEntry("Gamma", "http://gamma/");
        const std::vector<PairMark> record = RecordIn(dir, "rechner-a");
        ASSERT_EQ(record.size(), 2u);
        EXPECT_TRUE(record[0].SameFiles(Pair(Names0, Links0))) << "the pair the change began on";
        EXPECT_TRUE(record[1].SameFiles(Pair(NamesA, LinksA))) << "the pair it left";
        store.RenameEntry("Alpha", "Omega");
        ASSERT_EQ(RecordIn(dir, "rechner-a").size(), 3u);
        EXPECT_TRUE(RecordIn(dir, "rechner-a").back().SameFiles(Pair(dir.Read(NamesFile), LinksA)));
    }
    {
        // B while the renamed names file has arrived and the links are as before: whole, as a
        // rename leaves the links as they were.
        AsMachine b("rechner-b");
        ListStore store(dir.path());
        EXPECT_EQ(store.FindLink({"Gamma", "http://gamma/"}), "http://gamma/");
        // The names of A's add arrived, its links not yet.
        Arrive(dir, NamesFile, NamesA);
        Arrive(dir, LinksFile, Links0);
        EXPECT_THROW(store.FindLink({"Beta", "http://beta/"}), InTransit);
        EXPECT_THROW(store.AppendEntry("Delta", "http://delta/"), InTransit);
        EXPECT_EQ(dir.Read(NamesFile), NamesA);
        // Both of B's own change before the two synced, then A's names beside B's links.
        Arrive(dir, NamesFile, Names0);
        store.AppendEntry("Delta", "http://delta/");
        EXPECT_EQ(dir.Read(LinksFile), LinksB);
        Arrive(dir, NamesFile, NamesA);
        EXPECT_THROW(store.FindLink({"Beta", "http://beta/"}), MixedPair);
        EXPECT_THROW(store.DeleteEntry({"Beta", "http://beta/"}), MixedPair);
        EXPECT_EQ(dir.Read(NamesFile), NamesA);
        EXPECT_EQ(dir.Read(LinksFile), LinksB);
    }
    {
        // Back on A with the whole pair of B's: whole, and A's change of it recorded.
        AsMachine a("rechner-a");
        Arrive(dir, NamesFile, NamesB);
        ListStore store(dir.path());
        EXPECT_EQ(store.FindLink({"Delta", "http://delta/"}), "http://delta/");
        store.DeleteEntry({"Delta", "http://delta/"});
        EXPECT_TRUE(RecordIn(dir, "rechner-a").back().SameFiles(Pair(Names0, Links0)));
    }
}

TEST(ChangeRecords, BothFilesGetOneModificationTime)
{
    // A sync tool that keeps the newer of two versions of each file keeps both from one change,
    // a rename's links file too.
    TempFolder dir;
    dir.Write(NamesFile, Names0);
    dir.Write(LinksFile, Links0);
    struct timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / LinksFile).c_str(), old, 0), 0);
    ListStore store(dir.path());
    store.RenameEntry("Alpha", "Omega");
    EXPECT_EQ(fs::last_write_time(dir / NamesFile), fs::last_write_time(dir / LinksFile));
    EXPECT_EQ(dir.Read(LinksFile), Links0);
}

TEST(ChangeRecords, KeepTheLastChangesOnly)
{
    std::vector<PairMark> pairs;
    for (int i = 0; i < int(PairsKept) + 10; ++i)
        AddChange(pairs, pairs.empty() ? std::nullopt : std::optional(pairs.back()),
                  Pair("n" + std::to_string(i), "l" + std::to_string(i), i));
    ASSERT_EQ(pairs.size(), PairsKept);
    EXPECT_EQ(pairs.back().time, int(PairsKept) + 9);
    EXPECT_EQ(DecodeRecord(EncodeRecord(pairs))->size(), PairsKept);
}

TEST(ChangeRecords, AnAppendMarksTheFileAsAWholeReadDoes)
{
    // The mark an append extends is the mark of the whole file, however the bytes arrived.
    const std::string bytes = "Alpha\r\nBeta\r\nGamma mit Umlauten \xE4\xF6\xFC\r\n";
    for (size_t split = 0; split <= bytes.size(); ++split) {
        ContentMarker marker;
        marker.Add(bytes.substr(0, split));
        marker.Add(bytes.substr(split));
        ASSERT_EQ(marker.Mark(), MarkOf(bytes)) << split;
    }
    EXPECT_NE(MarkOf(bytes), MarkOf(bytes + '\0'));
    EXPECT_NE(RecordFileOf("rechner-a"), RecordFileOf("rechner-b"));
    EXPECT_EQ(RecordFileOf("rechner-a").find("rechner"), std::string::npos);
}

} // namespace
} // namespace hopolo
