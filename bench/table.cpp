/*
 * Runs each row at each size as one Google Benchmark with manual timing, and gathers the results
 * into one printed table. Register's closure writes the generated list into the folder when
 * needed, prepares the row's passes and times the operation alone, averaging the baseline into a
 * counter. Table is also the benchmark's reporter: ReportRuns keeps the least of the repetitions,
 * by name, in lines_. Print sets each size's time against its baseline and against the size
 * before, checking the row's bars into a Verdict. RunTableProgram drives these steps in order.
 */
#include "bench/table.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

namespace hopolo::bench {

namespace {

constexpr const char* BaselineCounter = "baseline";
constexpr const char* Least = "least";

// The message of a run that stopped with SkipWithError, or nothing for a run that measured.
// Google Benchmark 1.8 renamed the run's error fields (error_occurred and error_message became
// skipped and skip_message); the build says which of the two the installed version has.
std::optional<std::string> RunError(const benchmark::BenchmarkReporter::Run& run)
{
#if HOPOLO_BENCHMARK_RUN_SKIPPED
    if (run.skipped)
        return run.skip_message;
#else
    if (run.error_occurred)
        return run.error_message;
#endif
    return std::nullopt;
}

double Seconds(const Pass& pass)
{
    // steady_clock, so that a change to the system clock during a pass cannot skew the time.
    const auto start = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Thousands(size_t n)
{
    // Built front to back rather than by inserting commas, which GCC 12's -O3 takes for an
    // overlapping copy and warns of (-Wrestrict).
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it. 1000000 has
        // seven digits, so commas come before positions 1 and 4, giving 1,000,000.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string Duration(double seconds)
{
    char text[32];
    // A negative value marks one that was not measured, as ReportRuns sets for a run without the
    // baseline counter.
    if (seconds < 0)
        return "-";
    // For example, 0.00042 gives "420.0 us", 0.0123 gives "12.30 ms" and 2.5 gives "2.500 s".
    if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// "1.42", with " ok (<= 2)" or " OVER (<= 2)" when a bar applies.
std::string Factor(double value, double bar, Table::Verdict& verdict)
{
    char text[48];
    // With no bar (0 or less), only the bare value is given and the verdict is left untouched.
    if (bar <= 0) {
        std::snprintf(text, sizeof text, "%.2f", value);
        return text;
    }
    const bool ok = value <= bar;
    ++verdict.checked;
    // Each applied bar counts as checked, and a single bar over makes the whole verdict fail.
    verdict.holds = verdict.holds && ok;
    std::snprintf(text, sizeof text, "%.2f %s (<= %g)", value, ok ? "ok" : "OVER", bar);
    return text;
}

} // namespace

Arguments ParseArguments(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Any argument not starting with --entries= is taken as the folder, and the last one wins;
        // benchmark::Initialize has already removed the flags it knows.
        if (argument.rfind("--entries=", 0) != 0) {
            arguments.folder = argument;
            continue;
        }
        // A given --entries replaces the default sizes: "--entries=1000,10000" gives 1000 and
        // 10000. The 10 is the length of "--entries=".
        arguments.sizes.clear();
        std::istringstream in(argument.substr(10));
        for (std::string size; std::getline(in, size, ',');)
            arguments.sizes.push_back(std::stoul(size));
    }
    return arguments;
}

Table::Table(std::filesystem::path dir, std::vector<size_t> sizes)
    : dir_(std::move(dir)), sizes_(std::move(sizes))
{
}

void Table::Add(Row row)
{
    rows_.push_back(std::move(row));
}

// The list is written into the folder only when it is not the one there already.
void Table::Register(size_t row, size_t entries)
{
    // Named "ReadNames/1000", for example. The line is made here so that Print finds one for every
    // name, even when a filter leaves it unrun.
    const std::string name = rows_[row].operation + "/" + std::to_string(entries);
    lines_[name] = Line{};
    // The closure holds this and a row index, so the table must live through
    // RunSpecifiedBenchmarks.
    benchmark::RegisterBenchmark(name.c_str(), [this, row, entries](benchmark::State& state) {
        const Row& r = rows_[row];
        const GeneratedList& list = ListOf(entries);
        // Rows of one size run one after another, so the files are written once and kept until a
        // row changes them.
        if (listInFolder_ != entries) {
            WriteList(dir_, list);
            listInFolder_ = entries;
        }
        const Workload w{dir_, list};
        // A prepare or pass that throws ends the run with SkipWithError, and its message reaches
        // ReportRuns.
        try {
            const Pass operation = r.prepareOperation(w);
            const Pass baseline = r.prepareBaseline(w);
            const Pass tidy = r.prepareTidy ? r.prepareTidy(w) : Pass([] {});
            double baselineSeconds = 0;
            // Only the operation becomes iteration time. Tidying and restoring go untimed, and the
            // baseline's time goes into a counter, so both are taken in the same passes on the
            // same files.
            for (auto _ : state) {
                const double operationSeconds = Seconds(operation);
                tidy();
                if (r.restoreAfterPass)
                    WriteList(dir_, list);
                baselineSeconds += Seconds(baseline);
                if (r.restoreAfterPass)
                    WriteList(dir_, list);
                state.SetIterationTime(operationSeconds);
            }
            // The mean baseline time for one pass: 50 passes totalling 0.1 s give 0.002.
            state.counters[BaselineCounter] = baselineSeconds / double(state.iterations());
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
        // This also happens after an error, because the list may be left half changed.
        if (r.changesList)
            listInFolder_ = 0;
    })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.2)
        ->Repetitions(Repetitions)
        // The least of the repetitions: what the work costs when the shared machine lets it run.
        ->ComputeStatistics(Least, [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

bool Table::ReportContext(const Context&)
{
    return true;
}

void Table::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // Only a lone run (one repetition) or the least aggregate counts; per-repetition runs and
        // the other aggregates are passed over. An error is recorded from any run.
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        const bool least = run.run_type == Run::RT_Aggregate && run.aggregate_name == Least;
        auto found = lines_.find(run.run_name.function_name);
        if (found == lines_.end())
            continue;
        Line& line = found->second;
        if (const std::optional<std::string> error = RunError(run)) {
            line.error = *error;
            std::cerr << found->first << ": " << *error << std::endl;
            continue;
        }
        if (!single && !least)
            continue;
        // The adjusted real time is in the run's unit, here microseconds; dividing by that unit's
        // multiplier gives seconds.
        line.operation = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        auto baseline = run.counters.find(BaselineCounter);
        // -1 when the counter is missing, which Duration prints as "-".
        line.baseline = baseline == run.counters.end() ? -1 : baseline->second.value;
        std::cerr << found->first << ": " << Duration(line.operation) << ", baseline "
                  << Duration(line.baseline) << std::endl;
    }
}

// By size, then row: the files of one size are written once for all rows that leave them as
// they are.
void Table::RegisterAll()
{
    for (size_t entries : sizes_)
        for (size_t row = 0; row < rows_.size(); ++row) {
            Register(row, entries);
        }
}

Table::Verdict Table::Print(std::ostream& out) const
{
    Verdict verdict;
    char text[256];
    std::snprintf(text, sizeof text, "%-20s %-28s %10s %11s %11s  %-18s %-19s %s\n", "operation", "baseline",
                  "entries", "time", "baseline", "ratio", "growth", "baseline growth");
    out << text;
    for (size_t row = 0; row < rows_.size(); ++row) {
        const Row& r = rows_[row];
        const bool measured = std::any_of(sizes_.begin(), sizes_.end(), [&](size_t entries) {
            const Line& line = lines_.at(r.operation + "/" + std::to_string(entries));
            // A row with no time and no error at any size was left out by a filter.
            return line.operation >= 0 || !line.error.empty();
        });
        if (!measured)
            continue; // left out by a filter
        double before = -1;
        double baseBefore = -1;
        for (size_t i = 0; i < sizes_.size(); ++i) {
            const size_t entries = sizes_[i];
            const Line& line = lines_.at(r.operation + "/" + std::to_string(entries));
            const double time = line.operation;
            const double base = line.baseline;
            std::string ratio = "-";
            if (time >= 0 && base > 0) {
                auto bar = r.ratioBars.find(entries);
                ratio = Factor(time / base, bar == r.ratioBars.end() ? 0 : bar->second, verdict);
            }
            std::string growth;
            if (time >= 0 && before > 0) {
                // Only the step from 100,000 to 1,000,000 entries is checked against growthBar: 12
                // ms, then 130 ms, gives 10.83.
                const bool checked = i > 0 && sizes_[i - 1] == 100000 && entries == 1000000;
                growth = Factor(time / before, checked ? r.growthBar : 0, verdict);
            }
            std::string baseGrowth;
            if (base > 0 && baseBefore > 0)
                baseGrowth = Factor(base / baseBefore, 0, verdict);
            // An error shows in the growth column and fails the verdict.
            if (!line.error.empty()) {
                growth += " error: " + line.error;
                verdict.holds = false;
            }
            std::snprintf(text, sizeof text, "%-20s %-28s %10s %11s %11s  %-18s %-19s %s\n",
                          i == 0 ? r.operation.c_str() : "", i == 0 ? r.baseline.c_str() : "",
                          Thousands(entries).c_str(), Duration(time).c_str(), Duration(base).c_str(),
                          ratio.c_str(), growth.c_str(), baseGrowth.c_str());
            out << text;
            // before takes even a missing time (-1), so no growth is shown after an unmeasured
            // size.
            before = time;
            baseBefore = base;
        }
    }
    return verdict;
}

int RunTableProgram(int argc, char** argv, const TableProgram& program)
{
    // Initialize runs first, so that ParseArguments sees only the arguments left over.
    benchmark::Initialize(&argc, argv);
    const Arguments arguments = ParseArguments(argc, argv);
    if (arguments.folder.empty() || !std::filesystem::is_directory(arguments.folder)) {
        std::cerr << "usage: " << program.name
                  << " FOLDER [--entries=1000,10000,...] [--benchmark_...]\n";
        return 2;
    }
    try {
        Table table(arguments.folder, arguments.sizes);
        program.addRows(table);
        table.RegisterAll();
        benchmark::RunSpecifiedBenchmarks(&table);
        benchmark::Shutdown();

        std::cout << "\n" << program.legend << "\n\n";
        Table::Verdict verdict = table.Print(std::cout);
        // A check printed below the table counts as one more bar when it gives a value; nullopt
        // means it checked nothing.
        if (const std::optional<bool> holds = program.below(arguments.folder)) {
            ++verdict.checked;
            verdict.holds = *holds && verdict.holds;
        }
        if (!verdict.holds)
            std::cout << "\nA bar does not hold.\n";
        else if (verdict.checked == 0)
            std::cout << "\nNo bar applies at these sizes.\n";
        else
            std::cout << "\nEvery bar measured holds.\n";
        // Gives 0 when every bar holds and 1 when one does not; a usage error or a thrown
        // exception gives 2.
        return verdict.holds ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << program.name << ": " << error.what() << "\n";
        return 2;
    }
}

} // namespace hopolo::bench
