/*
 * Reads the files of one folder through a SysCalls object, so that open, read and close can be
 * swapped for other calls, while RealSysCalls passes them straight to the system. Each reading
 * method maps the name to a path with Resolve, which falls back on a match that ignores case, then
 * opens it read-only, uses fstat to turn away a folder, reads, and checks the result of Close, so
 * that a failing close also counts as a failed read. Errors go to Fail with a German message, the
 * path and the errno value; only a missing file in Read becomes an Error naming the file alone.
 */
#include "platform/files.h"

#include "platform/error.h"
#include "platform/file_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hopolo::files {

namespace fs = std::filesystem;
using namespace detail;

int SysCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t SysCalls::read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
ssize_t SysCalls::write(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }
int SysCalls::fsync(int fd) { return ::fsync(fd); }
int SysCalls::close(int fd) { return ::close(fd); }
int SysCalls::ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
int SysCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int SysCalls::link(const char* from, const char* to) { return ::link(from, to); }
int SysCalls::unlink(const char* path) { return ::unlink(path); }

SysCalls& RealSysCalls()
{
    static SysCalls real;
    return real;
}

namespace {

// Only ASCII letters are folded: "Liste.TXT" matches "liste.txt", but the bytes of a UTF-8 letter
// such as "Ä" are compared as they are, so "Ä" and "ä" differ.
bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

Folder::Folder(fs::path dir, SysCalls& sys, std::string journal)
    : dir_(std::move(dir)), sys_(&sys), journal_(std::move(journal))
{
}

fs::path Folder::Resolve(std::string_view name) const
{
    fs::path exact = dir_ / std::string(name);
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as present
    // and is returned unchanged.
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found)
        return exact;

    std::string best;
    // An unreadable folder sets ec, which ends the loop and leaves the exact path. Of several
    // names that differ only in case, the first in byte order wins ("A.txt" before "a.txt"),
    // whatever order the folder lists them in.
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (EqualIgnoringCase(candidate, name) && (best.empty() || candidate < best))
            best = candidate;
    }
    return best.empty() ? exact : dir_ / best;
}

bool Folder::CanRead(std::string_view name) const
{
    fs::path path = Resolve(name);
    int fd = sys_->open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return false;
    Descriptor file(*sys_, fd);
    struct stat info {};
    // A folder opens read-only without error, so it is turned away here and not by open.
    bool isFolder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    return file.Close() == 0 && !isFolder;
}

std::string Folder::Read(std::string_view name) const
{
    fs::path path = Resolve(name);
    int fd = sys_->open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == ENOENT)
            throw Error("Datei nicht gefunden: " + path.filename().string());
        Fail("Datei kann nicht geöffnet werden", path, errno);
    }
    Descriptor file(*sys_, fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        Fail("Datei kann nicht gelesen werden", path, errno);
    if (S_ISDIR(info.st_mode))
        Fail("Datei kann nicht gelesen werden", path, EISDIR);

    std::string bytes;
    char buffer[65536];
    // Reads until read returns 0; an interrupted read (EINTR) is simply tried again.
    for (;;) {
        ssize_t n = sys_->read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("Datei kann nicht gelesen werden", path, errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    if (int error = file.Close())
        Fail("Datei kann nicht geschlossen werden", path, error);
    return bytes;
}

bool Folder::Exists(std::string_view name) const
{
    std::error_code ec;
    // fs::status follows links, so unlike Resolve a link to nothing counts as absent here; a
    // failed status counts as absent too.
    return fs::exists(fs::status(Resolve(name), ec));
}

std::string Folder::ReadTail(std::string_view name, size_t count) const
{
    fs::path path = Resolve(name);
    int fd = sys_->open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        // A missing file gives an empty tail, not an error.
        if (errno == ENOENT)
            return {};
        Fail("Datei kann nicht geöffnet werden", path, errno);
    }
    Descriptor file(*sys_, fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        Fail("Datei kann nicht gelesen werden", path, errno);
    std::string tail;
    // Only a regular file has a size to count back from; anything else, such as a folder or a
    // pipe, gives an empty tail.
    if (S_ISREG(info.st_mode)) {
        // Example: with a 100-byte file and count 30, reading starts at byte 70 and gives 30
        // bytes; with count 500 it starts at 0 and gives all 100.
        off_t from = std::max<off_t>(0, info.st_size - static_cast<off_t>(count));
        if (::lseek(fd, from, SEEK_SET) < 0)
            Fail("Datei kann nicht gelesen werden", path, errno);
        tail.resize(static_cast<size_t>(info.st_size - from));
        size_t got = 0;
        while (got < tail.size()) {
            ssize_t n = sys_->read(fd, tail.data() + got, tail.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                Fail("Datei kann nicht gelesen werden", path, errno);
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        // If the file shrank after fstat, read returned 0 early, and the tail is cut to the bytes
        // actually read.
        tail.resize(got);
    }
    if (int error = file.Close())
        Fail("Datei kann nicht geschlossen werden", path, error);
    return tail;
}

} // namespace hopolo::files
