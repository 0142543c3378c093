#include "platform/files.h"

#include "platform/error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace hopolo::files {

namespace fs = std::filesystem;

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

std::string Reason(int error)
{
    switch (error) {
    case ENOENT: return "Datei oder Ordner nicht gefunden";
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
    case EFBIG: return "Datei zu groß";
    default: return "Systemfehler " + std::to_string(error);
    }
}

[[noreturn]] void Fail(const std::string& what, const fs::path& file, int error)
{
    throw Error(what + ": " + file.filename().string() + " (" + Reason(error) + ")");
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

// Some file systems and special files cannot sync; that is no failure of ours.
bool SyncUnsupported(int error) { return error == EINVAL || error == EROFS; }

// An open file descriptor that is closed on every path. Close() reports its failure;
// the destructor only cleans up after an error that is already on its way.
class Descriptor {
public:
    Descriptor(SysCalls& sys, int fd) : sys_(sys), fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            sys_.close(fd_);
    }
    int get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    int Close()
    {
        int fd = fd_;
        fd_ = -1;
        return sys_.close(fd) == 0 ? 0 : errno;
    }

private:
    SysCalls& sys_;
    int fd_;
};

// Writes all of bytes; gives 0 or the error.
int WriteAll(SysCalls& sys, int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = sys.write(fd, bytes.data(), bytes.size());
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
    int fd = sys.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        Fail("Ordner kann nicht geöffnet werden", dir, errno);
    Descriptor folder(sys, fd);
    if (int error = Sync(sys, folder.get()))
        Fail("Ordner kann nicht auf den Datenträger geschrieben werden", dir, error);
    if (int error = folder.Close())
        Fail("Ordner kann nicht geschlossen werden", dir, error);
}

// A name beside target that no other file of the program uses.
fs::path SideName(const fs::path& target, const char* kind)
{
    static std::atomic<unsigned> counter{0};
    return target.parent_path()
        / ("." + target.filename().string() + "." + kind + "-" + std::to_string(::getpid()) + "-"
           + std::to_string(counter++));
}

// Creates path afresh with bytes, synced and closed; on failure nothing is left behind.
void WriteNewFile(SysCalls& sys, const fs::path& path, const fs::path& shownAs, std::string_view bytes)
{
    int fd = sys.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail("Datei kann nicht angelegt werden", shownAs, errno);
    Descriptor file(sys, fd);
    int error = WriteAll(sys, file.get(), bytes);
    const char* what = "Datei kann nicht geschrieben werden";
    if (!error) {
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

bool IsRegularOrMissing(const fs::path& path, int& error)
{
    struct stat info {};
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

// Fails with what when path stands for a folder or cannot be looked at; gives whether it is missing.
bool MissingUnlessFile(const fs::path& path, const char* what)
{
    int error = 0;
    if (!IsRegularOrMissing(path, error))
        Fail(what, path, error);
    return error == ENOENT;
}

void SyncFolderIfPossible(SysCalls& sys, const fs::path& dir) noexcept
{
    try {
        SyncFolder(sys, dir);
    } catch (...) {
        // Already failing: the first error is the one to report.
    }
}

} // namespace

Folder::Folder(fs::path dir, SysCalls& sys) : dir_(std::move(dir)), sys_(&sys) {}

fs::path Folder::Resolve(std::string_view name) const
{
    fs::path exact = dir_ / std::string(name);
    std::error_code ec;
    if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found)
        return exact;

    std::string best;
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
    bool isFolder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    return file.Close() == 0 && !isFolder;
}

namespace {

// Opens a file to read it whole. Throws, naming the file, when it is missing, a folder or
// cannot be opened; gives the descriptor and the file's size (0 when it has none, as a device).
int OpenToRead(SysCalls& sys, const fs::path& path, size_t& size)
{
    int fd = sys.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == ENOENT)
            throw Error("Datei nicht gefunden: " + path.filename().string());
        Fail("Datei kann nicht geöffnet werden", path, errno);
    }
    Descriptor file(sys, fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        Fail("Datei kann nicht gelesen werden", path, errno);
    if (S_ISDIR(info.st_mode))
        Fail("Datei kann nicht gelesen werden", path, EISDIR);
    size = S_ISREG(info.st_mode) ? size_t(info.st_size) : 0;
    return file.Release();
}

// Reads up to count bytes; gives how many, 0 at the end of the file.
size_t ReadSome(SysCalls& sys, int fd, char* into, size_t count, const fs::path& path)
{
    for (;;) {
        ssize_t n = sys.read(fd, into, count);
        if (n >= 0)
            return size_t(n);
        if (errno != EINTR)
            Fail("Datei kann nicht gelesen werden", path, errno);
    }
}

} // namespace

std::string Folder::Read(std::string_view name) const
{
    fs::path path = Resolve(name);
    size_t size = 0;
    Descriptor file(*sys_, OpenToRead(*sys_, path, size));

    // One buffer of the file's size and one byte more, so that the read that meets the end
    // needs no room of its own; a file that grows meanwhile, or has no size, is read on in
    // large steps.
    std::string bytes(size + 1, '\0');
    size_t got = 0;
    for (;;) {
        if (got == bytes.size())
            bytes.resize(std::max(bytes.size() * 2, ReadBlockSize));
        size_t n = ReadSome(*sys_, file.get(), bytes.data() + got, bytes.size() - got, path);
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    if (int error = file.Close())
        Fail("Datei kann nicht geschlossen werden", path, error);
    return bytes;
}

void Folder::ReadThrough(std::string_view name,
                         const std::function<void(size_t size, const Reader& read)>& use) const
{
    fs::path path = Resolve(name);
    size_t size = 0;
    Descriptor file(*sys_, OpenToRead(*sys_, path, size));
    use(size, [&](char* into, size_t room) { return ReadSome(*sys_, file.get(), into, room, path); });
    if (int error = file.Close())
        Fail("Datei kann nicht geschlossen werden", path, error);
}

void Folder::ReadBlocks(std::string_view name, const std::function<bool(std::string_view)>& block) const
{
    fs::path path = Resolve(name);
    size_t size = 0;
    Descriptor file(*sys_, OpenToRead(*sys_, path, size));

    // No larger than a small file needs: one read fills it, the next meets the end.
    const size_t capacity = size > 0 ? std::min(size + 1, ReadBlockSize) : ReadBlockSize;
    const std::unique_ptr<char[]> buffer(new char[capacity]);
    while (size_t n = ReadSome(*sys_, file.get(), buffer.get(), capacity, path)) {
        if (!block(std::string_view(buffer.get(), n)))
            break;
    }
    if (int error = file.Close())
        Fail("Datei kann nicht geschlossen werden", path, error);
}

bool Folder::Exists(std::string_view name) const
{
    std::error_code ec;
    return fs::exists(fs::status(Resolve(name), ec));
}

std::string Folder::ReadTail(std::string_view name, size_t count) const
{
    fs::path path = Resolve(name);
    int fd = sys_->open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        Fail("Datei kann nicht geöffnet werden", path, errno);
    }
    Descriptor file(*sys_, fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        Fail("Datei kann nicht gelesen werden", path, errno);
    std::string tail;
    if (S_ISREG(info.st_mode)) {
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
        tail.resize(got);
    }
    if (int error = file.Close())
        Fail("Datei kann nicht geschlossen werden", path, error);
    return tail;
}

void Folder::Replace(const std::vector<Content>& files) const
{
    struct Step {
        fs::path target;
        fs::path fresh;  // the new content, beside the target
        fs::path backup; // a second name for the old content; empty when there was none
        bool swapped = false;
    };
    std::vector<Step> steps;
    auto discard = [&] {
        for (const Step& step : steps) {
            if (!step.fresh.empty())
                sys_->unlink(step.fresh.c_str());
            if (!step.backup.empty())
                sys_->unlink(step.backup.c_str());
        }
    };

    // Prepare: every new content on disk, every old content kept under a second name.
    try {
        for (const Content& content : files) {
            Step step;
            step.target = Resolve(content.name);
            const bool missing = MissingUnlessFile(step.target, "Datei kann nicht ersetzt werden");
            fs::path fresh = SideName(step.target, "neu");
            WriteNewFile(*sys_, fresh, step.target, content.bytes);
            step.fresh = fresh;
            steps.push_back(step);
            if (missing)
                continue;
            fs::path backup = SideName(step.target, "alt");
            if (sys_->link(step.target.c_str(), backup.c_str()) != 0) {
                // No hard links here: keep a copy instead.
                std::string old = Read(step.target.filename().string());
                WriteNewFile(*sys_, backup, step.target, old);
            }
            steps.back().backup = backup;
        }
        SyncFolder(*sys_, dir_);
    } catch (...) {
        discard();
        throw;
    }

    // Swap in, then make the swaps durable. Should either fail, put back what was swapped:
    // until the folder is synced, the old contents are still at hand under their second names.
    auto putBack = [&] {
        for (Step& done : steps) {
            if (!done.swapped)
                continue;
            if (done.backup.empty())
                sys_->unlink(done.target.c_str());
            else if (sys_->rename(done.backup.c_str(), done.target.c_str()) == 0)
                done.backup.clear();
        }
        discard();
        SyncFolderIfPossible(*sys_, dir_);
    };
    for (Step& step : steps) {
        if (sys_->rename(step.fresh.c_str(), step.target.c_str()) != 0) {
            int error = errno;
            putBack();
            Fail("Datei kann nicht ersetzt werden", step.target, error);
        }
        step.swapped = true;
        step.fresh.clear();
    }
    try {
        SyncFolder(*sys_, dir_);
    } catch (const Error&) {
        putBack();
        throw;
    }
    // The change is complete. A second name that cannot be removed is only clutter.
    discard();
}

void Folder::Append(const std::vector<Content>& files) const
{
    struct Step {
        fs::path target;
        int fd = -1;
        off_t formerSize = 0;
        bool created = false;
    };
    std::vector<Step> steps;
    auto closeAll = [&] {
        for (Step& step : steps)
            if (step.fd >= 0)
                sys_->close(std::exchange(step.fd, -1));
    };
    // Cuts every file back to its former length, or removes it when this change created it.
    auto rollBack = [&] {
        closeAll();
        for (const Step& step : steps) {
            if (step.created) {
                sys_->unlink(step.target.c_str());
                continue;
            }
            struct stat info {};
            if (::stat(step.target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == step.formerSize)
                continue;
            int fd = sys_->open(step.target.c_str(), O_WRONLY | O_CLOEXEC, 0);
            if (fd < 0)
                continue;
            Descriptor file(*sys_, fd);
            if (sys_->ftruncate(fd, step.formerSize) == 0)
                Sync(*sys_, fd);
        }
        SyncFolderIfPossible(*sys_, dir_);
    };

    try {
        for (const Content& content : files) {
            Step step;
            step.target = Resolve(content.name);
            step.created = MissingUnlessFile(step.target, "Datei kann nicht geöffnet werden");
            step.fd = sys_->open(step.target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (step.fd < 0)
                Fail("Datei kann nicht geöffnet werden", step.target, errno);
            struct stat info {};
            if (::fstat(step.fd, &info) != 0) {
                int statError = errno;
                steps.push_back(step);
                Fail("Datei kann nicht geöffnet werden", step.target, statError);
            }
            step.formerSize = info.st_size;
            steps.push_back(step);
        }
        for (size_t i = 0; i < files.size(); ++i) {
            if (int error = WriteAll(*sys_, steps[i].fd, files[i].bytes))
                Fail("Datei kann nicht geschrieben werden", steps[i].target, error);
        }
        for (Step& step : steps) {
            if (int error = Sync(*sys_, step.fd))
                Fail("Datei kann nicht auf den Datenträger geschrieben werden", step.target, error);
        }
        for (Step& step : steps) {
            if (sys_->close(std::exchange(step.fd, -1)) != 0)
                Fail("Datei kann nicht geschlossen werden", step.target, errno);
        }
        if (std::any_of(steps.begin(), steps.end(), [](const Step& s) { return s.created; }))
            SyncFolder(*sys_, dir_);
    } catch (...) {
        rollBack();
        throw;
    }
}

void Folder::Remove(const std::vector<std::string>& names) const
{
    // Each file first moves to a hidden name, so that a failure can move them all back.
    std::vector<fs::path> targets;
    for (const std::string& name : names) {
        fs::path target = Resolve(name);
        int error = 0;
        if (!IsRegularOrMissing(target, error) || error == ENOENT) {
            if (error == ENOENT)
                throw Error("Datei nicht gefunden: " + target.filename().string());
            Fail("Datei kann nicht gelöscht werden", target, error);
        }
        targets.push_back(target);
    }
    std::vector<std::pair<fs::path, fs::path>> moved;
    for (const fs::path& target : targets) {
        fs::path aside = SideName(target, "weg");
        if (sys_->rename(target.c_str(), aside.c_str()) != 0) {
            int error = errno;
            for (auto it = moved.rbegin(); it != moved.rend(); ++it)
                sys_->rename(it->second.c_str(), it->first.c_str());
            if (error == ENOENT)
                throw Error("Datei nicht gefunden: " + target.filename().string());
            Fail("Datei kann nicht gelöscht werden", target, error);
        }
        moved.emplace_back(target, aside);
    }
    try {
        SyncFolder(*sys_, dir_);
    } catch (const Error&) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            sys_->rename(it->second.c_str(), it->first.c_str());
        throw;
    }
    // The files are gone from their names; what stays under a hidden name is only clutter.
    for (const auto& entry : moved)
        sys_->unlink(entry.second.c_str());
}

} // namespace hopolo::files
