// Three copies of the program change one list at once, each adding entries of its own and
// deleting and renaming some of them again, while a fourth keeps doing what a copy does as it
// starts (the recovery, the start-up check, reading the names) and exports the list. Afterwards
// the list holds exactly what the three did: both files of one length, every name beside its
// own link, each copy's entries in the order it made them, nothing lost, nothing doubled; and
// every export the fourth made shows the list of one moment.

#include "store/list_exchange.h"
#include "store/list_store.h"

#include "files/error.h"
#include "list_model.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hopolo {
namespace {

// What the copies reported through the pipe, once every one of them has ended; closes it.
std::string ReadToTheEnd(int fd)
{
    std::string bytes;
    char buffer[1024];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, size_t(n));
    ::close(fd);
    return bytes;
}

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ListChange;
using test::ListModel;
using test::TempFolder;

constexpr int Writers = 3;
constexpr int EntriesPerWriter = 150;
constexpr auto TimeBound = 150s;
// Long enough that no copy gives up while the others take their turns.
constexpr auto PatientWait = 60s;

std::string Name(int writer, int i) { return "w" + std::to_string(writer) + " entry " + std::to_string(i); }
std::string Link(int writer, int i) { return "http://w" + std::to_string(writer) + ".example/" + std::to_string(i); }

// The link that belongs to a name, renamed or not; empty for a name no copy made.
std::string OwnLink(const std::string& name)
{
    if (name == DefaultName)
        return MakerLink;
    int writer = 0, i = 0;
    if (std::sscanf(name.c_str(), "w%d entry %d", &writer, &i) != 2)
        return {};
    return name == Name(writer, i) || name == Name(writer, i) + "'" ? Link(writer, i) : std::string();
}

// Writer w's changes, in its order: every entry added, every third deleted again the change
// after, and now and then one renamed.
std::vector<ListChange> ChangesOf(int w)
{
    using Kind = ListChange::Kind;
    std::vector<ListChange> changes;
    for (int i = 0; i < EntriesPerWriter; ++i) {
        changes.push_back({Kind::Append, Name(w, i), Link(w, i), {}});
        if (i % 3 == 2)
            changes.push_back({Kind::Delete, Name(w, i - 1), {}, {}});
        if (i % 7 == 6)
            changes.push_back({Kind::Rename, Name(w, i - 3), Name(w, i - 3) + "'", {}});
    }
    return changes;
}

// Lines of a file this program wrote.
std::vector<std::string> LinesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> lines;
    for (size_t begin = 0, end; begin < bytes.size(); begin = end + 2) {
        end = bytes.find("\r\n", begin);
        if (end == std::string::npos)
            end = bytes.size();
        lines.push_back(bytes.substr(begin, end - begin));
    }
    return lines;
}

// Runs body in a child process that reports one line through report, beginning with who; its
// exit status is 0 when body gives an empty complaint.
pid_t Child(const std::string& who, int report, int closeInChild,
            const std::function<std::string(std::string& complaint)>& body)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (closeInChild >= 0)
        ::close(closeInChild);
    files::SetLockWait(std::chrono::duration_cast<std::chrono::milliseconds>(PatientWait));
    std::string complaint;
    std::string line = who + ": ";
    try {
        line += body(complaint);
    } catch (const std::exception& error) {
        complaint = error.what();
    }
    line += complaint.empty() ? "" : " (" + complaint.substr(0, 200) + ")";
    line += "\n";
    const bool told = ::write(report, line.data(), line.size()) == ssize_t(line.size());
    ::_exit(complaint.empty() && told ? 0 : 1);
}

// True once the test has closed the other end of stop.
bool Stopped(int stop)
{
    pollfd ready{stop, POLLIN, 0};
    return ::poll(&ready, 1, 0) == 1;
}

// Where the copies are: all in one folder, or in two whose list files are links to one pair
// in a third (as a list kept in a synced folder is set up), one of them through a chain of two
// links, the other straight.
enum class Layout { OneFolder, TwoFolders, ThroughAChain };

void PrintTo(Layout layout, std::ostream* os)
{
    *os << (layout == Layout::OneFolder ? "one folder" : layout == Layout::TwoFolders ? "two folders" : "a chain");
}

class Concurrency : public testing::TestWithParam<Layout> {};

TEST_P(Concurrency, ChangesOfSeveralCopiesAtOnceAllArriveWhole)
{
    TempFolder root, exportDir;
    const std::filesystem::path pair = root / "pair";
    std::filesystem::create_directory(pair);
    ASSERT_EQ(ListStore(pair).CheckListFiles(), ListStore::Check::Seeded);
    // The folder copy number i works in.
    std::vector<std::filesystem::path> folders{pair};
    if (GetParam() == Layout::TwoFolders) {
        root.Put({{"a/dat1.kiv", "-> ../pair/dat1.kiv"}, {"a/dat2.kiv", "-> ../pair/dat2.kiv"},
                  {"b/dat1.kiv", "-> " + (pair / NamesFile).string()},
                  {"b/dat2.kiv", "-> " + (pair / LinksFile).string()}});
        folders = {root / "a", root / "b"};
    } else if (GetParam() == Layout::ThroughAChain) {
        root.Put({{"a/dat1.kiv", "-> ../step/dat1.kiv"}, {"a/dat2.kiv", "-> ../step/dat2.kiv"},
                  {"step/dat1.kiv", "-> ../pair/dat1.kiv"}, {"step/dat2.kiv", "-> ../pair/dat2.kiv"},
                  {"b/dat1.kiv", "-> " + (pair / NamesFile).string()},
                  {"b/dat2.kiv", "-> " + (pair / LinksFile).string()}});
        folders = {root / "a", root / "b"};
    }
    auto folderOf = [&](int copy) { return folders[size_t(copy) % folders.size()]; };
    int report[2], stop[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const Clock::time_point begun = Clock::now();

    // The copy that keeps starting: each round a new store, as a new process has.
    const pid_t starter = Child("starting copy", report[1], stop[1], [&](std::string& complaint) {
        int rounds = 0, mixed = 0;
        while (!Stopped(stop[0])) {
            ListStore store(folderOf(rounds));
            store.RecoverListFiles();
            if (store.CheckListFiles() != ListStore::Check::Present)
                complaint = "the start did not find the list";
            store.ReadNames();
            ExportListFormat(store, ExportFolder(exportDir.path()));
            const std::vector<std::string> names = LinesOf(exportDir / NamesExportFile);
            const std::vector<std::string> links = LinesOf(exportDir / LinksExportFile);
            bool whole = names.size() == links.size();
            for (size_t i = 0; whole && i < names.size(); ++i)
                whole = OwnLink(names[i]) == links[i];
            mixed += whole ? 0 : 1;
            ++rounds;
            std::this_thread::sleep_for(2ms);
        }
        if (mixed > 0)
            complaint = "exports not of one moment";
        // Every round but the last began before the writers were done: a few prove the starts
        // and the exports ran among their changes.
        if (rounds < 3)
            complaint = "too few starts while the writers ran";
        return "starts " + std::to_string(rounds) + ", exports not of one moment " + std::to_string(mixed);
    });
    ::close(stop[0]);

    std::vector<pid_t> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.push_back(Child("writer " + std::to_string(w), report[1], stop[1], [&, w](std::string& complaint) {
            ListStore store(folderOf(w));
            int failed = 0;
            for (const ListChange& change : ChangesOf(w)) {
                try {
                    change.ApplyTo(store);
                } catch (const Error& error) {
                    if (failed++ == 0)
                        complaint = error.what();
                }
                // A moment between two changes, as between two of a user's: the other copies
                // get their turns among these, not only after them.
                std::this_thread::sleep_for(1ms);
            }
            return "changes failed " + std::to_string(failed);
        }));
    }

    // Bounded: a copy that hangs is killed, and the test fails.
    bool inTime = true;
    auto reap = [&](pid_t copy) {
        int status = 0;
        while (::waitpid(copy, &status, WNOHANG) == 0) {
            if (Clock::now() - begun > TimeBound) {
                inTime = false;
                ::kill(copy, SIGKILL);
            }
            std::this_thread::sleep_for(5ms);
        }
        return status;
    };
    std::map<pid_t, int> statuses;
    for (pid_t writer : writers)
        statuses[writer] = reap(writer);
    ::close(stop[1]);
    const int starterStatus = reap(starter);
    const auto took = std::chrono::duration<double>(Clock::now() - begun).count();

    ::close(report[1]);
    const std::string reports = ReadToTheEnd(report[0]);

    EXPECT_TRUE(inTime) << "not done within " << TimeBound.count() << " s";
    for (const auto& [writer, status] : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << reports;
    EXPECT_TRUE(WIFEXITED(starterStatus) && WEXITSTATUS(starterStatus) == 0) << reports;

    // What each copy made, in its order.
    std::vector<ListModel> expected(Writers);
    size_t expectedLines = 1;
    for (int w = 0; w < Writers; ++w) {
        for (const ListChange& change : ChangesOf(w))
            change.ApplyTo(expected[w]);
        expectedLines += expected[w].names.size();
    }

    const std::vector<std::string> names = LinesOf(pair / NamesFile);
    const std::vector<std::string> links = LinesOf(pair / LinksFile);
    // Entries are told apart by their links, each of which a single change made.
    std::vector<ListModel> found(Writers);
    std::map<std::string, int> linkCount;
    int mispaired = 0;
    for (size_t i = 0; i < std::max(names.size(), links.size()); ++i) {
        const std::string name = i < names.size() ? names[i] : "<none>";
        const std::string link = i < links.size() ? links[i] : "<none>";
        if (OwnLink(name) != link)
            ++mispaired;
        if (i < links.size())
            ++linkCount[link];
        int w = 0, entry = 0;
        if (std::sscanf(link.c_str(), "http://w%d.example/%d", &w, &entry) == 2 && w >= 0 && w < Writers)
            found[w].Append(name, link);
    }
    int lost = 0, doubled = 0, deletedBack = 0;
    std::set<std::string> made{MakerLink};
    for (const ListModel& model : expected)
        for (const std::string& link : model.links) {
            made.insert(link);
            const auto it = linkCount.find(link);
            lost += it == linkCount.end() ? 1 : 0;
            doubled += it != linkCount.end() && it->second > 1 ? 1 : 0;
        }
    for (const auto& [link, count] : linkCount)
        deletedBack += made.count(link) ? 0 : count;

    std::ostringstream summary;
    summary << "names " << names.size() << " lines, links " << links.size() << " lines (made: " << expectedLines
            << "); beside another entry's link " << mispaired << "; lost " << lost << "; doubled " << doubled
             << "; deleted ones back " << deletedBack << "; " << took << " s\n" << reports;
    std::cout << summary.str();

    EXPECT_EQ(names.size(), expectedLines);
    EXPECT_EQ(links.size(), expectedLines);
    EXPECT_EQ(mispaired, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(deletedBack, 0);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), DefaultName) << "the entry the list began with";
    for (int w = 0; w < Writers; ++w)
        EXPECT_TRUE(found[w] == expected[w]) << "writer " << w << "'s entries are not the ones it made, in its order";
    // Every change over, nothing of one is left beside the list.
    for (const auto& [path, bytes] : root.Tree()) {
        const std::string name = std::filesystem::path(path).filename().string();
        EXPECT_TRUE(name == NamesFile || name == LinksFile || name == TempFile) << "left beside the list: " << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Copies, Concurrency, testing::Values(Layout::OneFolder, Layout::TwoFolders, Layout::ThroughAChain),
                         [](const testing::TestParamInfo<Layout>& info) {
                             return info.param == Layout::OneFolder    ? "InOneFolder"
                                 : info.param == Layout::TwoFolders ? "ThroughTwoFolders"
                                                                    : "ThroughAChainOfTwoLinks";
                         });

// Two lists behind one folder that is a link, flipped from one to the other again and again
// while copies working through it change the list: each change works on one list from its
// first call to its last, so both lists keep every name beside its own link, no entry is made
// twice, and nothing of a change is left beside either.
TEST(FlippedFolder, EveryChangeStaysInOneList)
{
    constexpr auto Running = 2s;
    TempFolder root;
    for (const char* list : {"one", "two"}) {
        std::filesystem::create_directory(root / list);
        ASSERT_EQ(ListStore(root / list).CheckListFiles(), ListStore::Check::Seeded);
    }
    std::filesystem::create_directory_symlink("one", root / "now");
    root.Put({{"work/dat1.kiv", "-> ../now/dat1.kiv"}, {"work/dat2.kiv", "-> ../now/dat2.kiv"}});
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const Clock::time_point begun = Clock::now();

    std::vector<pid_t> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.push_back(Child("writer " + std::to_string(w), report[1], -1, [&, w](std::string& complaint) {
            ListStore store(root / "work");
            int made = 0, failed = 0;
            for (const ListChange& change : ChangesOf(w)) {
                if (Clock::now() - begun > Running)
                    break;
                try {
                    change.ApplyTo(store);
                    ++made;
                } catch (const Error& error) {
                    if (failed++ == 0)
                        complaint = error.what();
                }
            }
            return "changes made " + std::to_string(made) + ", failed " + std::to_string(failed);
        }));
    }
    // Flipped as a sync tool or a user would: a new link put over the old one in one step.
    int flips = 0;
    std::vector<int> statuses;
    for (pid_t writer : writers) {
        int status = 0;
        while (::waitpid(writer, &status, WNOHANG) == 0) {
            if (Clock::now() - begun > 10 * Running)
                ::kill(writer, SIGKILL);
            std::filesystem::create_directory_symlink(++flips % 2 ? "two" : "one", root / "next");
            std::filesystem::rename(root / "next", root / "now");
            std::this_thread::sleep_for(3ms);
        }
        statuses.push_back(status);
    }
    ::close(report[1]);
    const std::string reports = ReadToTheEnd(report[0]);
    std::cout << flips << " flips\n" << reports;
    for (int status : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << reports;

    std::map<std::string, int> linkCount;
    for (const char* list : {"one", "two"}) {
        const std::vector<std::string> names = LinesOf(root / list / NamesFile);
        const std::vector<std::string> links = LinesOf(root / list / LinksFile);
        EXPECT_EQ(names.size(), links.size()) << list;
        for (size_t i = 0; i < std::min(names.size(), links.size()); ++i) {
            EXPECT_EQ(OwnLink(names[i]), links[i]) << list << ", line " << i + 1 << ": " << names[i];
            ++linkCount[links[i]];
        }
    }
    for (const auto& [link, count] : linkCount)
        EXPECT_TRUE(count == 1 || link == MakerLink) << link << " is there " << count << " times";
    for (const auto& [path, bytes] : root.Tree()) {
        const std::string name = std::filesystem::path(path).filename().string();
        EXPECT_TRUE(name == NamesFile || name == LinksFile || name == TempFile || path == "now") << "left: " << path;
    }
}

} // namespace
} // namespace hopolo
