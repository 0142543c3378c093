/*
 * Sets up one played computer: its machine id file and its own sync tool home. Run starts the
 * helper program with the folder, the id file and the actions as arguments. It gathers the
 * helper's standard output through a pipe under a one-minute deadline, then splits it into report
 * lines and sorts out how the run ended.
 */
#include "computer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the helper inherits this process's environment.
extern char** environ;

namespace hopolo::test::sync {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

Computer::Computer(const std::string& name, const fs::path& home) : name_(name), machineIdFile_(home / "machine-id")
{
    fs::create_directories(home);
    // 32 hexadecimal digits, as a machine's id, the computer's own.
    std::ofstream(machineIdFile_) << std::string(31, '0') << (name == "A" ? 'a' : 'b') << "\n";
    syncthing_ = std::make_unique<Syncthing>(home / "syncthing", name);
}

Session Computer::Run(const fs::path& folder, const std::vector<std::string>& actions) const
{
    int out[2];
    // O_CLOEXEC keeps the read end out of the child. The write end still reaches the child through
    // dup2 onto its stdout.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    const std::string program = HOPOLO_SYNC_MACHINE;
    std::vector<std::string> args{program, folder.string(), machineIdFile_.string()};
    args.insert(args.end(), actions.begin(), actions.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    if (error != 0) {
        ::close(out[0]);
        throw std::runtime_error("cannot start " + program);
    }

    // Read to its end, or until a minute has passed: a program that hangs is a finding too.
    std::string text;
    bool hung = false;
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    for (;;) {
        // The time left is recomputed each pass, so the minute covers the whole run rather than
        // each read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{out[0], POLLIN, 0};
        // A poll result of 0 means the deadline passed with no output. A poll error falls through
        // to read.
        if (left <= 0 || ::poll(&ready, 1, int(left)) == 0) {
            hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);

    Session session;
    // Only text ending in a newline becomes a report; a last unfinished line is dropped.
    for (size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        session.reports.push_back(text.substr(begin, end - begin));
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // A cut means the helper received SIGKILL from itself, not from the deadline, and its last
    // report ends in " cut".
    session.cut = killed && !hung && !session.reports.empty() && session.reports.back().ends_with(" cut");
    // A hang is checked first, because the deadline's own SIGKILL would otherwise read as a signal
    // ending.
    if (hung)
        session.trouble = "did not end within a minute";
    else if (WIFSIGNALED(status) && !session.cut)
        session.trouble = "ended on signal " + std::to_string(WTERMSIG(status));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        session.trouble = "ended with status " + std::to_string(WEXITSTATUS(status));
    return session;
}

} // namespace hopolo::test::sync
