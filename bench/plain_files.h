#pragma once

// The machine's own cost of the list's file work: plain system calls doing the least each
// operation needs, with nothing of the program's in between. Every operation is measured
// against one of these, on the same files, in the same run. Failures throw std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo::bench {

// Reads the file in large blocks and counts its line ends (CRs) until the count reaches stopAt
// or the file ends. Gives the count.
size_t CountLineEnds(const std::filesystem::path& file, size_t stopAt = SIZE_MAX);

// Rewrites each file with its own bytes: read once in large blocks (line ends counted),
// written beside it, synced and renamed over it. The bytes of the file named copiedToTemp
// also go to temp, unsynced, as an edit leaves its temporary file. The folder is synced once.
// Gives the number of line ends.
size_t RewriteBeside(const std::filesystem::path& dir, const std::vector<std::string>& files,
                   const std::string& copiedToTemp, const std::string& temp);

// The bytes of the files from, in order, become the file to.
struct Copy {
    std::vector<std::filesystem::path> from;
    std::filesystem::path to;
};

// Carries out the copies: each source read once in large blocks (line ends counted) and its
// bytes written into a new file beside its target; every new file synced, then renamed over
// its target, and the targets' folder synced once. Gives the number of line ends.
size_t CopyOver(const std::vector<Copy>& copies);

// Appends bytes to the file and syncs it.
void AppendSynced(const std::filesystem::path& file, std::string_view bytes);

// Creates or empties the file, writes bytes and syncs it.
void WriteSynced(const std::filesystem::path& file, std::string_view bytes);

} // namespace hopolo::bench
