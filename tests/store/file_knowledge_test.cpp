// What the store keeps of each list file between two looks (its form, its line count, its last
// bytes): an add reads no more than what changed since, and nothing the store wrote itself is
// trusted over what the file now holds.

#include "store/list_store.h"

#include "files/error.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>

namespace hopolo {
namespace {

using test::TempFolder;

// Another program writes over the names file in place, at the same length, the moment the
// store's append of it has reached the disk: before the store could take any stamp of it.
class RewrittenAfterTheAppend : public files::SysCalls {
public:
    explicit RewrittenAfterTheAppend(std::string bytes) : bytes_(std::move(bytes)) {}

    int open(const char* path, int flags, mode_t mode) override
    {
        const int fd = SysCalls::open(path, flags, mode);
        if (fd >= 0 && (flags & O_APPEND) && std::filesystem::path(path).filename() == NamesFile)
            appending_[fd] = path;
        return fd;
    }
    int fsync(int fd) override
    {
        const int result = SysCalls::fsync(fd);
        if (const auto it = appending_.find(fd); it != appending_.end() && !bytes_.empty()) {
            const int other = ::open(it->second.c_str(), O_WRONLY);
            EXPECT_EQ(::write(other, bytes_.data(), bytes_.size()), ssize_t(bytes_.size()));
            ::close(other);
            bytes_.clear();
        }
        return result;
    }
    int close(int fd) override
    {
        appending_.erase(fd);
        return SysCalls::close(fd);
    }

private:
    std::string bytes_;
    std::map<int, std::string> appending_;
};

struct RewriteCase {
    const char* label;
    std::string names;     // before the add of "n"
    std::string rewritten; // what the other program writes, as long as the names after the add
    EntryRef second;       // the second name as the rewritten file holds it
    std::string namesAfter; // once "m" is added too
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.label; }

class RewrittenInPlace : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewrittenInPlace, IsReadInItsNewForm)
{
    const RewriteCase& c = GetParam();
    ASSERT_EQ(c.rewritten.size(), c.names.size() + 3);
    TempFolder dir;
    dir.Put({{"dat1.kiv", c.names}, {"dat2.kiv", "1\r\n2\r\n"}});
    RewrittenAfterTheAppend sys(c.rewritten);
    ListStore store(dir.path(), sys);
    ASSERT_EQ(store.FindLink({"cd", "2"}), "2");
    store.AppendEntry("n", "3");
    ASSERT_EQ(dir.Read("dat1.kiv"), c.rewritten);

    EXPECT_EQ(store.FindLink(c.second), "2");
    store.AppendEntry("m", "4");
    EXPECT_EQ(dir.Read("dat1.kiv"), c.namesAfter);
    EXPECT_EQ(dir.Read("dat2.kiv"), "1\r\n2\r\n3\r\n4\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    ListFiles, RewrittenInPlace,
    testing::Values(RewriteCase{"WithLfLineEnds", "ab\r\ncd\r\n", "abcd\ncde\nn\n", {"cde", "2"}, "abcd\r\ncde\r\nn\r\nm\r\n"},
                    RewriteCase{"InUtf8", "ab\r\ncd\r\n", "\xC3\xA4\r\ncd\r\nn\r\n", {"cd", "2"}, "\xE4\r\ncd\r\nn\r\nm\r\n"}),
    [](const testing::TestParamInfo<RewriteCase>& info) { return info.param.label; });

// The system calls as they are, every byte read counted.
class CountingReads : public files::SysCalls {
public:
    ssize_t read(int fd, void* buffer, size_t count) override
    {
        const ssize_t n = SysCalls::read(fd, buffer, count);
        if (n > 0)
            bytes += size_t(n);
        return n;
    }
    size_t bytes = 0;
};

// An add reads what changed since the store last looked, whoever changed it, and no more: a
// file written over elsewhere is read through again.
TEST(AddReading, OnlyWhatChangedSince)
{
    std::string names, links;
    char line[64];
    for (int i = 0; i < 20000; ++i) {
        std::snprintf(line, sizeof line, "Eintrag %05d\r\n", i);
        names += line;
        std::snprintf(line, sizeof line, "http://www.example.org/%05d\r\n", i);
        links += line;
    }
    TempFolder dir;
    dir.Put({{"dat1.kiv", names}, {"dat2.kiv", links}});
    // Past the tick of the clock the files were written in: what is read of them now counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    CountingReads sys;
    ListStore store(dir.path(), sys);
    ASSERT_EQ(store.FindLink({"Eintrag 00001", "http://www.example.org/00001"}), "http://www.example.org/00001");

    // The journal's fingerprints of each file's first and last 4 KiB (files::EdgeSize), the
    // journal's first bytes, the bytes added with the ends kept.
    constexpr size_t Little = 5 * 4096;
    for (int i = 0; i < 3; ++i) {
        sys.bytes = 0;
        store.AppendEntry("Neu", "http://neu.example/");
        EXPECT_LT(sys.bytes, Little) << "add " << i + 1;
    }
    dir.Put({{"dat1.kiv", dir.Read("dat1.kiv") + "Skript\r\n"}, {"dat2.kiv", dir.Read("dat2.kiv") + "http://skript/\r\n"}});
    sys.bytes = 0;
    store.AppendEntry("Neu", "http://neu.example/");
    EXPECT_LT(sys.bytes, Little) << "after another program's append";

    // The same entries saved again by an editor on Linux, with LF line ends.
    std::string edited;
    for (char c : dir.Read("dat1.kiv"))
        if (c != '\r')
            edited += c;
    dir.Write("dat1.kiv", edited);
    sys.bytes = 0;
    store.AppendEntry("Neu", "http://neu.example/");
    EXPECT_GE(sys.bytes, edited.size()) << "the names file written over was not read again";
    EXPECT_EQ(store.FindLink({"Skript", "http://skript/"}), "http://skript/");
    EXPECT_EQ(dir.Read("dat1.kiv").find('\n'), dir.Read("dat1.kiv").find("\r\n") + 1) << "not in the list's form";
}

} // namespace
} // namespace hopolo
