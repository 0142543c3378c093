#pragma once

// Peak memory of a process of its own, so that the bench's generated lists do not count.

#include <filesystem>
#include <string>
#include <vector>

namespace hopolo::bench {

// This process's peak resident memory in bytes (VmHWM). Unlike the peak that wait4 reports,
// it leaves out the memory of the process that started this one.
long OwnPeakMemory();

// Runs the program with these arguments, in folder when one is given, and gives the number it
// prints on its standard output (its OwnPeakMemory), or -1 when it could not be started or failed.
long PeakMemoryOf(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {});

} // namespace hopolo::bench
