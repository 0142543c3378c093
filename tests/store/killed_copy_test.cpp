// A copy killed in the middle of a change, then a change by another copy that was already
// running (and so never ran the start's recovery): the other copy first finishes or undoes what
// the killed one left, so the killed change is wholly there or wholly not, a lookup finds the
// link of one moment, the other's change is whole, every name stands beside its own link, and a start afterwards leaves nothing of ours
// beside the list. The kill comes before each system call of the change in turn; the copies
// share one folder, or reach one pair of list files through links in folders of their own
// (one of them through a chain of two links).

#include "store/list_exchange.h"
#include "store/list_store.h"

#include "files/error.h"
#include "files/journal.h"
#include "left_over_change.h"
#include "list_model.h"
#include "step_before_each_call.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using test::ListModel;
using test::TempFolder;

// The real calls, but the process is killed just before call number at.
class KilledBeforeCall : public test::StepBeforeEachCall {
public:
    explicit KilledBeforeCall(int at) : at_(at) {}

private:
    void Before(std::string_view) override
    {
        if (++calls_ == at_)
            ::kill(::getpid(), SIGKILL);
    }
    int at_;
    int calls_ = 0;
};

struct KilledCase {
    const char* label;
    std::function<void(ListStore&)> change;
    // What the change makes of the list (through links, of the pair they lead to).
    std::function<void(ListModel&)> model;
    bool reset = false;
};

void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.label; }

enum class Layout { OneFolder, TwoFolders, ThroughAChain };

void PrintTo(Layout layout, std::ostream* os)
{
    *os << (layout == Layout::OneFolder ? "one folder" : layout == Layout::TwoFolders ? "two folders" : "a chain");
}

class KilledCopy : public testing::TestWithParam<std::tuple<KilledCase, Layout>> {};

// Runs change in a child process killed before its call number at; gives whether the kill
// came (false: the change was over first).
bool KilledAt(int at, const fs::path& folder, const std::function<void(ListStore&)>& change)
{
    const pid_t child = ::fork();
    if (child == 0) {
        KilledBeforeCall sys(at);
        int status = 0;
        try {
            ListStore store(folder, sys);
            change(store);
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the change failed at call " << at;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

const ListModel Before{{"a", "b", "c"}, {"1", "2", "3"}};

TEST_P(KilledCopy, TheNextChangeOfAnotherCopySettlesIt)
{
    const auto& [c, layout] = GetParam();
    ListModel after = Before;
    c.model(after);
    int kills = 0;
    for (int at = 1;; ++at) {
        ASSERT_LT(at, 1000) << "the change never ended";
        TempFolder root;
        // The killed copy works in a, the other in b: one folder, or two whose list files lead
        // to one pair in pair/.
        const fs::path a = root / "a";
        const fs::path b = layout == Layout::OneFolder ? a : root / "b";
        const fs::path pair = layout == Layout::OneFolder ? a : root / "pair";
        root.Put({{"a/hp.kiv", "www.x\r\nwww.y\r\n"}});
        const std::map<std::string, std::string> links{
            {"a/dat1.kiv", "-> ../pair/dat1.kiv"}, {"a/dat2.kiv", "-> ../pair/dat2.kiv"},
            {"b/dat1.kiv", "-> " + (pair / NamesFile).string()}, {"b/dat2.kiv", "-> " + (pair / LinksFile).string()}};
        const std::map<std::string, std::string> chain{
            {"a/dat1.kiv", "-> ../step/names.kiv"}, {"a/dat2.kiv", "-> ../step/links.kiv"},
            {"step/names.kiv", "-> ../pair/dat1.kiv"}, {"step/links.kiv", "-> ../pair/dat2.kiv"},
            {"b/dat1.kiv", "-> " + (pair / NamesFile).string()}, {"b/dat2.kiv", "-> " + (pair / LinksFile).string()}};
        if (layout == Layout::OneFolder) {
            root.Put({{"a/dat1.kiv", Before.NamesBytes()}, {"a/dat2.kiv", Before.LinksBytes()}});
        } else {
            root.Put({{"pair/dat1.kiv", Before.NamesBytes()}, {"pair/dat2.kiv", Before.LinksBytes()}});
            root.Put(layout == Layout::TwoFolders ? links : chain);
        }
        ListStore other(b); // already running: it never runs a start's recovery below

        if (!KilledAt(at, a, c.change))
            break;
        ++kills;
        const std::string where = "killed before call " + std::to_string(at);

        // The pair as the killed change left it, wholly done or not, then the other's entry.
        ListModel undone = Before, done = after;
        // A lookup sees the list of one moment: "c" beside its own link.
        if (!c.reset) {
            const std::string link = other.FindLink({"c", "3"});
            EXPECT_TRUE(link == undone.FindLink({"c", "3"}) || link == done.FindLink({"c", "3"}))
                << where << ": the lookup of c gave " << link;
        }
        ASSERT_NO_THROW(other.AppendEntry("other", "link")) << where;
        undone.Append("other", "link");
        done.Append("other", "link");
        const ListModel now = test::ReadModel(b.string());
        EXPECT_TRUE(now == undone || now == done)
            << where << ": names " << test::Shown(now.NamesBytes()) << ", links " << test::Shown(now.LinksBytes());

        // Then each copy starts anew.
        for (const fs::path& folder : {a, b}) {
            ListStore starting(folder);
            starting.RecoverListFiles();
            EXPECT_NO_THROW(starting.CheckListFiles()) << where;
        }
        EXPECT_TRUE(test::ReadModel(b.string()) == now) << where << ": the start changed the list";
        // The links stay where they were, whatever the change; an entry added in the killed
        // copy's folder reaches the pair, and a lookup where the links lead finds it.
        if (layout != Layout::OneFolder) {
            for (const auto& [link, to] : layout == Layout::TwoFolders ? links : chain)
                EXPECT_TRUE(fs::is_symlink(root / link)) << where << ": " << link << " is no link any more";
        }
        ASSERT_NO_THROW(ListStore(a).AppendEntry("in a", "link a")) << where;
        ListModel last = now;
        last.Append("in a", "link a");
        EXPECT_TRUE(test::ReadModel(pair.string()) == last)
            << where << ": names " << test::Shown(test::ReadModel(pair.string()).NamesBytes());
        EXPECT_EQ(ListStore(pair).FindLink({"in a", "link a"}), "link a") << where;
        for (const auto& [path, bytes] : root.Tree())
            EXPECT_FALSE(fs::path(path).filename().string().starts_with(".")) << where << ": left " << path;
    }
    EXPECT_GT(kills, 5);
}

// A copy killed inside its repair of a change another left, before each call in turn: the
// next lookup of any copy finishes the repair, and no side file outlives it.
TEST(KilledRepair, LeavesNothingBesideTheListAfterTheNextLookup)
{
    int kills = 0;
    for (int at = 1;; ++at) {
        ASSERT_LT(at, 1000) << "the repair never ended";
        TempFolder dir;
        // Stopped after the first swap: the names are in place, the links wait beside theirs.
        dir.Put(test::LeftOverChange("", NamesFile, LinksFile, "a\r\n", "1\r\n"));
        if (!KilledAt(at, dir.path(), [](ListStore& s) { s.FindLink({"x", "9"}); }))
            break;
        ++kills;
        EXPECT_EQ(ListStore(dir.path()).FindLink({"x", "9"}), "9") << "killed before call " << at;
        EXPECT_EQ(dir.Tree(), (std::map<std::string, std::string>{{NamesFile, "x\r\n"}, {LinksFile, "9\r\n"}}))
            << "killed before call " << at;
    }
    EXPECT_GT(kills, 5);
}

INSTANTIATE_TEST_SUITE_P(
    TwoCopies, KilledCopy,
    testing::Combine(
        testing::Values(
            KilledCase{"Append", [](ListStore& s) { s.AppendEntry("d", "4"); },
                       [](ListModel& m) { m.Append("d", "4"); }},
            KilledCase{"Rename", [](ListStore& s) { s.RenameEntry("b", "bb"); },
                       [](ListModel& m) { m.Rename("b", "bb"); }},
            KilledCase{"Delete", [](ListStore& s) { s.DeleteEntry({"b", "2"}); }, [](ListModel& m) { m.Delete({"b", "2"}); }},
            KilledCase{"Import", [](ListStore& s) { ImportList(s, s.folder().dir(), "hp.kiv", "hp.kiv"); },
                       [](ListModel& m) { m = ListModel{{"www.x", "www.y"}, {"www.x", "www.y"}}; }},
            // A list that is gone is made anew, as a start makes it, by the next change.
            KilledCase{"Reset", [](ListStore& s) { s.ResetList(); },
                       [](ListModel& m) { m = ListModel{{DefaultName}, {MakerLink}}; }, true}),
        testing::Values(Layout::OneFolder, Layout::TwoFolders, Layout::ThroughAChain)),
    [](const testing::TestParamInfo<KilledCopy::ParamType>& info) {
        const Layout layout = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).label)
            + (layout == Layout::OneFolder       ? "InOneFolder"
                   : layout == Layout::TwoFolders ? "ThroughTwoFolders"
                                                  : "ThroughAChainOfTwoLinks");
    });

} // namespace
} // namespace hopolo
