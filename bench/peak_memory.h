#pragma once

// Peak memory of a process of its own, so that the bench's generated lists do not count.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hopolo::bench {

// This process's peak resident memory in bytes (VmHWM). Unlike the peak that wait4 reports,
// it leaves out the memory of the process that started this one.
long OwnPeakMemory();

// Runs the program with these arguments, in folder when one is given, and gives the number it
// prints on its standard output (its OwnPeakMemory), or -1 when it could not be started or failed.
long PeakMemoryOf(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {});

// The peak memory that measure gives (from PeakMemoryOf, say) for a folder below dir holding a
// generated list of one entry, and for one of entries entries; each folder is made for its
// measure and removed again. Empty when either measure failed.
struct PeakMemories {
    long oneEntry;
    long entries;
};
std::optional<PeakMemories> PeakMemoryAtOneAnd(size_t entries, const std::filesystem::path& dir,
                                               const std::function<long(const std::filesystem::path& folder)>& measure);

} // namespace hopolo::bench
