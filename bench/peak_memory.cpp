/*
 * Measures peak resident memory in a process of its own, so that only what that process holds
 * counts. PeakMemoryOf spawns the program with its standard output on a pipe and collects
 * everything it prints until the pipe closes. It then waits for the exit and reads the output as
 * one number, which the child gets from OwnPeakMemory. PeakMemoryAtOneAnd sets up one list folder
 * for each size and hands it to a measure callback. Every failure shows as -1, or as an empty
 * result.
 */
#include "bench/peak_memory.h"

#include "bench/generated_list.h"

#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace hopolo::bench {

long OwnPeakMemory()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // std::stol below skips the spaces after the tag and stops at " kB".
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) * 1024; // given in kB
    }
    return -1;
}

long PeakMemoryOf(const std::vector<std::string>& arguments, const std::filesystem::path& folder)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipe[2];
    if (::pipe(pipe) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    // The child keeps only the write end. The parent closes its own write end after the spawn, so
    // that read sees end of file once the child exits.
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    // posix_spawn takes argv[0] as a path, with no PATH search.
    const bool started = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);

    std::string printed;
    char buffer[64];
    for (ssize_t n; started && (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, size_t(n));
    ::close(pipe[0]);
    int status = 0;
    if (!started || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    try {
        // Empty or non-numeric output throws and counts as a failure.
        return std::stol(printed);
    } catch (const std::exception&) {
        return -1;
    }
}

std::optional<PeakMemories> PeakMemoryAtOneAnd(size_t entries, const std::filesystem::path& dir,
                                               const std::function<long(const std::filesystem::path&)>& measure)
{
    long peak[2];
    const size_t sizes[2] = {1, entries};
    for (int i = 0; i < 2; ++i) {
        const std::filesystem::path folder = dir / ("memory-" + std::to_string(sizes[i]));
        std::filesystem::create_directory(folder);
        WriteList(folder, ListOf(sizes[i]));
        peak[i] = measure(folder);
        // The folder is removed after each measure, so the next size starts without it.
        std::filesystem::remove_all(folder);
    }
    if (peak[0] < 0 || peak[1] < 0)
        return std::nullopt;
    return PeakMemories{peak[0], peak[1]};
}

} // namespace hopolo::bench
