#pragma once

// System calls that fail on request: the n-th call the file layer makes fails the way a
// failing disk would (a write or a new folder with "disk full", every other call with an I/O
// error).
// Counting the calls of one change and failing each in turn reaches every step of it.
// A crash is the n-th call and every later one failing: nothing after it reaches the disk,
// which leaves the files as the process stopping at that instant would.

#include "files/files.h"

#include <cerrno>
#include <map>
#include <set>
#include <string>

namespace hopolo::test {

class FailingSysCalls : public files::SysCalls {
public:
    // Fails call number n (counted from 1) from now on; 0 fails none.
    void FailCall(int n)
    {
        failAt_ = n;
        calls_ = 0;
        crash_ = false;
        failed_.clear();
        failedOn_.clear();
        failedReleasingAHold_ = false;
    }
    // Fails call number n and every one after it.
    void CrashAt(int n)
    {
        FailCall(n);
        crash_ = true;
    }
    int calls() const { return calls_; }
    // The call that was made to fail, empty while none was.
    const std::string& failed() const { return failed_; }
    // The file that call was about (the first, for a rename or link).
    const std::string& failedOn() const { return failedOn_; }
    // True when that call was the close that lets go of a folder held against other programs.
    bool failedReleasingAHold() const { return failedReleasingAHold_; }

    int open(const char* p, int f, mode_t m) override
    {
        if (Fails("open", EIO, p))
            return -1;
        const int fd = SysCalls::open(p, f, m);
        if (fd >= 0)
            open_[fd] = p;
        return fd;
    }
    ssize_t read(int fd, void* b, size_t n) override { return Fails("read", EIO, fd) ? -1 : SysCalls::read(fd, b, n); }
    ssize_t write(int fd, const void* b, size_t n) override
    {
        return Fails("write", ENOSPC, fd) ? -1 : SysCalls::write(fd, b, n);
    }
    int fsync(int fd) override { return Fails("fsync", EIO, fd) ? -1 : SysCalls::fsync(fd); }
    int close(int fd) override
    {
        const bool fails = Fails("close", EIO, fd);
        const bool hold = holds_.erase(fd) > 0;
        if (fails && calls_ == failAt_)
            failedReleasingAHold_ = hold;
        open_.erase(fd);
        // A failing close still releases the descriptor, as on Linux.
        if (fails) {
            SysCalls::close(fd);
            errno = EIO;
            return -1;
        }
        return SysCalls::close(fd);
    }
    int ftruncate(int fd, off_t n) override { return Fails("ftruncate", EIO, fd) ? -1 : SysCalls::ftruncate(fd, n); }
    int rename(const char* a, const char* b) override { return Fails("rename", EIO, a) ? -1 : SysCalls::rename(a, b); }
    int link(const char* a, const char* b) override { return Fails("link", EIO, a) ? -1 : SysCalls::link(a, b); }
    int unlink(const char* p) override { return Fails("unlink", EIO, p) ? -1 : SysCalls::unlink(p); }
    int mkdir(const char* p, mode_t m) override { return Fails("mkdir", ENOSPC, p) ? -1 : SysCalls::mkdir(p, m); }
    int rmdir(const char* p) override { return Fails("rmdir", EIO, p) ? -1 : SysCalls::rmdir(p); }
    int flock(int fd, int op) override
    {
        if (Fails("flock", EIO, fd))
            return -1;
        const int result = SysCalls::flock(fd, op);
        if (result == 0)
            holds_.insert(fd);
        return result;
    }

private:
    bool Fails(const char* call, int error, int fd)
    {
        const auto file = open_.find(fd);
        return Fails(call, error, file == open_.end() ? "?" : file->second);
    }
    bool Fails(const char* call, int error, const std::string& on)
    {
        ++calls_;
        if (failAt_ == 0 || calls_ < failAt_ || (calls_ > failAt_ && !crash_))
            return false;
        if (calls_ == failAt_) {
            failed_ = call;
            failedOn_ = on;
        }
        errno = error;
        return true;
    }

    std::map<int, std::string> open_; // the file each open descriptor was opened as
    std::string failedOn_;
    std::set<int> holds_; // the descriptors that carry a lock
    bool failedReleasingAHold_ = false;

    int failAt_ = 0;
    int calls_ = 0;
    bool crash_ = false;
    std::string failed_;
};

} // namespace hopolo::test
