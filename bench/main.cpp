// Measures the program's operations on generated lists against the machine's own cost of the
// same file work, and prints them as one table.
//
//   hopolo_bench FOLDER [--entries=1000,10000,...] [--benchmark_filter=REGEX]
//
// FOLDER must be on the disk a user's list lives on; the list files are written into it.

#include "bench/generated_list.h"
#include "bench/peak_memory.h"
#include "bench/store_bench.h"
#include "bench/table.h"
#include "files/memory.h"
#include "store/list_store.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace hopolo;
using namespace hopolo::bench;

namespace {

constexpr const char* ReadNamesOnly = "--read-names";

// ReadNames of a fresh process at 100,000 entries against one at one entry: what the names
// cost in memory beyond the program itself, set against the files' bytes.
void PrintReadNamesMemory(const fs::path& dir)
{
    const size_t entries = 100000;
    const std::string self = fs::read_symlink("/proc/self/exe");
    const std::optional<PeakMemories> peak = PeakMemoryAtOneAnd(entries, dir, [&](const fs::path& folder) {
        return PeakMemoryOf({self, ReadNamesOnly, folder.string()});
    });
    if (!peak) {
        std::cout << "ReadNames peak memory: the measuring process failed\n";
        return;
    }
    const GeneratedList& list = ListOf(entries);
    const double above = double(peak->entries - peak->oneEntry);
    std::printf("\nReadNames peak memory at 100,000 entries: %.2f MB above one entry; "
                "names file %.2f MB (%.2f x), both files %.2f MB (%.2f x)\n",
                above / 1e6, double(list.names.size()) / 1e6, above / double(list.names.size()),
                double(list.names.size() + list.links.size()) / 1e6,
                above / double(list.names.size() + list.links.size()));
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does, so that the operations meet memory as they do there.
    memory::KeepFreedMemory();

    // The child of the memory measurement: read the names, hold them, and end.
    if (argc == 3 && std::strcmp(argv[1], ReadNamesOnly) == 0) {
        const Lines names = ListStore(argv[2]).ReadNames();
        std::printf("%ld\n", OwnPeakMemory());
        return names.empty() ? 1 : 0;
    }

    return RunTableProgram(
        argc, argv,
        {"hopolo_bench", AddStoreRows,
         "Wall-clock time a pass, the least of " + std::to_string(Table::Repetitions)
             + " runs; ratio = time / baseline; growth = time / time at the size before (baseline "
               "growth: the same for the baseline, what the machine itself does as the files grow)."
               "\nBaselines are plain system calls on the same files in the same run: a read goes "
               "through the file in 256 KiB blocks counting line ends; a rewrite writes the same bytes "
               "beside the file, syncs it, renames it over the file and syncs the folder once (the "
               "temporary file written, unsynced); an append adds the same bytes to both files and "
               "syncs each.",
         [](const std::string& folder) -> std::optional<bool> {
             PrintReadNamesMemory(folder);
             return std::nullopt;
         }});
}
