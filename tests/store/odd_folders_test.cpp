// List files that are symbolic links, and a list folder the program may not write to.

#include "store/list_exchange.h"
#include "store/list_store.h"

#include "files/error.h"
#include "left_over_change.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cerrno>
#include <cstring>
#include <functional>
#include <grp.h>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::With;
using Tree = std::map<std::string, std::string>;
using Change = std::function<void(ListStore&)>;

struct LinkCase {
    const char* label;
    Change change;
    Tree after; // the whole tree below the folder
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.label; }

class LinkedListFiles : public testing::TestWithParam<LinkCase> {};

// A list kept elsewhere (a synced folder, say) through links: every change reaches the files
// the links lead to, the links stay links, and nothing is left beside either.
TEST_P(LinkedListFiles, ChangeTheFilesTheLinksLeadTo)
{
    TempFolder dir;
    dir.Put({{"dat1.kiv", "-> sync/names.kiv"},
             {"dat2.kiv", "-> " + (dir / "sync/links.kiv").string()},
             {"sync/names.kiv", "a\r\nb\r\n"},
             {"sync/links.kiv", "1\r\n2\r\n"},
             {"sync/other", "kept"}});
    ListStore store(dir.path());
    ASSERT_EQ(store.CheckListFiles(), ListStore::Check::Present);

    GetParam().change(store);

    Tree after = GetParam().after;
    for (auto& [name, bytes] : after)
        if (bytes == "-> <absolute>")
            bytes = "-> " + (dir / "sync/links.kiv").string();
    EXPECT_EQ(test::Undated(dir.Tree()), after);
}

const Tree Links{{"dat1.kiv", "-> sync/names.kiv"}, {"dat2.kiv", "-> <absolute>"}, {"sync/other", "kept"}};

INSTANTIATE_TEST_SUITE_P(
    ListFiles, LinkedListFiles,
    testing::Values(
        LinkCase{"Append", [](ListStore& s) { s.AppendEntry("n", "l"); },
                 With(Links, {{"sync/names.kiv", "a\r\nb\r\nn\r\n"}, {"sync/links.kiv", "1\r\n2\r\nl\r\n"}})},
        LinkCase{"Rename", [](ListStore& s) { s.RenameEntry("a", "z"); },
                 With(Links, {{"sync/names.kiv", "z\r\nb\r\n"}, {"sync/links.kiv", "1\r\n2\r\n"}, {"kiv.tmp", "z\r\nb\r\n"}})},
        LinkCase{"Delete", [](ListStore& s) { s.DeleteEntry({"a", "1"}); },
                 With(Links, {{"sync/names.kiv", "b\r\n"}, {"sync/links.kiv", "2\r\n"}, {"kiv.tmp", "2\r\n"}})},
        // The safety copy holds what the links led to.
        LinkCase{"ReplaceList", [](ListStore& s) { s.ReplaceList("x\r\n", "9\r\n"); },
                 With(Links, {{"sync/names.kiv", "x\r\n"}, {"sync/links.kiv", "9\r\n"},
                              {"Sicherungen/<Zeit>/kiv1.wtr", "a\r\nb\r\n"}, {"Sicherungen/<Zeit>/kiv2.wtr", "1\r\n2\r\n"}})},
        // The reset resets the list the links lead to: its files go, the links stay and lead
        // to where the next start makes it anew; the list as it was is kept as a safety copy.
        LinkCase{"ResetRemovesTheFilesTheLinksLeadTo", [](ListStore& s) { s.ResetList(); },
                 With(Links, {{"Sicherungen/<Zeit>/kiv1.wtr", "a\r\nb\r\n"}, {"Sicherungen/<Zeit>/kiv2.wtr", "1\r\n2\r\n"}})}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.label; });

TEST(LinkedListFilesStart, SeedsThroughLinksToFilesNotYetThere)
{
    TempFolder dir;
    dir.Put({{"dat1.kiv", "-> sync/names.kiv"}, {"dat2.kiv", "-> sync/links.kiv"}, {"sync/other", "kept"}});
    ListStore store(dir.path());

    EXPECT_EQ(store.CheckListFiles(), ListStore::Check::Seeded);
    EXPECT_EQ(dir.Tree(), (Tree{{"dat1.kiv", "-> sync/names.kiv"}, {"dat2.kiv", "-> sync/links.kiv"},
                                {"sync/names.kiv", std::string(DefaultName) + "\r\n"},
                                {"sync/links.kiv", std::string(MakerLink) + "\r\n"},
                                {"sync/other", "kept"}}));
}

// List files whose links lead into two folders cannot be changed as one: the change is refused,
// naming both folders, and nothing is written; a link into a folder that is not there holds
// the list's own folder, and the change fails naming the missing one.
struct ApartCase {
    const char* label;
    Tree tree;
    Change change;
    const char* message; // <dir> for the folder
};

void PrintTo(const ApartCase& c, std::ostream* os) { *os << c.label; }

class ListFilesApart : public testing::TestWithParam<ApartCase> {};

TEST_P(ListFilesApart, RefuseTheChangeAndSaySo)
{
    TempFolder dir;
    dir.Put(GetParam().tree);
    const Tree before = dir.Tree();
    std::string message = GetParam().message;
    for (size_t at; (at = message.find("<dir>")) != std::string::npos;)
        message.replace(at, 5, dir.path().string());
    try {
        ListStore store(dir.path());
        GetParam().change(store);
        FAIL() << "the change went through";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), message);
    }
    EXPECT_EQ(dir.Tree(), before);
}

INSTANTIATE_TEST_SUITE_P(
    ListFiles, ListFilesApart,
    testing::Values(
        ApartCase{"SeedingBesideANamesLinkElsewhere", {{"dat1.kiv", "-> sync/names.kiv"}, {"sync/other", "kept"}},
                  [](ListStore& s) { s.CheckListFiles(); },
                  "Ordner <dir>: Die Dateien einer Änderung müssen in einem Ordner liegen: dat2.kiv liegt in <dir>, "
                  "die übrigen in <dir>/sync."},
        ApartCase{"AppendThroughLinksIntoTwoFolders",
                  {{"dat1.kiv", "-> names/list"}, {"dat2.kiv", "-> links/list"}, {"names/list", "a\r\n"},
                   {"links/list", "1\r\n"}},
                  [](ListStore& s) { s.AppendEntry("n", "l"); },
                  "Die Dateien einer Änderung müssen in einem Ordner liegen: dat2.kiv liegt in <dir>/links, "
                  "die übrigen in <dir>/names."},
        ApartCase{"SeedingThroughALinkIntoAMissingFolder", {{"dat1.kiv", "-> gone/names"}, {"dat2.kiv", "-> gone/links"}},
                  [](ListStore& s) { s.CheckListFiles(); },
                  "Ordner <dir>: Der Ordner <dir>/gone, in den dat1.kiv führt, ist nicht vorhanden."}),
    [](const testing::TestParamInfo<ApartCase>& info) { return info.param.label; });

// Throws, naming the system call that failed: a child that never ran must not pass as one
// that raised no error.
[[noreturn]] void CallFailed(const char* call)
{
    throw std::runtime_error(std::string(call) + " failed: " + std::strerror(errno));
}

// Runs change in a child process that may not write to the folder, and gives the error it
// raised ("" for none). Root ignores permission bits, so as root the child first becomes the
// unprivileged user nobody, owner of the folder and its files. Throws when the child cannot be
// started, or does not hand over its result and end by itself.
// Read and enter, as a folder the program may not write to; enter only, as a folder whose
// list the program may not see (mode 711 to anyone but its owner).
const fs::perms ReadOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
    | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
const fs::perms EnterOnly = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

std::string InReadOnlyFolder(const TempFolder& dir, const Change& change, fs::perms mode = ReadOnly)
{
    const bool root = ::geteuid() == 0;
    constexpr uid_t Nobody = 65534;
    if (root) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path()))
            EXPECT_EQ(::lchown(entry.path().c_str(), Nobody, Nobody), 0);
        EXPECT_EQ(::chown(dir.path().c_str(), Nobody, Nobody), 0);
    }
    fs::permissions(dir.path(), mode);
    struct Writable { // again, on every way out, so that the folder can be removed
        const fs::path& path;
        ~Writable() { fs::permissions(path, fs::perms::owner_all, fs::perm_options::add); }
    } writable{dir.path()};
    int pipe[2];
    if (::pipe(pipe) != 0)
        CallFailed("pipe");
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pipe[0]);
        ::close(pipe[1]);
        errno = error;
        CallFailed("fork");
    }
    if (child == 0) {
        ::close(pipe[0]);
        std::string result = "the child could not drop its rights";
        if (!root || (::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0)) {
            try {
                ListStore store(dir.path());
                change(store);
                result.clear();
            } catch (const Error& error) {
                result = error.what();
            }
        }
        result.insert(0, "="); // handed over, if empty
        const ssize_t written = ::write(pipe[1], result.data(), result.size());
        ::_exit(written == ssize_t(result.size()) ? 0 : 1);
    }
    ::close(pipe[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno != EINTR) {
            ::close(pipe[0]);
            CallFailed("read from the child");
        }
        if (n > 0)
            result.append(buffer, size_t(n));
    }
    ::close(pipe[0]);
    int status = -1; // none until waitpid gives it
    if (::waitpid(child, &status, 0) != child)
        CallFailed("waitpid");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child did not end by itself with success (wait status "
                                 + std::to_string(status) + "), having handed over \"" + result + "\"");
    if (!result.starts_with("="))
        throw std::runtime_error("the child handed over no result");
    return result.substr(1);
}

struct ReadOnlyCase {
    const char* label;
    Change change;
    const char* named; // the file the message names
    bool copyFirst = false; // the change keeps a safety copy first, which is what fails
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.label; }

class ReadOnlyFolder : public testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyFolder, RefusesTheChangeNamingTheErrorAndChangesNothing)
{
    TempFolder dir;
    dir.Put({{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}});
    const Tree before = dir.Tree();

    const std::string error = InReadOnlyFolder(dir, GetParam().change);

    const std::string reason = std::string(" kann nicht angelegt werden: ") + GetParam().named + " (Zugriff verweigert)";
    if (GetParam().copyFirst)
        EXPECT_EQ(error, "Die Sicherungskopie der Liste kann nicht angelegt werden ( " + (dir / "Sicherungen").string()
                             + " ): Ordner" + reason + "\nEs wurde nichts geändert.");
    else
        EXPECT_EQ(error, "Datei" + reason);
    EXPECT_EQ(dir.Tree(), before);
}

INSTANTIATE_TEST_SUITE_P(
    ListFiles, ReadOnlyFolder,
    testing::Values(ReadOnlyCase{"Append", [](ListStore& s) { s.AppendEntry("n", "l"); }, "dat1.kiv"},
                    ReadOnlyCase{"Rename", [](ListStore& s) { s.RenameEntry("a", "z"); }, "kiv.tmp"},
                    ReadOnlyCase{"Delete", [](ListStore& s) { s.DeleteEntry({"a", "1"}); }, "kiv.tmp"},
                    ReadOnlyCase{"ReplaceList", [](ListStore& s) { s.ReplaceList("x\r\n", "9\r\n"); }, "Sicherungen", true},
                    ReadOnlyCase{"Reset", [](ListStore& s) { s.ResetList(); }, "Sicherungen", true}),
    [](const testing::TestParamInfo<ReadOnlyCase>& info) { return info.param.label; });

// Reading needs no write access, and neither does a start with nothing to recover; seeding
// a list there fails, naming the folder and the reason.
TEST(ReadOnlyFolderStart, ReadsRecoversNothingAndFailsToSeed)
{
    TempFolder dir;
    // As the last run of the program left it: the journal cleared.
    dir.Put({{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}, {test::OwnJournal(), std::string(4096, '\0')}});
    EXPECT_EQ(InReadOnlyFolder(dir, [](ListStore& s) {
                  s.RecoverListFiles();
                  if (s.CheckListFiles() != ListStore::Check::Present || s.FindLink({"a", "1"}) != "1")
                      throw Error("the list did not read");
              }),
              "");
    EXPECT_EQ(dir.Read(test::OwnJournal()), std::string(4096, '\0'));

    TempFolder empty;
    EXPECT_EQ(InReadOnlyFolder(empty, [](ListStore& s) {
                  s.RecoverListFiles();
                  s.CheckListFiles();
              }),
              "Ordner " + empty.path().string() + ": Datei kann nicht angelegt werden: dat1.kiv (Zugriff verweigert)");
    EXPECT_EQ(empty.Tree(), Tree{});
}

// Where the folder may be entered but not listed, the start and the reads work as before there
// were holds; so does a start whose export folder cannot be opened, with no export to settle.
TEST(EnterOnlyFolderStart, RecoversNothingAndReads)
{
    for (const bool journal : {true, false}) {
        TempFolder dir;
        dir.Put({{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}});
        if (journal)
            dir.Put({{test::OwnJournal(), std::string(4096, '\0')}});
        const Tree before = dir.Tree();
        EXPECT_EQ(InReadOnlyFolder(
                      dir,
                      [](ListStore& s) {
                          s.RecoverListFiles();
                          RecoverExport(ExportFolder(s.folder().dir()));
                          if (s.CheckListFiles() != ListStore::Check::Present || s.ReadNames().size() != 1
                              || s.FindLink({"a", "1"}) != "1")
                              throw Error("the list did not read");
                      },
                      EnterOnly),
                  "")
            << (journal ? "with" : "without") << " a cleared journal";
        EXPECT_EQ(dir.Tree(), before);
    }
}

TEST(MissingHomeFolder, HoldsNoExportToSettle)
{
    TempFolder dir;
    EXPECT_NO_THROW(RecoverExport(ExportFolder(dir / "missing")));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

} // namespace
} // namespace hopolo
