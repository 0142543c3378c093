// Two copies of the program on one list: a copy that finds the list held by another waits for
// it, up to a bound; past the bound it gives up with the message and changes nothing. A copy
// that starts while another is in the middle of a change waits for the change to end and then
// finds nothing to recover; a copy that is killed holding the list leaves it free at once.

#include "store/list_exchange.h"
#include "store/list_store.h"

#include "files/error.h"
#include "files/journal.h"
#include "list_model.h"
#include "held_elsewhere.h"
#include "left_over_change.h"
#include "step_before_each_call.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hopolo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::HeldElsewhere;
using test::LockWaitFor;
using test::TempFolder;
using test::With;
using Tree = std::map<std::string, std::string>;

const Tree ThreeEntries{{"dat1.kiv", "a\r\nb\r\nc\r\n"}, {"dat2.kiv", "1\r\n2\r\n3\r\n"}};

std::string BusyText(const char* subject, const TempFolder& dir, const char* undone)
{
    return std::string("Ein anderes Programm ändert gerade ") + subject + " (" + dir.path().string() + "). "
        + undone;
}

const char* const Changed = "Es wurde nichts geändert; bitte versuchen Sie es gleich noch einmal.";
const char* const Opened = "Es wurde nichts geöffnet; bitte versuchen Sie es gleich noch einmal.";
const char* const Exported = "Es wurde nichts exportiert; bitte versuchen Sie es gleich noch einmal.";

enum class Held { ListExclusive, ListShared, ExportExclusive };

struct BusyCase {
    const char* label;
    Tree list;       // the list's folder before
    Tree exported;   // the export folder before
    Held held;
    const char* undone; // what the user is told was not done
    std::function<void(ListStore& store, const files::Folder& exportFolder)> action;
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.label; }

class HeldTooLong : public testing::TestWithParam<BusyCase> {};

// Every change, the recovery, and the reads that need both files at one moment.
TEST_P(HeldTooLong, WaitsThenGivesUpWithTheMessageChangingNothing)
{
    const BusyCase& c = GetParam();
    TempFolder dir, exportDir;
    dir.Put(c.list);
    exportDir.Put(c.exported);
    ListStore store(dir.path());
    const files::Folder exportFolder = ExportFolder(exportDir.path());

    const HeldElsewhere other(c.held == Held::ExportExclusive ? exportDir.path() : dir.path(),
                              c.held != Held::ListShared);
    constexpr auto Wait = 150ms;
    const LockWaitFor wait(Wait);
    const Clock::time_point start = Clock::now();
    try {
        c.action(store, exportFolder);
        ADD_FAILURE() << "no error";
    } catch (const FolderBusy& busy) {
        EXPECT_EQ(busy.what(), c.held == Held::ExportExclusive ? BusyText("die Exportdateien", exportDir, c.undone)
                                                                : BusyText("die Liste", dir, c.undone));
    }
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, Wait);
    EXPECT_LT(waited, Wait + 2s) << "the wait has its bound";

    EXPECT_EQ(dir.Tree(), c.list);
    EXPECT_EQ(exportDir.Tree(), c.exported);
    EXPECT_EQ(store.CurrentLink(), "");
}

const Tree OldPair{{"kiv1.wtr", "old\r\n"}, {"kiv2.wtr", "alt\r\n"}};

INSTANTIATE_TEST_SUITE_P(
    TwoCopies, HeldTooLong,
    testing::Values(
        BusyCase{"Seeding", {}, {}, Held::ListExclusive, Changed, [](ListStore& s, auto&) { s.CheckListFiles(); }},
        BusyCase{"Append", ThreeEntries, {}, Held::ListExclusive, Changed, [](ListStore& s, auto&) { s.AppendEntry("n", "l"); }},
        BusyCase{"AppendWhileAnotherReads", ThreeEntries, {}, Held::ListShared, Changed,
                 [](ListStore& s, auto&) { s.AppendEntry("n", "l"); }},
        BusyCase{"Rename", ThreeEntries, {}, Held::ListExclusive, Changed, [](ListStore& s, auto&) { s.RenameEntry("a", "z"); }},
        BusyCase{"Delete", ThreeEntries, {}, Held::ListExclusive, Changed, [](ListStore& s, auto&) { s.DeleteEntry({"a", "1"}); }},
        BusyCase{"ReplaceList", ThreeEntries, {}, Held::ListExclusive, Changed,
                 [](ListStore& s, auto&) { s.ReplaceList("x\r\n", "9\r\n"); }},
        BusyCase{"Import", With(ThreeEntries, {{"hp.kiv", "www.x\r\n"}}), {}, Held::ListExclusive, Changed,
                 [](ListStore& s, auto&) { ImportList(s, s.folder().dir(), "hp.kiv", "hp.kiv"); }},
        // A list reset elsewhere is seeded first, under the same hold.
        BusyCase{"AppendToAListResetElsewhere", {}, {}, Held::ListExclusive, Changed,
                 [](ListStore& s, auto&) { s.AppendEntry("n", "l"); }},
        BusyCase{"SeedingAListResetElsewhere", {}, {}, Held::ListExclusive, Changed,
                 [](ListStore& s, auto&) { s.SeedIfGone(); }},
        BusyCase{"Reset", ThreeEntries, {}, Held::ListExclusive, Changed, [](ListStore& s, auto&) { s.ResetList(); }},
        // What another copy's change under way has beside the list stays for it.
        BusyCase{"Recovery", With(ThreeEntries, {{".dat1.kiv.neu-99-0", "x\r\n"}}), {}, Held::ListExclusive, Changed,
                 [](ListStore& s, auto&) { s.RecoverListFiles(); }},
        BusyCase{"FindLink", ThreeEntries, {}, Held::ListExclusive, Opened, [](ListStore& s, auto&) { s.FindLink({"b", "2"}); }},
        BusyCase{"ExportReadingTheList", ThreeEntries, {}, Held::ListExclusive, Exported,
                 [](ListStore& s, const files::Folder& target) { ExportText(s, target); }},
        BusyCase{"ExportIntoAFolderAnotherExportHolds", ThreeEntries, OldPair, Held::ExportExclusive, Exported,
                 [](ListStore& s, const files::Folder& target) { ExportListFormat(s, target); }},
        BusyCase{"ExportRecovery", ThreeEntries, With(OldPair, {{".kiv1.wtr.neu-99-0", "x\r\n"}}),
                 Held::ExportExclusive, Changed, [](ListStore&, const files::Folder& target) { RecoverExport(target); }}),
    [](const testing::TestParamInfo<BusyCase>& info) { return info.param.label; });

struct ExportCase {
    const char* label;
    void (*run)(const ListStore&, const files::Folder&);
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.label; }

class ExportWait : public testing::TestWithParam<ExportCase> {};

// An export, of either kind, waits once for its whole run: the list held for most of the wait
// leaves only the rest of it for the folder the export writes into.
TEST_P(ExportWait, AnExportWaitsOnceForTheListAndItsFolderTogether)
{
    TempFolder dir, exportDir;
    dir.Put(ThreeEntries);
    exportDir.Put(OldPair);
    ListStore store(dir.path());
    // In this order: a child made later keeps the release of one made earlier open.
    const HeldElsewhere exporting(exportDir.path(), true);
    HeldElsewhere list(dir.path(), true);
    constexpr auto Wait = 1s;
    const LockWaitFor wait(Wait);
    std::thread release([&] {
        std::this_thread::sleep_for(800ms);
        list.Release();
    });
    const Clock::time_point start = Clock::now();
    try {
        GetParam().run(store, ExportFolder(exportDir.path()));
        ADD_FAILURE() << "no error";
    } catch (const FolderBusy& busy) {
        EXPECT_EQ(busy.what(), BusyText("die Exportdateien", exportDir, Exported));
    }
    const auto waited = Clock::now() - start;
    release.join();
    EXPECT_GE(waited, Wait);
    EXPECT_LT(waited, Wait + 600ms) << "waited for the list, then anew for the export folder";
    EXPECT_EQ(exportDir.Tree(), OldPair);
}

INSTANTIATE_TEST_SUITE_P(
    TwoCopies, ExportWait,
    testing::Values(ExportCase{"Text", ExportText}, ExportCase{"ListFormat", ExportListFormat}),
    [](const testing::TestParamInfo<ExportCase>& info) { return info.param.label; });

// Reads of both files only keep changes out: another copy reading at the same time does not
// hold them up, not even for an instant.
TEST(TwoCopies, ReadTheListTogether)
{
    TempFolder dir, exportDir;
    dir.Put(ThreeEntries);
    const HeldElsewhere reading(dir.path(), false);
    const LockWaitFor noWait(0ms);
    ListStore store(dir.path());
    EXPECT_EQ(store.FindLink({"b", "2"}), "2");
    ExportText(store, ExportFolder(exportDir.path()));
    EXPECT_EQ(exportDir.Read("Kiv-List.txt"), "a\r\n1\r\nb\r\n2\r\nc\r\n3\r\n");
}

// System calls that stop a change at its first swap of a file into place: its journal and every
// new content are on disk, no list file is changed yet. There they tell the test through a
// pipe, then carry on after pause.
class StoppingAtTheSwap : public files::SysCalls {
public:
    StoppingAtTheSwap(int tell, std::chrono::milliseconds pause) : tell_(tell), pause_(pause) {}
    int rename(const char* from, const char* to) override
    {
        if (!stopped_ && std::string_view(to).ends_with("/dat1.kiv")) {
            stopped_ = true;
            const char byte = 's';
            if (::write(tell_, &byte, 1) != 1)
                ::_exit(3);
            std::this_thread::sleep_for(pause_);
        }
        return SysCalls::rename(from, to);
    }

private:
    int tell_;
    std::chrono::milliseconds pause_;
    bool stopped_ = false;
};

// Another copy deleting "b" in a child process, stopped in the middle of the change for pause.
// Its pipe tells when it stopped, and then (unless it is killed first) when the change is over,
// while it still holds the list.
class CopyDeleting {
public:
    CopyDeleting(const TempFolder& dir, std::chrono::milliseconds pause)
    {
        int pipe[2];
        if (::pipe(pipe) != 0)
            throw std::runtime_error("pipe failed");
        child_ = ::fork();
        if (child_ == 0) {
            ::close(pipe[0]);
            int status = 1;
            try {
                StoppingAtTheSwap sys(pipe[1], pause);
                ListStore store(dir.path(), sys);
                const auto hold = store.Hold(files::Access::Exclusive);
                store.DeleteEntry({"b", "2"});
                const char byte = 'd';
                status = ::write(pipe[1], &byte, 1) == 1 ? 0 : 2;
            } catch (...) {
            }
            ::_exit(status);
        }
        ::close(pipe[1]);
        pipe_ = pipe[0];
        char byte = 0;
        if (child_ < 0 || ::read(pipe_, &byte, 1) != 1 || byte != 's')
            throw std::runtime_error("the other copy did not reach the middle of its change");
    }
    ~CopyDeleting()
    {
        if (child_ > 0)
            Kill();
        ::close(pipe_);
    }

    // True when the other copy has told that its change is over.
    bool Done() const
    {
        pollfd ready{pipe_, POLLIN, 0};
        char byte = 0;
        return ::poll(&ready, 1, 0) == 1 && ::read(pipe_, &byte, 1) == 1 && byte == 'd';
    }
    // Gives its exit status, -1 when it did not exit by itself.
    int Wait()
    {
        int status = 0;
        ::waitpid(child_, &status, 0);
        child_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill()
    {
        ::kill(child_, SIGKILL);
        Wait();
    }

private:
    pid_t child_ = -1;
    int pipe_ = -1;
};

const Tree AfterDeletingB{{"dat1.kiv", "a\r\nc\r\n"}, {"dat2.kiv", "1\r\n3\r\n"}, {"kiv.tmp", "1\r\n3\r\n"}};

TEST(TwoCopies, AStartWaitsForAChangeUnderWayThenFindsNothingToRecover)
{
    TempFolder dir;
    dir.Put(ThreeEntries);
    CopyDeleting other(dir, 400ms);

    const Clock::time_point start = Clock::now();
    ListStore starting(dir.path());
    starting.RecoverListFiles();
    const auto waited = Clock::now() - start;
    EXPECT_TRUE(other.Done()) << "the recovery ran while the other copy's change was under way";
    EXPECT_EQ(starting.CheckListFiles(), ListStore::Check::Present);
    EXPECT_EQ(starting.ReadNames().ToStrings(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(other.Wait(), 0) << "the other copy's change failed";
    EXPECT_EQ(dir.Tree(), AfterDeletingB);
    std::cout << "the start waited "
              << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms\n";
}

TEST(TwoCopies, AKilledCopyLeavesTheListFreeAtOnce)
{
    TempFolder dir;
    dir.Put(ThreeEntries);
    {
        CopyDeleting other(dir, 60s);
        other.Kill();
    }
    const LockWaitFor noWait(0ms);
    ListStore starting(dir.path());
    starting.RecoverListFiles();
    // Stopped with its journal and every new content on disk: the change can only be finished.
    Tree now = dir.Tree();
    now.erase(TempFile);
    Tree after = AfterDeletingB;
    after.erase(TempFile);
    EXPECT_EQ(now, after);
}

// Calls that ask, before each one that changes a file, whether another process could take the
// list's folder now: the hold must last until the change is over, not only be asked for.
class AskingAtEveryChange : public test::StepBeforeEachCall {
public:
    explicit AskingAtEveryChange(std::filesystem::path folder) : folder_(std::move(folder)) {}

    int asked = 0;
    std::string free; // the calls made while another process could have taken the folder

private:
    void Before(std::string_view call) override
    {
        if (!test::ChangesAFile(call))
            return;
        ++asked;
        // The kernel's lock keeps apart open descriptions of the folder, even in one process.
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0)
            free += std::string(call) + " ";
        if (fd >= 0)
            ::close(fd);
    }
    std::filesystem::path folder_;
};

struct HoldCase {
    const char* label;
    std::function<void(ListStore&)> change;
    // A change cut short left its journal beside the pair: a hold, shared ones included, must
    // settle it holding the folder for itself.
    bool leftOver = false;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.label; }

class HoldsForTheWholeChange : public testing::TestWithParam<HoldCase> {};

// Through links, so that the folder held must be the one the pair is in.
TEST_P(HoldsForTheWholeChange, AtEveryCallThatChangesAFile)
{
    TempFolder dir;
    dir.Put({{"list/dat1.kiv", "-> ../pair/names"}, {"list/dat2.kiv", "-> ../pair/links"},
             {"list/hp.kiv", "www.x\r\n"}, {"pair/names", "a\r\nb\r\n"}, {"pair/links", "1\r\n2\r\n"},
             {"out", "<folder>"}});
    if (GetParam().leftOver)
        dir.Put(test::LeftOverChange("pair/", "names", "links", "a\r\nb\r\n", "1\r\n2\r\n"));
    AskingAtEveryChange sys(dir / "pair");
    ListStore store(dir / "list", sys);
    GetParam().change(store);
    EXPECT_GT(sys.asked, 0);
    EXPECT_EQ(sys.free, "") << "the folder could have been taken by another copy at these calls";
    if (GetParam().leftOver) {
        EXPECT_EQ(test::ReadModel((dir / "list").string()), (test::ListModel{{"x"}, {"9"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    TwoCopies, HoldsForTheWholeChange,
    testing::Values(HoldCase{"Append", [](ListStore& s) { s.AppendEntry("n", "l"); }},
                    HoldCase{"Rename", [](ListStore& s) { s.RenameEntry("a", "z"); }},
                    HoldCase{"Delete", [](ListStore& s) { s.DeleteEntry({"a", "1"}); }},
                    HoldCase{"Import", [](ListStore& s) { ImportList(s, s.folder().dir(), "hp.kiv", "hp.kiv"); }},
                    HoldCase{"ReplaceList", [](ListStore& s) { s.ReplaceList("x\r\n", "9\r\n"); }},
                    HoldCase{"Reset", [](ListStore& s) { s.ResetList(); }},
                    // Reads that find a change cut short: they settle it first.
                    HoldCase{"LookupSettlingALeftOverJournal", [](ListStore& s) { s.FindLink({"x", "9"}); }, true},
                    HoldCase{"ExportSettlingALeftOverJournal",
                             [](ListStore& s) { ExportListFormat(s, ExportFolder(s.folder().dir() / ".." / "out")); },
                             true}),
    [](const testing::TestParamInfo<HoldCase>& info) { return info.param.label; });

} // namespace
} // namespace hopolo
