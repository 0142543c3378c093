#include "files/stamp.h"

#include <sys/stat.h>

namespace hopolo::files {

namespace fs = std::filesystem;

namespace {

bool Before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool Same(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

Stamp StampOf(const fs::path& path)
{
    // The coarse clock is the one files are stamped with. Read before the stat, a time it
    // gives lies in the tick of the stat or an earlier one: a change after the stat is stamped
    // no earlier than that.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    Stamp stamp;
    stamp.present = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    stamp.settled = Before(info.st_mtim, now) && Before(info.st_ctim, now);
    return stamp;
}

bool Unchanged(const Stamp& earlier, const Stamp& now)
{
    return earlier.present && earlier.settled && now.present && earlier.device == now.device
        && earlier.inode == now.inode && earlier.size == now.size
        && Same(earlier.modified, now.modified) && Same(earlier.changed, now.changed);
}

std::vector<fs::path> LinkChain(const fs::path& path)
{
    std::vector<fs::path> chain{path};
    for (int hop = 0; hop < 40; ++hop) { // the system's own limit; a longer chain fails on opening
        std::error_code ec;
        const fs::path& at = chain.back();
        if (!fs::is_symlink(fs::symlink_status(at, ec)))
            break;
        const fs::path to = fs::read_symlink(at, ec);
        if (ec)
            break;
        chain.push_back(to.is_absolute() ? to : at.parent_path() / to);
    }
    return chain;
}

} // namespace hopolo::files
