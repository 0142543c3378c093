#pragma once

// The real system calls, each after a step of the test's own: a pause, a kill, a look at the
// folder's lock. Call names the call about to be made, so a step can keep to some of them.

#include "files/files.h"

#include <string_view>

namespace hopolo::test {

class StepBeforeEachCall : public files::SysCalls {
public:
    int open(const char* p, int f, mode_t m) override { return Before("open"), SysCalls::open(p, f, m); }
    ssize_t read(int fd, void* b, size_t n) override { return Before("read"), SysCalls::read(fd, b, n); }
    ssize_t write(int fd, const void* b, size_t n) override { return Before("write"), SysCalls::write(fd, b, n); }
    int fsync(int fd) override { return Before("fsync"), SysCalls::fsync(fd); }
    int close(int fd) override { return Before("close"), SysCalls::close(fd); }
    int ftruncate(int fd, off_t n) override { return Before("ftruncate"), SysCalls::ftruncate(fd, n); }
    int rename(const char* a, const char* b) override { return Before("rename"), SysCalls::rename(a, b); }
    int link(const char* a, const char* b) override { return Before("link"), SysCalls::link(a, b); }
    int unlink(const char* p) override { return Before("unlink"), SysCalls::unlink(p); }
    int flock(int fd, int op) override { return Before("flock"), SysCalls::flock(fd, op); }
    int mkdir(const char* p, mode_t m) override { return Before("mkdir"), SysCalls::mkdir(p, m); }
    int rmdir(const char* p) override { return Before("rmdir"), SysCalls::rmdir(p); }

protected:
    virtual void Before(std::string_view call) = 0;
};

// The calls that change a file or a folder's names.
inline bool ChangesAFile(std::string_view call)
{
    return call == "write" || call == "ftruncate" || call == "rename" || call == "link" || call == "unlink"
        || call == "mkdir" || call == "rmdir";
}

} // namespace hopolo::test
