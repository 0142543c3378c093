// Measures the windows on generated lists against the least file work they need, and the
// program's start against its start with one entry; prints them as one table.
//
//   hopolo_window_bench FOLDER [--entries=1000,10000,...] [--benchmark_filter=REGEX]
//
// The windows run on Qt's offscreen platform. FOLDER must be on the disk a user's list lives on.

#include "bench/generated_list.h"
#include "bench/peak_memory.h"
#include "bench/table.h"
#include "bench/window_bench.h"
#include "files/memory.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;
using namespace hopolo;
using namespace hopolo::bench;

namespace {

// The program's peak memory at its first frame with 100,000 entries shown, above its peak with
// one entry, against the two list files' bytes.
bool PrintShownMemory(const fs::path& dir)
{
    const size_t entries = 100000;
    const std::string self = fs::read_symlink("/proc/self/exe");
    const std::optional<PeakMemories> peak = PeakMemoryAtOneAnd(entries, dir, [&](const fs::path& folder) {
        return PeakMemoryOf({self, FirstFrameOnly}, folder);
    });
    if (!peak) {
        std::cout << "\nPeak memory of the start: the measuring process failed\n";
        return false;
    }
    const GeneratedList& list = ListOf(entries);
    const double files = double(list.names.size() + list.links.size());
    const double above = double(peak->entries - peak->oneEntry);
    const bool holds = above <= 2 * files;
    std::printf("\nPeak memory at the first frame: %.2f MB with one entry, %.2f MB with 100,000 entries "
                "shown: %.2f MB above, both list files %.2f MB: %.2f x %s (<= 2)\n",
                double(peak->oneEntry) / 1e6, double(peak->entries) / 1e6, above / 1e6, files / 1e6, above / files,
                holds ? "ok" : "OVER");
    return holds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], FirstFrameOnly) == 0)
        return RunToFirstFrame(argc, argv);

    // As the program does, so that the windows meet memory as they do there.
    memory::KeepFreedMemory();
    setenv("QT_QPA_PLATFORM", "offscreen", 1); // for the starts measured, too
    // The offscreen platform's notes on what it cannot do would break up the table.
    setenv("QT_LOGGING_RULES", "*.warning=false", 0);
    QApplication app(argc, argv);

    return RunTableProgram(
        argc, argv,
        {"hopolo_window_bench", AddWindowRows,
         "Wall-clock time a pass, the least of " + std::to_string(Table::Repetitions)
             + " runs; ratio = time / baseline; growth = time / time at the size before.\n"
               "The windows are shown on Qt's offscreen platform and a pass lasts until they have "
               "painted. A start is a process of the program's own start-up, from its launch until "
               "the main window has painted its first frame; its baseline is the same start in a "
               "folder whose list has one entry.",
         [](const std::string& folder) -> std::optional<bool> { return PrintShownMemory(folder); }});
}
