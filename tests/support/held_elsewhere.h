#pragma once

// Another program holding a folder: a child process that takes the kernel's lock on the folder,
// as a second copy of the program would, and keeps it until this object goes.

#include "files/files.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hopolo::test {

class HeldElsewhere {
public:
    // Returns once the child holds the folder, exclusively or shared.
    HeldElsewhere(const std::filesystem::path& folder, bool exclusive)
    {
        int held[2], release[2];
        if (::pipe(held) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("pipe failed");
        child_ = ::fork();
        if (child_ < 0)
            throw std::runtime_error("fork failed");
        if (child_ == 0) {
            // Only calls that are safe after a fork of a process with threads.
            ::close(held[0]);
            ::close(release[1]);
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0)
                ::_exit(1);
            char byte = 'h';
            if (::write(held[1], &byte, 1) != 1)
                ::_exit(1);
            while (::read(release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(release[0]);
        release_ = release[1];
        char byte = 0;
        const bool holds = ::read(held[0], &byte, 1) == 1;
        ::close(held[0]);
        if (!holds) {
            Release();
            throw std::runtime_error("the other program could not take the folder");
        }
    }
    ~HeldElsewhere() { Release(); }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

    // Lets go: the child ends, and its lock with it.
    void Release()
    {
        if (child_ <= 0)
            return;
        ::close(release_);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
};

// Shortens how long a hold waits, for as long as it lives.
class LockWaitFor {
public:
    explicit LockWaitFor(std::chrono::milliseconds wait) : former_(files::SetLockWait(wait)) {}
    ~LockWaitFor() { files::SetLockWait(former_); }
    LockWaitFor(const LockWaitFor&) = delete;
    LockWaitFor& operator=(const LockWaitFor&) = delete;

private:
    std::chrono::milliseconds former_;
};

} // namespace hopolo::test
