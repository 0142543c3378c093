#pragma once

// Telling whether a file has changed without reading it, and where a change of a file that is
// reached through symbolic links can happen.

#include <filesystem>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace hopolo::files {

// A file as a stat shows it: which file it is (a file replaced by another under its name is
// another file), its size, and the times of its last change of content and of any kind.
// A change leaves all of these as they were only when it falls into the same tick of the clock
// the system stamps files with as the stat: a stamp taken in the tick of the file's last change
// is unsettled and proves nothing about a later one.
struct Stamp {
    bool present = false;
    bool settled = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

// The stamp of the file at path, links followed; not present when nothing can be found there.
Stamp StampOf(const std::filesystem::path& path);

// True when a file stamped earlier is certainly the same now: the earlier stamp was settled,
// and both show the same file with the same size and times.
bool Unchanged(const Stamp& earlier, const Stamp& now);

// path, and, while it is a symbolic link, each path it leads to in turn: the last is the file
// itself (or where a dangling link points).
std::vector<std::filesystem::path> LinkChain(const std::filesystem::path& path);

} // namespace hopolo::files
