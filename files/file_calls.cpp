/*
 * Wraps the calls of a SysCalls object into the small steps the file layer is built from: writing,
 * syncing, reading and closing descriptors, and finding where a named file really lies. Most
 * helpers give 0 or an errno instead of throwing, so a caller can clean up first and then pick the
 * message. Fail then throws an Error whose German text names the step, the file's last name and a
 * reason. SideName makes names for the program's side files, and IsSideName knows them again by
 * their shape.
 */
#include "files/file_calls.h"

#include <algorithm>

#include "files/error.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hopolo::files::detail {

namespace fs = std::filesystem;

namespace {

// Gives German reasons for the errno values listed here; any other value becomes "Systemfehler "
// followed by its number.
std::string Reason(int error)
{
    switch (error) {
    case ENOENT: return "Datei oder Ordner nicht gefunden";
    case EEXIST: return "Datei ist schon vorhanden";
    case ENOSPC: return "Nicht genügend Speicherplatz auf dem Datenträger";
    case EDQUOT: return "Speicherkontingent auf dem Datenträger erschöpft";
    case EISDIR: return "Ist ein Ordner";
    case ENOTDIR: return "Ist kein Ordner";
    case ENOTEMPTY: return "Ordner ist nicht leer";
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case EROFS: return "Datenträger ist schreibgeschützt";
    case EIO: return "Ein-/Ausgabefehler des Datenträgers";
    case EBUSY: return "Datei wird gerade verwendet";
    case EMFILE:
    case ENFILE: return "Zu viele offene Dateien";
    case ENAMETOOLONG: return "Dateiname zu lang";
    case ELOOP: return "Zu viele symbolische Verknüpfungen";
    case ENOLCK: return "Keine Sperren verfügbar";
    case EFBIG: return "Datei zu groß";
    case EXDEV: return "Liegt in einem fremden Ordner";
    default: return "Systemfehler " + std::to_string(error);
    }
}

// Some file systems and special files cannot sync; that is no failure of ours.
bool SyncUnsupported(int error) { return error == EINVAL || error == EROFS; }

constexpr std::string_view SideKinds[] = {"neu", "alt", "weg"};

bool AllDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

// Only the last name component is shown, so a failure on /a/b/list.txt names "list.txt". The
// function always throws, so callers need no return after it.
void Fail(const std::string& what, const fs::path& file, int error)
{
    throw Error(what + ": " + file.filename().string() + " (" + Reason(error) + ")");
}

// fd_ is cleared before the call, so the destructor never closes the number a second time, even
// when close fails.
int Descriptor::Close()
{
    int fd = fd_;
    fd_ = -1;
    return sys_.close(fd) == 0 ? 0 : errno;
}

// Written a block at a time: measured on a list of a million entries, one call for the whole of
// each file made a change that writes several such files (an import and its safety copy) take
// twice as long as the same bytes in steady blocks.
constexpr size_t WriteBlockSize = 1024 * 1024;

// A short write only moves the view on by what was written, and the loop asks again for the rest.
// EINTR is tried again. A write of zero bytes is reported as EIO, so the loop cannot turn forever.
int WriteAll(SysCalls& sys, int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = sys.write(fd, bytes.data(), std::min(bytes.size(), WriteBlockSize));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

int Sync(SysCalls& sys, int fd)
{
    if (sys.fsync(fd) == 0 || SyncUnsupported(errno))
        return 0;
    return errno;
}

void SyncFolder(SysCalls& sys, const fs::path& dir)
{
    // O_DIRECTORY makes the open fail when dir is not a folder. Syncing the folder's own
    // descriptor is what makes a file created or renamed in it last on the disk.
    int fd = sys.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        Fail("Ordner kann nicht geöffnet werden", dir, errno);
    Descriptor folder(sys, fd);
    if (int error = Sync(sys, folder.get()))
        Fail("Ordner kann nicht auf den Datenträger geschrieben werden", dir, error);
    if (int error = folder.Close())
        Fail("Ordner kann nicht geschlossen werden", dir, error);
}

void SyncFolderIfPossible(SysCalls& sys, const fs::path& dir) noexcept
{
    try {
        SyncFolder(sys, dir);
    } catch (...) {
        // Already failing: the first error is the one to report.
    }
}

fs::path SideName(const fs::path& target, const char* kind)
{
    // The counter is atomic, so two threads never take the same number, and the process id keeps
    // names of different processes apart. For /x/list.txt, kind "neu", process 4711 and counter 0,
    // the result is /x/.list.txt.neu-4711-0.
    static std::atomic<unsigned> counter{0};
    // Appended piece by piece: GCC 12's -O3 takes "." + a string for an overlapping copy and
    // warns of it (-Wrestrict), though there is none.
    std::string name(".");
    name += target.filename().string();
    name += '.';
    name += kind;
    name += '-';
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(counter++);
    return target.parent_path() / name;
}

bool IsSideName(std::string_view name, std::string_view of)
{
    // "." + of + "." + kind + "-" + process + "-" + counter
    if (!name.starts_with('.'))
        return false;
    // The name is taken apart from its end because the file's own name may hold dots and dashes.
    // For ".list.txt.neu-4711-0", the counter is "0" and the process is "4711".
    const size_t counterDash = name.rfind('-');
    if (counterDash == std::string_view::npos || counterDash == 0 || !AllDigits(name.substr(counterDash + 1)))
        return false;
    const size_t processDash = name.rfind('-', counterDash - 1);
    if (processDash == std::string_view::npos
        || !AllDigits(name.substr(processDash + 1, counterDash - processDash - 1)))
        return false;
    // Continuing ".list.txt.neu-4711-0", front is "list.txt.neu"; the kind "neu" with its dot is
    // cut off, which leaves the base "list.txt".
    const std::string_view front = name.substr(1, processDash - 1);
    for (std::string_view kind : SideKinds) {
        // front must be longer than the kind and its dot, so that a base of at least one character
        // is left.
        if (front.size() <= kind.size() + 1 || !front.ends_with(kind) || front[front.size() - kind.size() - 1] != '.')
            continue;
        const std::string_view base = front.substr(0, front.size() - kind.size() - 1);
        // File names compare without regard to letter case.
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
        if (of.empty()
            || std::equal(base.begin(), base.end(), of.begin(), of.end(),
                          [&](char x, char y) { return lower(x) == lower(y); }))
            return true;
    }
    return false;
}

void WriteNewFile(SysCalls& sys, const fs::path& path, const fs::path& shownAs, std::string_view bytes,
                  bool durable)
{
    // O_EXCL makes the call fail with EEXIST when path is already there, and O_NOFOLLOW refuses a
    // link. So the unlink below only ever removes a file this call created.
    int fd = sys.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("Datei kann nicht angelegt werden", shownAs, errno);
    Descriptor file(sys, fd);
    int error = WriteAll(sys, file.get(), bytes);
    // what follows the last step tried, so the message names the step that failed.
    const char* what = "Datei kann nicht geschrieben werden";
    if (!error && durable) {
        error = Sync(sys, file.get());
        what = "Datei kann nicht auf den Datenträger geschrieben werden";
    }
    if (!error) {
        error = file.Close();
        what = "Datei kann nicht geschlossen werden";
    }
    if (error) {
        sys.unlink(path.c_str());
        Fail(what, shownAs, error);
    }
}

std::string ReadFileAt(SysCalls& sys, const fs::path& path)
{
    int fd = sys.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        Fail("Datei kann nicht geöffnet werden", path, errno);
    Descriptor file(sys, fd);
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = sys.read(fd, buffer, sizeof buffer);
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

int OpenOwnFile(SysCalls& sys, const fs::path& path)
{
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer; fstat then turns away all but
    // plain files.
    const int fd = sys.open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    struct stat info {};
    const int error = ::fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
    if (error) {
        sys.close(fd);
        // errno is set after close, so close cannot overwrite the reason given to the caller.
        errno = error;
        return -1;
    }
    return fd;
}

int ReadUpTo(SysCalls& sys, int fd, size_t limit, std::string& bytes)
{
    char buffer[65536];
    while (bytes.size() < limit) {
        // The request is capped at what is left under limit. With limit 100000 and 70000 bytes
        // already held, at most 30000 are asked for.
        const ssize_t n = sys.read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        bytes.append(buffer, size_t(n));
    }
    return 0;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

fs::path FollowLinks(fs::path path)
{
    for (int hop = 0; hop < 40; ++hop) { // the system's own limit; a longer chain fails on opening
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec)))
            return path;
        const fs::path to = fs::read_symlink(path, ec);
        if (ec)
            return path;
        // A relative link target is read from the folder the link lies in.
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    return path;
}

fs::path RealPath(const fs::path& path)
{
    const fs::path followed = FollowLinks(path);
    const fs::path folder = followed.parent_path();
    std::error_code ec;
    // A bare name has an empty parent, which is taken as the current folder. When canonical fails
    // (the folder is missing, say), the path is left as followed.
    const fs::path real = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
    return ec ? followed : real / followed.filename();
}

bool IsRegularOrMissing(const fs::path& path, int& error)
{
    struct stat info {};
    // stat follows links, so a link to a folder is refused as a folder. A missing file gives true,
    // with error set to ENOENT.
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
        return error == ENOENT;
    }
    if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
        return false;
    }
    return true;
}

// Gives true only when path is missing; a present file that is not a folder gives false.
bool MissingUnlessFile(const fs::path& path, const char* what, const fs::path& shownAs)
{
    int error = 0;
    if (!IsRegularOrMissing(path, error))
        Fail(what, shownAs.empty() ? path : shownAs, error);
    return error == ENOENT;
}

} // namespace hopolo::files::detail
