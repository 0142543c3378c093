// The list survives the process being killed at any instant. A helper program runs a seeded
// loop of real changes (append, rename, delete, import) on a real folder; the test kills it
// with SIGKILL at random instants, runs the start-up recovery and checks that the list is
// exactly the one before the change that was cut short or the one after it, the files
// parallel, nothing of ours left beside them but whole safety copies of lists the imports
// replaced. Then the loop goes on from there.

#include "store/list_exchange.h"
#include "store/list_store.h"

#include "list_model.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <poll.h>
#include <map>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::ListChange;
using test::ListModel;
using test::TempFolder;

constexpr int Kills = 300;

// A file of a safety copy, by its path in the list's folder: "Sicherungen/<time>/kiv1.wtr".
bool IsSafetyCopy(const std::string& path)
{
    return test::Undated({{path, ""}}).begin()->first
        == std::string(SafetyCopiesFolder) + "/<Zeit>/" + path.substr(path.rfind('/') + 1)
        && (path.ends_with(std::string("/") + NamesExportFile) || path.ends_with(std::string("/") + LinksExportFile));
}
constexpr auto TimeBound = std::chrono::seconds(60);

std::uint64_t Seed()
{
    const char* given = std::getenv("HOPOLO_KILL_SEED");
    return given ? std::stoull(given) : 20250401;
}

// The helper program at work, its announcements read as they come.
class Victim {
public:
    Victim(const fs::path& folder, std::uint64_t seed, std::uint64_t first)
    {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string seedText = std::to_string(seed), firstText = std::to_string(first);
        const std::string program = HOPOLO_CHANGE_LOOP;
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()),
                        const_cast<char*>(seedText.c_str()), const_cast<char*>(firstText.c_str()), nullptr};
        const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        fd_ = out[0];
        if (error != 0)
            throw std::runtime_error("cannot start " + program);
    }
    ~Victim()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(fd_);
    }

    // Reads announcements until the deadline, or until count of them have come; false when
    // the helper has ended by itself.
    bool ReadUntil(Clock::time_point deadline, int count = std::numeric_limits<int>::max())
    {
        while (announced_ < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd ready{fd_, POLLIN, 0};
            const int n = ::poll(&ready, 1, int(std::max<long long>(0, left.count())));
            if (n == 0)
                return true;
            if (!ReadSome())
                return false;
        }
        return true;
    }

    // Kills it and gives whether SIGKILL was what ended it.
    bool Kill()
    {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        while (ReadSome()) {
        }
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // The change announced last: the one under way, or done, when the kill came.
    std::optional<std::uint64_t> Last() const { return last_; }
    int announced() const { return announced_; }
    Clock::time_point firstSeen, lastSeen;

private:
    bool ReadSome()
    {
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                pending_ += buffer[i];
                continue;
            }
            last_ = std::stoull(pending_);
            pending_.clear();
            lastSeen = Clock::now();
            if (announced_++ == 0)
                firstSeen = lastSeen;
        }
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_;
    std::optional<std::uint64_t> last_;
    int announced_ = 0;
};

TEST(KillTest, EveryKilledChangeIsWholeAfterRecovery)
{
    const std::uint64_t seed = Seed();
    std::mt19937_64 random(seed);
    TempFolder dir;
    ListModel model{{"a", "b\n", "a"}, {"1", "2", "3"}};
    dir.Write(NamesFile, model.NamesBytes());
    dir.Write(LinksFile, model.LinksBytes());

    std::uint64_t next = 0;
    // The lists the imports replaced, each as its names and links files; and the most safety
    // copies seen at once.
    std::set<std::pair<std::string, std::string>> replaced;
    size_t safetyCopies = 0;
    double changeSeconds = 0;
    int survived = 0, midChange = 0;
    const auto end = Clock::now() + TimeBound;
    while (survived < Kills && Clock::now() < end) {
        Victim victim(dir.path(), seed, next);
        // Up and running first, then a random instant within the next two changes. The first
        // round lets a few changes pass to measure how long one takes.
        const int count = survived == 0 ? 10 : 1;
        ASSERT_TRUE(victim.ReadUntil(Clock::now() + std::chrono::seconds(20), count) && victim.announced() >= count)
            << "the helper did not start";
        const auto delay = std::chrono::duration<double>(
            std::uniform_real_distribution<double>(0, 2 * changeSeconds)(random));
        ASSERT_TRUE(victim.ReadUntil(Clock::now() + std::chrono::duration_cast<Clock::duration>(delay)))
            << "the helper ended by itself";
        ASSERT_TRUE(victim.Kill()) << "the helper ended by itself";
        if (survived == 0)
            changeSeconds = std::chrono::duration<double>(victim.lastSeen - victim.firstSeen).count()
                / (victim.announced() - 1);

        // What the cut-short change k had started from, and what it was to make.
        const std::uint64_t k = *victim.Last();
        ListModel before = model;
        for (std::uint64_t j = next; j < k; ++j) {
            const ListChange done = test::MakeChange(seed, j, before);
            if (done.kind == ListChange::Kind::Import)
                replaced.insert({before.NamesBytes(), before.LinksBytes()});
            done.ApplyTo(before);
        }
        const ListChange change = test::MakeChange(seed, k, before);
        if (change.kind == ListChange::Kind::Import)
            replaced.insert({before.NamesBytes(), before.LinksBytes()});
        ListModel after = before;
        change.ApplyTo(after);

        for (const auto& [name, bytes] : dir.Tree())
            if (name != NamesFile && name != LinksFile && name != TempFile && !IsSafetyCopy(name)) {
                ++midChange;
                break;
            }
        ListStore(dir.path()).RecoverListFiles();

        const std::string where = "seed " + std::to_string(seed) + ", kill " + std::to_string(survived + 1)
            + ", change " + std::to_string(k) + " (" + change.Describe() + ")";
        for (const auto& [name, bytes] : dir.Snapshot())
            ASSERT_TRUE(name == NamesFile || name == LinksFile || name == TempFile || name == SafetyCopiesFolder)
                << where << ": left " << name;
        // Every safety copy whole, and a list an import replaced. (An import killed after its
        // copy leaves one more than are kept, until an import that is done lets it go.)
        std::map<std::string, std::pair<std::string, std::string>> copies;
        for (const auto& [path, bytes] : dir.Tree()) {
            if (!path.starts_with(std::string(SafetyCopiesFolder) + "/"))
                continue;
            ASSERT_TRUE(IsSafetyCopy(path)) << where << ": left " << path;
            auto& pair = copies[path.substr(0, path.rfind('/'))];
            (path.ends_with(NamesExportFile) ? pair.first : pair.second) = bytes;
        }
        for (const auto& [folder, pair] : copies)
            ASSERT_TRUE(replaced.count(pair)) << where << ": " << folder << " holds no list an import replaced";
        safetyCopies = std::max(safetyCopies, copies.size());
        ListModel now;
        try {
            now = test::ReadModel(dir.path().string());
        } catch (const std::exception& error) {
            FAIL() << where << ": " << error.what();
        }
        ASSERT_EQ(now.names.size(), now.links.size()) << where << ": the files are not parallel";
        if (now == after) {
            model = after;
            next = k + 1;
        } else {
            ASSERT_TRUE(now == before) << where << ": the list is neither as before the change nor as after it";
            model = before;
            next = k;
        }
        ++survived;
    }
    std::cout << "kills survived: " << survived << " (" << midChange
              << " of them in the middle of a change, its journal or side files left behind), " << next
              << " changes made, up to " << safetyCopies << " safety copies at once, seed " << seed << "\n";
    EXPECT_GT(survived, 0);
    // Kills between two changes prove nothing of recovery: many must cut a change short (the
    // helper's paused calls make a change last long enough that more than half do, on any disk).
    EXPECT_GE(midChange, std::max(10, survived / 4))
        << "only " << midChange << " of " << survived << " kills landed in the middle of a change";
}

} // namespace
} // namespace hopolo
