/*
 * Helpers for changes that inspect the files a journal names and move them through SysCalls. Path
 * queries never throw: an error they cannot read counts as an answer. Reads, renames and removals
 * turn a failing call into an Error through Fail, carrying the caller's message and the name the
 * user knows.
 */
#include "files/change_steps.h"

#include "files/error.h"
#include "files/file_calls.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace hopolo::files::detail {

namespace fs = std::filesystem;

bool Present(const fs::path& path)
{
    std::error_code ec;
    // Only not_found counts as absent; a status that cannot be read (type none) counts as present.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

bool SameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    // equivalent runs only when the paths differ; any error, such as a missing folder, counts as
    // different.
    return a == b || (fs::equivalent(a, b, ec) && !ec);
}

std::optional<std::uint64_t> PlainSize(const fs::path& path)
{
    struct stat info {};
    // lstat reports a link as itself, so a link gives empty.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::uint64_t(info.st_size);
}

std::string ReadAt(SysCalls& sys, int fd, std::uint64_t from, size_t count, const fs::path& path)
{
    std::string bytes;
    if (::lseek(fd, off_t(from), SEEK_SET) < 0)
        Fail("Datei kann nicht gelesen werden", path, errno);
    if (int error = ReadUpTo(sys, fd, count, bytes))
        Fail("Datei kann nicht gelesen werden", path, error);
    return bytes;
}

std::optional<Fingerprint> EdgesOf(SysCalls& sys, int fd, std::uint64_t length, const fs::path& path)
{
    // Edge never exceeds length, so length - edge cannot wrap: with length under EdgeSize, edge
    // equals length and the tail starts at 0.
    const size_t edge = size_t(std::min<std::uint64_t>(length, EdgeSize));
    const std::string head = ReadAt(sys, fd, 0, edge, path);
    const std::string tail = ReadAt(sys, fd, length - edge, edge, path);
    // A short read means the file is now shorter than length.
    if (head.size() != edge || tail.size() != edge)
        return std::nullopt;
    return EdgeFingerprint(length, head, tail);
}

void Rename(SysCalls& sys, const fs::path& from, const fs::path& to, const char* what, const fs::path& shownAs)
{
    if (sys.rename(from.c_str(), to.c_str()) != 0)
        Fail(what, shownAs, errno);
}

void Unlink(SysCalls& sys, const fs::path& path, const char* what, const fs::path& shownAs)
{
    // A missing path is not an error, so removing a file that is already gone succeeds.
    if (sys.unlink(path.c_str()) != 0 && errno != ENOENT)
        Fail(what, shownAs, errno);
}

} // namespace hopolo::files::detail
