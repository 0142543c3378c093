#pragma once

// Lists of generated entries, the same in every run: names of 12 to 60 bytes, links of 24 to
// 120 bytes, about one byte in eight above 0x7F, never a CR.

#include <cstddef>
#include <filesystem>
#include <string>

namespace hopolo::bench {

struct GeneratedList {
    size_t entries = 0;
    std::string names; // the names file's bytes
    std::string links; // the links file's bytes

    // The name of entry position (counted from 1).
    std::string Name(size_t position) const;
};

// The list of that many entries; made once, then kept for the run.
const GeneratedList& ListOf(size_t entries);

// Puts the list's two files into dir, synced, so that no earlier write is still on its way to
// the disk when a measurement starts.
void WriteList(const std::filesystem::path& dir, const GeneratedList& list);

} // namespace hopolo::bench
