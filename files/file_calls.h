#pragma once

// The steps the file layer is built from, shared by its reading and its changing half.
// Used inside files/ only.

#include "files/files.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace hopolo::files::detail {

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& file, int error);

// An open file descriptor that is closed on every path. Close() reports its failure;
// the destructor only cleans up after an error that is already on its way.
class Descriptor {
public:
    Descriptor(SysCalls& sys, int fd) : sys_(sys), fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            sys_.close(fd_);
    }
    int get() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int Release() { return std::exchange(fd_, -1); }
    int Close();

private:
    SysCalls& sys_;
    int fd_;
};

// Writes all of bytes; gives 0 or the error.
int WriteAll(SysCalls& sys, int fd, std::string_view bytes);

// Gives 0 or the error. A file system that cannot sync is no failure of ours.
int Sync(SysCalls& sys, int fd);

void SyncFolder(SysCalls& sys, const std::filesystem::path& dir);

// For roll-backs: an error is already on its way, and it is the one to report.
void SyncFolderIfPossible(SysCalls& sys, const std::filesystem::path& dir) noexcept;

// File names compare without regard to letter case (ASCII), as on the disks the lists come from.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The file a name stands for once symbolic links are followed to the end of their chain, so
// that a change reaches the file a link leads to (a list kept in a synced folder, say) instead
// of replacing the link.
std::filesystem::path FollowLinks(std::filesystem::path path);

// Where the file at path really is: its links followed, and the folder it ends in named as the
// system names it, every link on the way followed (a folder reached through a link included),
// so that each route to one file gives one path. A folder that does not exist is left as named.
std::filesystem::path RealPath(const std::filesystem::path& path);

// A name beside target that no other file of the program uses: "." + name + "." + kind + "-…".
std::filesystem::path SideName(const std::filesystem::path& target, const char* kind);

// True for a name that SideName made for a file called of (for any file, when of is empty).
bool IsSideName(std::string_view name, std::string_view of = {});

// Creates path afresh with bytes, synced (unless durable is false) and closed; on failure
// nothing is left behind. Errors name shownAs, the file the user knows.
void WriteNewFile(SysCalls& sys, const std::filesystem::path& path,
                  const std::filesystem::path& shownAs, std::string_view bytes, bool durable = true);

// The whole content of the file at path. Throws Error.
std::string ReadFileAt(SysCalls& sys, const std::filesystem::path& path);

// Opens a file of ours (a journal, a side file, a file a journal names) to read it: never
// through a link, never waiting on a pipe, and a plain file only. Gives the descriptor, or -1
// and the reason in errno (ELOOP for a link, EINVAL for anything but a plain file).
int OpenOwnFile(SysCalls& sys, const std::filesystem::path& path);

// Reads from fd, from where it stands, up to limit bytes into bytes; gives 0 or the error.
int ReadUpTo(SysCalls& sys, int fd, size_t limit, std::string& bytes);

// Fails with what when path stands for a folder or cannot be looked at; gives whether it is
// missing. Errors name shownAs, the file the user knows (path itself when empty).
bool MissingUnlessFile(const std::filesystem::path& path, const char* what,
                       const std::filesystem::path& shownAs = {});

// Gives whether path is a file (of any kind but a folder) or missing; error tells which, or why not.
bool IsRegularOrMissing(const std::filesystem::path& path, int& error);

} // namespace hopolo::files::detail
