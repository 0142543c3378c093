#pragma once

// The benchmark table: each operation beside its baseline, at each size of list, with their
// ratio and the growth from one size to the next. A row is one operation with its baseline;
// adding an operation is adding a row.

#include "bench/generated_list.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hopolo::bench {

// What a measurement works on: the folder holding the list's two files, freshly written, and
// the list they hold.
struct Workload {
    const std::filesystem::path& dir;
    const GeneratedList& list;
};

// One pass of the work measured: the part that is timed.
using Pass = std::function<void()>;
// Gets ready to measure on the workload and gives the pass. Throws std::runtime_error when the
// workload does not suit.
using Prepare = std::function<Pass(const Workload&)>;

// The operation and its baseline run by turns, a pass each, so that both see the same load
// of the machine.
struct Row {
    std::string operation;
    std::string baseline; // what the baseline does, in a few words
    Prepare prepareOperation;
    Prepare prepareBaseline;
    bool restoreAfterPass = false; // each pass changes the list: put it back, untimed, after each
    Prepare prepareTidy = {};      // when given: undoes, untimed, what a pass of the operation left (a window open)
    bool changesList = false;      // the files must be written anew after a measurement
    std::map<size_t, double> ratioBars = {}; // entries -> the most the ratio may be there
    double growthBar = 12;              // the most the time may grow from 100,000 to 1,000,000
};

// What both bench programs are given, once Google Benchmark has taken its own flags out:
// FOLDER [--entries=1000,10000,...]. The folder is empty when none was given.
struct Arguments {
    std::string folder;
    std::vector<size_t> sizes{1000, 10000, 100000, 1000000};
};
Arguments ParseArguments(int argc, char** argv);

class Table : public benchmark::BenchmarkReporter {
public:
    static constexpr int Repetitions = 10;

    Table(std::filesystem::path dir, std::vector<size_t> sizes);

    // Rows appear in the table in the order added.
    void Add(Row row);
    // Registers the benchmarks of every row at every size; once, after the last Add.
    void RegisterAll();

    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;

    struct Verdict {
        int checked = 0; // bars that applied to what was measured
        bool holds = true;
    };
    // Prints the table with a mark at each bar.
    Verdict Print(std::ostream& out) const;

private:
    // One row at one size. Times in seconds a pass; -1 while not measured.
    struct Line {
        double operation = -1;
        double baseline = -1;
        std::string error;
    };

    void Register(size_t row, size_t entries);

    std::filesystem::path dir_;
    std::vector<size_t> sizes_;
    std::vector<Row> rows_;
    std::map<std::string, Line> lines_; // benchmark name ("ReadNames/1000") -> its measurements
    size_t listInFolder_ = 0;           // entries of the list the folder holds; 0: none
};

// What sets one bench program apart: its name, its rows, the legend above its table, and the
// figures printed below it (given the folder; whether their bar holds, nothing when they have none).
struct TableProgram {
    const char* name;
    std::function<void(Table&)> addRows;
    std::string legend;
    std::function<std::optional<bool>(const std::string& folder)> below;
};

// Parses the arguments, measures the program's rows, prints the legend, the table, the figures
// below it and the verdict. Gives the exit status: 0 when every bar holds, 1 when one does not,
// 2 for wrong arguments or a failed measurement.
int RunTableProgram(int argc, char** argv, const TableProgram& program);

} // namespace hopolo::bench
