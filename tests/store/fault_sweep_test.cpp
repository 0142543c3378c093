// Every change of the list, with each of its system calls failing in turn, and with the process
// stopping or the machine losing power at each of them; and the start-up recovery after such a
// stop, failing and stopping at each of its own calls. Whatever happens, once a start-up
// recovery has completed, the list is exactly as it was before the change or as it is after
// it, and nothing of ours is left.

#include "store/list_exchange.h"
#include "store/list_store.h"

#include "failing_sys_calls.h"
#include "left_over_change.h"
#include "power_loss.h"
#include "list_model.h"
#include "files/error.h"
#include "files/journal.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::With;
using Tree = std::map<std::string, std::string>; // path below the folder: bytes, or "-> target"
// A change of the list, made through store, whose folder's calls go through sys; a change of
// files elsewhere (an export, say) makes its folder there with sys too.
using Change = std::function<void(ListStore& store, files::SysCalls& sys)>;

// All but the temporary file, which renames and deletes leave holding whatever they wrote last,
// and a cleared journal, which holds nothing; the safety copies' folders undated.
Tree ListAndCopies(Tree tree)
{
    tree.erase(TempFile);
    if (tree.count(test::OwnJournal()) && test::IsClearedJournal(test::OwnJournal(), tree.at(test::OwnJournal())))
        tree.erase(test::OwnJournal());
    return test::Undated(tree);
}

// As ListAndCopies, without the safety copies (see CopiesAmiss).
Tree ListPart(const Tree& tree)
{
    Tree part = ListAndCopies(tree);
    std::erase_if(part, [](const auto& entry) { return entry.first.starts_with("Sicherungen/"); });
    return part;
}

// The bytes a list file of tree holds, its link followed; "<missing>" for none.
std::string ListFile(const Tree& tree, const std::string& name)
{
    const auto file = tree.find(name);
    if (file == tree.end())
        return "<missing>";
    // A link leads from the folder it stands in.
    if (file->second.starts_with("-> "))
        return ListFile(tree, (fs::path(name).parent_path() / file->second.substr(3)).lexically_normal().string());
    return file->second;
}

// Empty when every safety copy in tree is whole and holds the list of start byte for byte, and
// there are count of them (any number when count is negative); else what is amiss. A change that
// fails takes its copy away, but one the process stopping left stays: it holds the list as it
// was, and is only one copy more.
std::string CopiesAmiss(const Tree& tree, const Tree& start, int count)
{
    const Tree whole{{NamesExportFile, ListFile(start, NamesFile)}, {LinksExportFile, ListFile(start, LinksFile)}};
    std::map<std::string, std::string> held; // each copy's folder: the names in it
    std::string amiss;
    for (const auto& [path, bytes] : tree) {
        if (!path.starts_with("Sicherungen/"))
            continue;
        const size_t slash = path.rfind('/');
        const std::string name = path.substr(slash + 1);
        if (test::Undated({{path, bytes}}).begin()->first != "Sicherungen/<Zeit>/" + name)
            amiss += "\n  not a safety copy's: " + path;
        else if (!whole.count(name) || whole.at(name) != bytes)
            amiss += "\n  " + path + ": " + test::Shown(bytes);
        held[path.substr(0, slash)] += name + " ";
    }
    for (const auto& [folder, names] : held)
        if (names != "kiv1.wtr kiv2.wtr ")
            amiss += "\n  " + folder + " holds " + names;
    if (count >= 0 && held.size() != size_t(count))
        amiss += "\n  " + std::to_string(held.size()) + " safety copies, not " + std::to_string(count);
    return amiss.empty() ? amiss : "the safety copies are amiss:" + amiss;
}

// The call that was made to fail, and the file it was about: "close of .dat1.kiv.neu-7-2".
std::string Call(const test::FailingSysCalls& sys)
{
    return sys.failed() + " of " + fs::path(sys.failedOn()).filename().string();
}

// Runs change; gives whether it failed.
bool Fails(ListStore& store, files::SysCalls& sys, const Change& change)
{
    try {
        change(store, sys);
        return false;
    } catch (const Error&) {
        return true;
    }
}

// What the program's start does first: the list's recovery, then that of an export cut short.
// The exports of the sweep write into the list's own folder.
void RecoverAtStart(ListStore& store, files::SysCalls& sys)
{
    store.RecoverListFiles();
    RecoverExport(ExportFolder(store.folder().dir(), sys));
}

struct CountSetAside : files::JournalObserver {
    void JournalSetAside(const fs::path&) noexcept override { ++count; }
    int count = 0;
};

void Recover(const TempFolder& dir)
{
    ListStore store(dir.path());
    RecoverAtStart(store, files::RealSysCalls());
}

struct SweepCase {
    const char* label;
    Tree start;
    Change change;
    bool keepsACopy = false; // a safety copy of the list first
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.label; }

class FaultSweep : public testing::TestWithParam<SweepCase> {
protected:
    // A folder as the case starts, its list driven through sys.
    struct Run {
        TempFolder dir;
        test::PowerLossSysCalls sys;
        ListStore store{dir.path(), sys};
    };
    std::unique_ptr<Run> Start() const
    {
        auto run = std::make_unique<Run>();
        run->dir.Put(GetParam().start);
        run->sys.TakeStock(run->dir.path());
        return run;
    }
};

TEST_P(FaultSweep, LeavesTheListBeforeOrAfterTheChange)
{
    const SweepCase& c = GetParam();
    const Tree before = ListPart(c.start);
    Tree after;
    {
        auto run = Start();
        c.change(run->store, run->sys);
        after = ListPart(run->dir.Tree());
        EXPECT_EQ(CopiesAmiss(run->dir.Tree(), c.start, c.keepsACopy), "") << "after success";
    }
    // Empty when now is the list before or after the change, else what it is.
    auto neither = [&](const Tree& now) {
        if (now == before || now == after)
            return std::string();
        std::string shown = "the folder holds";
        for (const auto& [name, bytes] : now)
            shown += "\n  " + name + ": " + test::Shown(bytes);
        return shown;
    };

    // Each call failing: the change fails and is undone, or (a failure in tidying up after it)
    // is complete.
    int failed = 0;
    for (int n = 1;; ++n) {
        auto run = Start();
        run->sys.FailCall(n);
        const bool raised = Fails(run->store, run->sys, c.change);
        if (run->sys.failed().empty())
            break;
        ++failed;
        const std::string step = "call " + std::to_string(n) + " (" + Call(run->sys) + ") failing";
        // A failed write, sync, rename, cut or close is a failed change, never carried on;
        // unless the change was done by then and it is the clearing of its journal that failed,
        // which then goes instead. Nor is the close that lets go of a folder's hold: the folder
        // was only opened to carry the lock, which goes with the descriptor whatever close says.
        // (A failed open may only mean a file to seed, a failed link a copy to make instead, a
        // failed unlink clutter left behind.)
        const std::set<std::string> fatal{"write", "fsync", "rename", "ftruncate", "close"};
        const Tree now = ListPart(run->dir.Tree());
        const std::string on = fs::path(run->sys.failedOn()).filename().string();
        const bool clearingTheJournal = (on == test::OwnJournal() || on == ExportJournalFile) && now == after;
        EXPECT_TRUE(raised || !fatal.count(run->sys.failed()) || clearingTheJournal
                    || run->sys.failedReleasingAHold())
            << step << ": the change went on as if the call had not failed";
        for (const char* file : {NamesFile, LinksFile})
            EXPECT_EQ(now.count(file) ? now.at(file) : "<missing>",
                      (raised ? before : after).count(file) ? (raised ? before : after).at(file) : "<missing>")
                << step << ", " << file << (raised ? " after the error" : " after success");
        EXPECT_EQ(CopiesAmiss(run->dir.Tree(), c.start, !raised && c.keepsACopy), "") << step;
        Recover(run->dir);
        EXPECT_EQ(ListPart(run->dir.Tree()), raised ? before : after) << step << ", then recovered";
        EXPECT_EQ(CopiesAmiss(run->dir.Tree(), c.start, !raised && c.keepsACopy), "") << step << ", then recovered";
    }

    // The process stopping, or the machine losing power, at each call; then the next start's
    // recovery completes, or fails or stops at one of its own calls before a further start
    // completes it.
    int stopped = 0;
    int powerLosses = 0;
    int recoveryPoints = 0;
    for (int n = 1;; ++n) {
        auto stop = [&] {
            auto run = Start();
            run->sys.CrashAt(n);
            Fails(run->store, run->sys, c.change);
            return run;
        };
        auto run = stop();
        if (run->sys.failed().empty())
            break;
        ++stopped;
        const std::string step = "stopped at call " + std::to_string(n) + " (" + Call(run->sys) + ")";
        Recover(run->dir);
        EXPECT_EQ(neither(ListPart(run->dir.Tree())), "") << step;
        EXPECT_EQ(CopiesAmiss(run->dir.Tree(), c.start, -1), "") << step;

        // The disk keeps any of the name changes that were not synced yet, and loses the rest;
        // or keeps none or all of them, and of each write not synced only its first byte. A
        // journal of ours is never taken for another's: nothing is set aside, and told.
        auto lost = stop();
        std::vector<std::pair<std::vector<bool>, bool>> images;
        for (std::vector<bool>& keep : lost->sys.Choices(std::uint64_t(n)))
            images.emplace_back(std::move(keep), false);
        images.emplace_back(std::vector<bool>(), true);
        images.emplace_back(std::vector<bool>(lost->sys.UnsyncedNames(), true), true);
        for (const auto& [keep, torn] : images) {
            lost->sys.LoseUnsynced(keep, torn);
            CountSetAside told;
            files::JournalObserver* former = files::SetJournalObserver(&told);
            Recover(lost->dir);
            files::SetJournalObserver(former);
            ++powerLosses;
            EXPECT_EQ(neither(ListPart(lost->dir.Tree())) + CopiesAmiss(lost->dir.Tree(), c.start, -1), "")
                << "power lost at call " << n << " (" << Call(lost->sys) << "), " << lost->sys.Describe(keep)
                << (torn ? ", writes torn" : "");
            EXPECT_EQ(told.count, 0) << "power lost at call " << n << " (" << Call(lost->sys) << "), "
                                     << lost->sys.Describe(keep) << (torn ? ", writes torn" : "") << ": set aside";
        }

        for (int m = 1;; ++m) {
            bool reached = false;
            for (bool crash : {false, true}) {
                auto again = stop();
                test::FailingSysCalls sys;
                crash ? sys.CrashAt(m) : sys.FailCall(m);
                ListStore recovering(again->dir.path(), sys);
                const bool raised = Fails(recovering, sys, RecoverAtStart);
                if (sys.failed().empty()) {
                    EXPECT_FALSE(raised) << step;
                    break;
                }
                reached = true;
                ++recoveryPoints;
                Recover(again->dir);
                EXPECT_EQ(neither(ListPart(again->dir.Tree())) + CopiesAmiss(again->dir.Tree(), c.start, -1), "")
                    << step << ", recovery " << (crash ? "stopped at" : "failing at") << " call " << m
                    << " (" << Call(sys) << ")";
            }
            if (!reached)
                break;
        }
    }
    EXPECT_GT(failed, 3);
    EXPECT_GT(stopped, 3);
    std::cout << c.label << ": " << failed << " failing calls, " << stopped << " stops, " << powerLosses
              << " power losses, " << recoveryPoints << " failures and stops of the recovery after them\n";
}

const Tree ThreeEntries{{"dat1.kiv", "a\r\nb\r\na\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}};
// As an earlier change of the same run leaves the folder: its journal cleared, for the next
// change to write over in place.
const Tree AfterAnEarlierChange = With(ThreeEntries, {{test::OwnJournal(), std::string(files::JournalBlockSize, '\0')}});
// Each list file a link, through a chain of two, into a folder of their own: their names
// reach the disk with that folder, and the journal lies beside them.
const Tree ThroughLinks{{"dat1.kiv", "-> step/names"}, {"dat2.kiv", "-> sync/links"}, {"step/names", "-> ../sync/names"},
                        {"sync/names", "a\r\nb\r\na\r\n"}, {"sync/links", "1\r\n2\r\n3\r\n"}};


INSTANTIATE_TEST_SUITE_P(
    EveryChange, FaultSweep,
    testing::Values(
        SweepCase{"Seeding", {{"dat2.kiv", "old\r\n"}},
                  [](ListStore& s, auto&) { s.CheckListFiles(); }},
        SweepCase{"Append", ThreeEntries, [](ListStore& s, auto&) { s.AppendEntry("n", "l"); }},
        SweepCase{"AppendAfterAnEarlierChange", AfterAnEarlierChange, [](ListStore& s, auto&) { s.AppendEntry("n", "l"); }},
        SweepCase{"AppendCreatingTheLinksFile", {{"dat1.kiv", ""}}, [](ListStore& s, auto&) { s.AppendEntry("n", "l"); }},
        SweepCase{"Rename", ThreeEntries, [](ListStore& s, auto&) { s.RenameEntry("a", "z"); }},
        SweepCase{"Delete", ThreeEntries, [](ListStore& s, auto&) { s.DeleteEntry({"a", "1"}); }},
        SweepCase{"DeleteAfterAnEarlierChange", AfterAnEarlierChange, [](ListStore& s, auto&) { s.DeleteEntry({"a", "1"}); }},
        SweepCase{"ReplaceList", ThreeEntries, [](ListStore& s, auto&) { s.ReplaceList("x\r\n", "9\r\n"); }, true},
        SweepCase{"AppendThroughLinks", ThroughLinks, [](ListStore& s, auto&) { s.AppendEntry("n", "l"); }},
        SweepCase{"DeleteThroughLinks", ThroughLinks, [](ListStore& s, auto&) { s.DeleteEntry({"a", "1"}); }},
        SweepCase{"ReplaceListThroughLinks", ThroughLinks, [](ListStore& s, auto&) { s.ReplaceList("x\r\n", "9\r\n"); }, true},
        // Lists made on Linux, which each change writes whole in the list's form, both files.
        SweepCase{"RenameInAnLfOnlyUtf8List", {{"dat1.kiv", "a\nb\xC3\xA4\n"}, {"dat2.kiv", "1\n2\n"}},
                  [](ListStore& s, auto&) { s.RenameEntry("a", "z"); }},
        SweepCase{"DeleteFromAUtf8List", {{"dat1.kiv", "a\r\nb\xC3\xA4\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}},
                  [](ListStore& s, auto&) { s.DeleteEntry({"a", "1"}); }},
        SweepCase{"AppendToAUtf8List", {{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\r\nw\xC3\xA4\r\n"}},
                  [](ListStore& s, auto&) { s.AppendEntry("n", "l"); }},
        SweepCase{"AppendToAnLfOnlyList", {{"dat1.kiv", "a\nb\n"}, {"dat2.kiv", "1\r\n2\r\n"}},
                  [](ListStore& s, auto&) { s.AppendEntry("n", "l"); }},
        SweepCase{"Reset", ThreeEntries, [](ListStore& s, auto&) { s.ResetList(); }, true},
        SweepCase{"Import100", With(ThreeEntries, {{"hp.kiv", "www.x\r\nwww.y\r\n"}}),
                  [](ListStore& s, auto&) { ImportList(s, s.folder().dir(), "hp.kiv", "hp.kiv"); }, true},
        SweepCase{"Import201", With(ThreeEntries, {{"INF.KIV", "www.x\r\n"}}),
                  [](ListStore& s, auto&) { ImportList(s, s.folder().dir(), "inf.kiv", "inf.kiv"); }, true},
        SweepCase{"Import301", With(ThreeEntries, {{"kiv1.wtr", "x\r\ny\r\n"}, {"kiv2.wtr", "9\r\n8\r\n"}}),
                  [](ListStore& s, auto&) { ImportList(s, s.folder().dir(), "kiv1.wtr", "kiv2.wtr"); }, true},
        SweepCase{"ExportText", ThreeEntries,
                  [](ListStore& s, files::SysCalls& sys) { ExportText(s, ExportFolder(s.folder().dir(), sys)); }},
        SweepCase{"ExportListFormatOverAnOldPair",
                  With(ThreeEntries, {{"kiv1.wtr", "old\r\n"}, {"kiv2.wtr", "alt\r\n"}}),
                  [](ListStore& s, files::SysCalls& sys) { ExportListFormat(s, ExportFolder(s.folder().dir(), sys)); }}),
    [](const testing::TestParamInfo<SweepCase>& info) { return info.param.label; });

// Changes made one after another, each one done, then the machine losing power: the list is as
// the last change left it. (A journal that is over must not come back and undo a later change.)
struct SeriesCase {
    const char* label;
    std::vector<Change> changes;
    Tree after;
};

void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.label; }

class PowerLossAfterChanges : public testing::TestWithParam<SeriesCase> {};

TEST_P(PowerLossAfterChanges, KeepsEveryChangeDone)
{
    TempFolder dir;
    dir.Put(ThreeEntries);
    test::PowerLossSysCalls sys;
    sys.TakeStock(dir.path());
    {
        ListStore store(dir.path(), sys);
        for (const Change& change : GetParam().changes)
            change(store, sys);
    }
    for (const std::vector<bool>& keep : sys.Choices(0)) {
        for (const bool torn : {false, true}) {
            sys.LoseUnsynced(keep, torn);
            Recover(dir);
            EXPECT_EQ(ListAndCopies(dir.Tree()), GetParam().after)
                << "power lost, " << sys.Describe(keep) << (torn ? ", writes torn" : "");
        }
    }
}

const Change AppendN = [](ListStore& s, auto&) { s.AppendEntry("n", "l"); };
const Change RenameAToLonger = [](ListStore& s, auto&) { s.RenameEntry("a", "zzz"); };
const Change DeleteB = [](ListStore& s, auto&) { s.DeleteEntry({"b", "2"}); };
const Change Reset = [](ListStore& s, auto&) { s.ResetList(); };

INSTANTIATE_TEST_SUITE_P(
    OneAfterAnother, PowerLossAfterChanges,
    testing::Values(
        SeriesCase{"AppendThenRename", {AppendN, RenameAToLonger},
                   {{"dat1.kiv", "zzz\r\nb\r\nzzz\r\nn\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\nl\r\n"}}},
        SeriesCase{"AppendThenDelete", {AppendN, DeleteB},
                   {{"dat1.kiv", "a\r\na\r\nn\r\n"}, {"dat2.kiv", "1\r\n3\r\nl\r\n"}}},
        SeriesCase{"RenameThenAppend", {RenameAToLonger, AppendN},
                   {{"dat1.kiv", "zzz\r\nb\r\nzzz\r\nn\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\nl\r\n"}}},
        SeriesCase{"TwoAppendsThenRename", {AppendN, AppendN, RenameAToLonger},
                   {{"dat1.kiv", "zzz\r\nb\r\nzzz\r\nn\r\nn\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\nl\r\nl\r\n"}}},
        SeriesCase{"AppendThenReset", {AppendN, Reset},
                   {{"Sicherungen/<Zeit>/kiv1.wtr", "a\r\nb\r\na\r\nn\r\n"},
                    {"Sicherungen/<Zeit>/kiv2.wtr", "1\r\n2\r\n3\r\nl\r\n"}}},
        SeriesCase{"ImportThenAppend", {[](ListStore& s, auto&) { s.ReplaceList("x\r\n", "9\r\n"); }, AppendN},
                   {{"dat1.kiv", "x\r\nn\r\n"}, {"dat2.kiv", "9\r\nl\r\n"},
                    {"Sicherungen/<Zeit>/kiv1.wtr", "a\r\nb\r\na\r\n"}, {"Sicherungen/<Zeit>/kiv2.wtr", "1\r\n2\r\n3\r\n"}}}),
    [](const testing::TestParamInfo<SeriesCase>& info) { return info.param.label; });

} // namespace
} // namespace hopolo
