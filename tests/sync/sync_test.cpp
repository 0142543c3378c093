// One list on two computers that a sync tool keeps alike: two real Syncthing instances on
// loopback, each with its own copy of the list's folder, and on each the program's store, run as
// the helper program sync_machine under a machine id of its own. Every round has a folder of its
// own, shared by both, holding at first a list of InitialEntries entries whose names and links
// name each other ("E17", "http://e17.example/"). The scenarios:
//
//  - one computer at a time, each waiting for the sync;
//  - the second computer acting while a change of the first is half delivered: one list file has
//    arrived and the other not (the first computer's sync tool is told of one file first);
//  - both computers changing the list while one is offline (the connection paused);
//  - a change cut short on one computer (its process killed between its writes of the two list
//    files), then both computers used.
//
// Each round ends once the sync is over, with a lookup on each computer, and checks both copies
// of the folder: no name beside another entry's link in the list files, no wrong link handed out
// by any lookup of the round, every entry the user kept (added and not deleted) in the list or,
// name and link, in the folder's other files (a sync tool's conflict copies, the program's safety
// copies), and no error the program would end on. A refusal (the store declining an action with
// nothing changed, the user told) is a sound outcome and only counted.
//
// Each round prints what it saw; run the test alone (ctest -V -R sync_two_computers, or the
// sync_test program) to read them.

#include "computer.h"
#include "entries.h"
#include "folder_check.h"

#include "store/list_store.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace hopolo::test::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int InitialEntries = 40;
// How long the sync tools may take to bring both copies alike, or to connect.
constexpr auto SyncWait = 30s;
// Each scenario starts no round after this; the rounds left are reported as not run.
constexpr auto ScenarioBound = 150s;

enum class Side { A, B };

// The two computers, started once for all scenarios.
struct Computers {
    TempFolder base;
    Computer a{"A", base / "a"};
    Computer b{"B", base / "b"};

    Computer& operator[](Side side) { return side == Side::A ? a : b; }
};

std::unique_ptr<Computers> computers;
std::string startFailure;

// Waits until done() holds twice in a row (a sync tool between two steps may look idle for a
// moment); throws with describe() when it does not within SyncWait. A question the sync tool
// cannot answer yet (a folder just added) counts as not done.
void WaitFor(const std::function<bool()>& done, const std::function<std::string()>& describe)
{
    const auto deadline = Clock::now() + SyncWait;
    int inARow = 0;
    std::string lastError;
    while (inARow < 2) {
        if (Clock::now() > deadline)
            throw std::runtime_error(describe() + (lastError.empty() ? "" : "\nlast error: " + lastError));
        try {
            inARow = done() ? inARow + 1 : 0;
        } catch (const std::exception& e) {
            inARow = 0;
            lastError = e.what();
        }
        std::this_thread::sleep_for(100ms);
    }
}

std::string ListOf(const std::map<std::string, std::string>& files)
{
    std::string list;
    for (const auto& [name, bytes] : files)
        list += " " + name + " (" + std::to_string(bytes.size()) + " B)";
    return list;
}

// What a scenario saw over its rounds.
struct Totals {
    int rounds = 0, clean = 0, mispaired = 0, worstMispaired = 0, unpaired = 0, wrong = 0, lost = 0, refused = 0,
        failed = 0;

    void Print(const std::string& scenario, size_t planned) const
    {
        std::cout << "== " << scenario << ": " << rounds << " of " << planned << " rounds run, " << clean
                  << " clean; names beside another entry's link " << mispaired << " (at most " << worstMispaired
                  << " in one round), beside none of their own " << unpaired << ", wrong links handed out "
                  << wrong << ", entries lost " << lost << ", refusals " << refused << ", failures " << failed
                  << std::endl;
    }
};

// One round: a folder of its own, shared by both computers, and what happened in it.
class Round {
public:
    Round(std::string title, Totals& totals) : title_(std::move(title)), totals_(totals), started_(Clock::now())
    {
        static int count = 0;
        id_ = "r" + std::to_string(++count);
        std::string names, links;
        for (int n = 1; n <= InitialEntries; ++n) {
            names += NameOf(n) + "\r\n";
            links += LinkOf(n) + "\r\n";
            kept_.insert(n);
        }
        fs::create_directories(Folder(Side::A));
        fs::create_directories(Folder(Side::B));
        std::ofstream(Folder(Side::A) / NamesFile, std::ios::binary) << names;
        std::ofstream(Folder(Side::A) / LinksFile, std::ios::binary) << links;
        Tool(Side::A).AddFolder(id_, Folder(Side::A), Tool(Side::B));
        Tool(Side::B).AddFolder(id_, Folder(Side::B), Tool(Side::A));
        WaitSettled();
    }

    ~Round()
    {
        try {
            if (offline_)
                Tool(Side::A).Resume(Tool(Side::B));
            Tool(Side::A).RemoveFolder(id_);
            Tool(Side::B).RemoveFolder(id_);
        } catch (const std::exception& e) {
            std::cout << title_ << ": " << e.what() << std::endl;
        }
    }

    fs::path Folder(Side side) const { return computers->base / (side == Side::A ? "a" : "b") / id_; }
    Syncthing& Tool(Side side) const { return (*computers)[side].syncthing(); }

    // The program started on side's copy, doing actions ("add:+" adds an entry of a new number).
    void Act(Side side, std::vector<std::string> actions)
    {
        bool cuts = false;
        for (std::string& action : actions) {
            if (action.ends_with(":+"))
                action = action.substr(0, action.size() - 1) + std::to_string(next_++);
            cuts = cuts || action.starts_with("cut-");
        }
        const Session session = (*computers)[side].Run(Folder(side), actions);
        const std::string who = (*computers)[side].name();
        for (const std::string& report : session.reports)
            Count(who, report);
        if (!session.trouble.empty())
            Fail(who + ": the program " + session.trouble);
        if (cuts && !session.cut)
            Fail(who + ": the change was not cut short (the test's helper no longer finds two writes to cut between)");
    }

    void Scan(Side side, const std::string& sub = {}) { Tool(side).Scan(id_, sub); }

    // Both copies alike and both sync tools idle, needing nothing.
    void WaitSettled()
    {
        WaitFor(
            [&] {
                return Tool(Side::A).Settled(id_, Tool(Side::B)) && Tool(Side::B).Settled(id_, Tool(Side::A))
                    && SyncedFiles(Folder(Side::A)) == SyncedFiles(Folder(Side::B));
            },
            [&] { return "the copies did not become alike: " + Describe(); });
    }

    // side's file of that name, as it is now, has arrived at the other side.
    void WaitArrived(Side side, const char* file)
    {
        const Side other = side == Side::A ? Side::B : Side::A;
        WaitFor(
            [&] {
                return Tool(Side::A).Settled(id_, Tool(Side::B)) && Tool(Side::B).Settled(id_, Tool(Side::A))
                    && TempFolder::ReadAt(Folder(side) / file) == TempFolder::ReadAt(Folder(other) / file);
            },
            [&] { return std::string(file) + " did not arrive: " + Describe(); });
    }

    void Offline()
    {
        offline_ = true;
        Tool(Side::A).Pause(Tool(Side::B));
        WaitFor([&] { return !Tool(Side::A).ConnectedTo(Tool(Side::B)) && !Tool(Side::B).ConnectedTo(Tool(Side::A)); },
                [&] { return std::string("the computers stay connected"); });
    }

    void Online()
    {
        Tool(Side::A).Resume(Tool(Side::B));
        offline_ = false;
        WaitFor([&] { return Tool(Side::A).ConnectedTo(Tool(Side::B)) && Tool(Side::B).ConnectedTo(Tool(Side::A)); },
                [&] { return std::string("the computers do not connect again"); });
    }

    // The round's end: a lookup on each computer once all is synced, and both copies read.
    void Check()
    {
        Act(Side::A, {"lookup"});
        Act(Side::B, {"lookup"});
        // A start may settle a change, which the sync tools then carry over.
        Scan(Side::A);
        Scan(Side::B);
        WaitSettled();
        const FolderState a = ReadFolder(Folder(Side::A), kept_), b = ReadFolder(Folder(Side::B), kept_);
        const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
        std::ostringstream line;
        line << title_ << ": names beside another entry's link " << a.mispaired << "/" << b.mispaired
             << " (A/B), beside none of their own " << a.unpaired << "/" << b.unpaired << ", entries lost "
             << a.lost.size() << "/" << b.lost.size() << ", kept only in other files " << a.inCopiesOnly << "/"
             << b.inCopiesOnly << ", other files " << a.otherFiles << "/" << b.otherFiles << "; lookups " << looked_
             << ", wrong links " << wrong_ << ", no link " << noLink_ << "; refusals " << refused_ << ", failures "
             << failed_ << "; " << std::fixed << std::setprecision(1) << seconds << " s";
        for (const std::string& example : a.examples)
            line << "\n    A " << example;
        for (const std::string& refusal : refusals_)
            line << "\n    refused: " << refusal;
        std::cout << line.str() << std::endl;

        const int mispaired = a.mispaired + b.mispaired;
        const int lost = int(a.lost.size() + b.lost.size());
        ++totals_.rounds;
        totals_.clean += mispaired == 0 && a.unpaired + b.unpaired == 0 && wrong_ == 0 && lost == 0 && failed_ == 0;
        totals_.unpaired += a.unpaired + b.unpaired;
        totals_.mispaired += mispaired;
        totals_.worstMispaired = std::max(totals_.worstMispaired, mispaired);
        totals_.wrong += wrong_;
        totals_.lost += lost;
        totals_.refused += refused_;
        totals_.failed += failed_;

        EXPECT_EQ(a.mispaired, 0) << title_ << ": names beside another entry's link on A";
        EXPECT_EQ(b.mispaired, 0) << title_ << ": names beside another entry's link on B";
        // Every change keeps the two files even, and the lists begin even: a line beside none of
        // its own is a change half made or padded over.
        EXPECT_EQ(a.unpaired, 0) << title_ << ": names or links beside none of their own on A";
        EXPECT_EQ(b.unpaired, 0) << title_ << ": names or links beside none of their own on B";
        EXPECT_EQ(wrong_, 0) << title_ << ": lookups handed out another entry's link";
        EXPECT_TRUE(a.lost.empty()) << title_ << ": entries lost on A, the first E" << a.lost.front();
        EXPECT_TRUE(b.lost.empty()) << title_ << ": entries lost on B, the first E" << b.lost.front();
        EXPECT_EQ(failed_, 0) << title_ << ": " << failures_;
    }

private:
    // One line of the helper's reports (see sync_machine.cpp).
    void Count(const std::string& who, const std::string& report)
    {
        std::istringstream words(report);
        std::string action, outcome;
        words >> action;
        if (action == "lookup") {
            int looked = 0, wrong = 0, noLink = 0, refused = 0, failed = 0;
            words >> looked >> wrong >> noLink >> refused >> failed;
            looked_ += looked;
            wrong_ += wrong;
            noLink_ += noLink;
            refused_ += refused;
            if (failed)
                Fail(who + ": " + std::to_string(failed) + " lookups failed");
            return;
        }
        words >> outcome;
        const size_t colon = action.find(':');
        const std::string verb = action.substr(0, colon);
        const int number = colon == std::string::npos ? 0 : std::stoi(action.substr(colon + 1));
        if (outcome == "ok" && verb == "add")
            kept_.insert(number);
        // A delete, cut short or not, may leave its entry gone.
        if ((outcome == "ok" || outcome == "cut") && (verb == "delete" || verb == "cut-delete"))
            kept_.erase(number);
        if (outcome == "refused") {
            ++refused_;
            if (refusals_.size() < 2)
                refusals_.push_back(who + " " + report);
        }
        if (outcome == "failed")
            Fail(who + " " + report);
    }

    void Fail(const std::string& what)
    {
        ++failed_;
        failures_ += what + "; ";
    }

    std::string Describe() const
    {
        return Tool(Side::A).Describe(id_, Tool(Side::B)) + "\n" + Tool(Side::B).Describe(id_, Tool(Side::A))
            + "\nA's files:" + ListOf(SyncedFiles(Folder(Side::A))) + "\nB's files:" + ListOf(SyncedFiles(Folder(Side::B)));
    }

    std::string title_;
    Totals& totals_;
    Clock::time_point started_;
    std::string id_;
    std::set<int> kept_;
    int next_ = InitialEntries + 1;
    bool offline_ = false;
    int looked_ = 0, wrong_ = 0, noLink_ = 0, refused_ = 0, failed_ = 0;
    std::vector<std::string> refusals_;
    std::string failures_;
};

// The computers start once, for all scenarios; a round that finds them missing fails.
class SyncTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        try {
            computers = std::make_unique<Computers>();
            Syncthing& a = computers->a.syncthing();
            Syncthing& b = computers->b.syncthing();
            a.AddDevice(b);
            b.AddDevice(a);
            WaitFor([&] { return a.ConnectedTo(b) && b.ConnectedTo(a); },
                    [&] { return "the two instances do not connect\n" + a.LogTail() + "\n" + b.LogTail(); });
        } catch (const std::exception& e) {
            startFailure = e.what();
        }
    }
    static void TearDownTestSuite() { computers.reset(); }

    void SetUp() override
    {
        if (!startFailure.empty())
            GTEST_FAIL() << startFailure;
    }

    // Runs play for each of rows (titled by title) within ScenarioBound; a round the sync tools
    // cannot finish fails, and the next one runs.
    template <typename Row>
    void Rounds(const std::string& scenario, const std::vector<Row>& rows,
                const std::function<std::string(const Row&)>& title, const std::function<void(Round&, const Row&)>& play)
    {
        Totals totals;
        const auto end = Clock::now() + ScenarioBound;
        for (const Row& row : rows) {
            if (Clock::now() > end) {
                ADD_FAILURE() << scenario << ": time bound reached after " << totals.rounds << " of " << rows.size()
                              << " rounds";
                break;
            }
            try {
                Round round(scenario + " / " + title(row), totals);
                play(round, row);
                round.Check();
            } catch (const std::exception& e) {
                ADD_FAILURE() << scenario << " / " << title(row) << ": " << e.what();
            }
        }
        totals.Print(scenario, rows.size());
    }
};

// A turn: one computer's program started, doing actions.
struct Turn {
    Side side;
    std::vector<std::string> actions;
};

struct Turns {
    std::string title;
    std::vector<Turn> turns;
    // Played once the computers meet again, each turn waited for (offline rounds only).
    std::vector<Turn> afterwards = {};
};

std::string TitleOf(const Turns& row) { return row.title; }

// Each turn's change sent at once and waited for before the next turn.
void OneAfterAnother(Round& round, const Turns& row)
{
    for (const Turn& turn : row.turns) {
        round.Act(turn.side, turn.actions);
        round.Scan(turn.side);
        round.WaitSettled();
    }
}

TEST_F(SyncTest, OneComputerAtATime)
{
    const std::vector<Turns> rows{
        {"A adds, deletes and renames, then B, then A looks",
         {{Side::A, {"lookup", "add:+", "add:+", "delete:3", "rename:4", "lookup"}},
          {Side::B, {"lookup", "add:+", "delete:6", "rename:4", "lookup"}},
          {Side::A, {"lookup"}}}},
        {"B first, then A, then B again",
         {{Side::B, {"add:+", "add:+", "delete:10"}},
          {Side::A, {"rename:11", "delete:12", "add:+", "lookup"}},
          {Side::B, {"rename:11", "add:+", "lookup"}}}},
    };
    Rounds<Turns>("one computer at a time", rows, TitleOf, OneAfterAnother);
}

// A's change reaches B one list file first: A's sync tool is told of that file alone, and B's
// program acts on a pair of which one file is new and the other old; then the rest goes through.
struct HalfDelivered {
    std::string change;    // A's
    const char* first;     // the file that arrives first
    std::string response;  // B's, between two lookups
};

TEST_F(SyncTest, SecondComputerActsWhileAPairIsHalfDelivered)
{
    const std::vector<HalfDelivered> rows{
        {"add:+", NamesFile, "add:+"},       {"add:+", LinksFile, "add:+"},
        {"delete:5", NamesFile, "add:+"},    {"delete:5", LinksFile, "delete:9"},
        {"rename:7", NamesFile, "rename:8"}, {"rename:7", LinksFile, "add:+"},
    };
    Rounds<HalfDelivered>(
        "half delivered", rows,
        [](const HalfDelivered& row) {
            return "A " + row.change + ", " + row.first + " first; B " + row.response;
        },
        [](Round& round, const HalfDelivered& row) {
            round.Act(Side::A, {row.change});
            round.Scan(Side::A, row.first);
            round.WaitArrived(Side::A, row.first);
            round.Act(Side::B, {"lookup", row.response, "lookup"});
            round.Scan(Side::B);
            round.Scan(Side::A);
            round.WaitSettled();
        });
}

// Each turn's change made while the computers cannot reach each other, seen by its own sync tool
// at once; then they meet again.
void WhileOffline(Round& round, const Turns& row)
{
    round.Offline();
    for (const Turn& turn : row.turns) {
        round.Act(turn.side, turn.actions);
        round.Scan(turn.side);
    }
    round.Online();
    round.WaitSettled();
    OneAfterAnother(round, {row.title, row.afterwards});
}

TEST_F(SyncTest, BothComputersChangeWhileOneIsOffline)
{
    const std::vector<Turns> rows{
        {"A adds, then B adds", {{Side::A, {"add:+", "lookup"}}, {Side::B, {"add:+", "lookup"}}}},
        {"A adds, B deletes, A renames", {{Side::A, {"add:+"}}, {Side::B, {"delete:5"}}, {Side::A, {"rename:7"}}}},
        {"A deletes, B renames", {{Side::A, {"delete:5"}}, {Side::B, {"rename:9", "lookup"}}}},
        {"B adds and deletes, A adds", {{Side::B, {"add:+", "delete:6"}}, {Side::A, {"add:+", "lookup"}}}},
        {"A's delete cut short and settled, B adds",
         {{Side::A, {"cut-delete:5"}}, {Side::B, {"add:+"}}, {Side::A, {"lookup"}}}},
        {"A's delete cut short, B adds; A starts again once they meet",
         {{Side::A, {"cut-delete:5"}}, {Side::B, {"add:+", "lookup"}}},
         {{Side::A, {"lookup", "add:+"}}, {Side::B, {"lookup"}}}},
    };
    Rounds<Turns>("offline", rows, TitleOf, WhileOffline);
}

TEST_F(SyncTest, ChangeCutShortOnOneComputerThenBothUsed)
{
    const std::vector<Turns> rows{
        {"A's delete cut short; B used; A starts again",
         {{Side::A, {"cut-delete:5"}}, {Side::B, {"lookup", "add:+", "lookup"}}, {Side::A, {"lookup", "add:+", "lookup"}}}},
        {"A's delete cut short; A starts again; then B",
         {{Side::A, {"cut-delete:5"}}, {Side::A, {"lookup"}}, {Side::B, {"lookup", "delete:8", "lookup"}}}},
        {"A's add cut short; B used; A starts again",
         {{Side::A, {"cut-add:+"}}, {Side::B, {"lookup", "add:+", "delete:6"}}, {Side::A, {"lookup", "add:+"}}}},
        {"B's delete cut short; A used; both again",
         {{Side::B, {"cut-delete:12"}}, {Side::A, {"lookup", "rename:13", "add:+"}}, {Side::B, {"lookup"}},
          {Side::A, {"lookup"}}}},
    };
    Rounds<Turns>("cut short", rows, TitleOf, OneAfterAnother);
}

} // namespace
} // namespace hopolo::test::sync
