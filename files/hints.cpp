// What a change leaves beside its files that need not survive a crash: one modification time for
// a list's two files, and small files that only hint (written over in place, never synced).

#include "files/change_steps.h"
#include "files/file_calls.h"
#include "files/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace hopolo::files {

namespace fs = std::filesystem;
using namespace detail;

void Folder::GiveOneTime() const noexcept
{
    try {
        timespec times[2]{};
        times[0].tv_nsec = UTIME_OMIT; // the time it was last read stays
        if (own_.size() < 2 || ::clock_gettime(CLOCK_REALTIME, &times[1]) != 0)
            return;
        for (const std::string& own : own_) {
            // Where the hold found it: the file a link leads to.
            const fs::path file = Real(own);
            if (PlainSize(file))
                ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    } catch (...) {
        // Lack of memory: the files keep the times they have.
    }
}

bool Folder::WriteHint(std::string_view name, std::string_view bytes) const noexcept
{
    try {
        const fs::path path = dir_ / std::string(name);
        const int fd = sys_->open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        Descriptor file(*sys_, fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        // The new bytes first, then cut to their length: stopped anywhere in between, the file
        // holds neither text whole, and a hint is checked whole before it counts.
        if (WriteAll(*sys_, fd, bytes) != 0)
            return false;
        if (std::uint64_t(info.st_size) > bytes.size() && sys_->ftruncate(fd, off_t(bytes.size())) != 0)
            return false;
        return file.Close() == 0;
    } catch (...) {
        return false;
    }
}

std::optional<std::string> Folder::ReadHint(std::string_view name, size_t limit) const
{
    const fs::path path = dir_ / std::string(name);
    const int fd = OpenOwnFile(*sys_, path);
    if (fd < 0)
        return std::nullopt;
    Descriptor file(*sys_, fd);
    std::string bytes;
    // One byte beyond the limit tells a larger file.
    if (ReadUpTo(*sys_, fd, limit + 1, bytes) != 0 || bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

} // namespace hopolo::files
