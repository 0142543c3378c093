#include "files/files.h"

#include "files/error.h"
#include "files/file_calls.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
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
int SysCalls::flock(int fd, int operation) { return ::flock(fd, operation); }
int SysCalls::mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int SysCalls::rmdir(const char* path) { return ::rmdir(path); }

SysCalls& RealSysCalls()
{
    static SysCalls real;
    return real;
}

Folder::Folder(fs::path dir, SysCalls& sys, std::string journal, JournalLife life, std::string anchor,
               std::vector<std::string> own, JournalNaming naming)
    : dir_(std::move(dir)), sys_(&sys), journal_(std::move(journal)), journalLife_(life), journalNaming_(naming),
      anchor_(std::move(anchor)), own_(std::move(own))
{
    if (!anchor_.empty())
        for (const std::string& name : own_)
            if (!EqualIgnoringCase(name, anchor_))
                beside_.push_back(name);
}

thread_local std::deque<Folder::KeptFound> Folder::kept_;

std::string Folder::FoundKey() const
{
    return dir_.string() + '\0' + anchor_ + '\0' + journal_;
}

Folder::Found* Folder::Kept() const
{
    if (kept_.empty())
        return nullptr;
    const std::string key = FoundKey();
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
        if (it->key == key)
            return &it->found;
    return nullptr;
}

void Folder::LetGo(const std::string& key)
{
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (it->key != key)
            continue;
        if (--it->holds == 0)
            kept_.erase(std::next(it).base());
        return;
    }
}

Folder::Found Folder::FindPlaces() const
{
    // A link swapped while the files are looked at one by one can show them apart: they are
    // looked at again. Files that lie apart for good stay so, and a change of them is refused.
    Found found = FindPlacesOnce();
    for (int again = 0; again < 3 && !Together(found); ++again)
        found = FindPlacesOnce();
    return found;
}

bool Folder::Together(const Found& found)
{
    return std::all_of(found.files.begin(), found.files.end(),
                       [&](const auto& file) { return file.second.parent_path() == found.place; });
}

Folder::Found Folder::FindPlacesOnce() const
{
    Found found;
    std::error_code ec;
    const fs::path here = fs::canonical(dir_, ec);
    found.place = ec ? dir_ : here;
    if (anchor_.empty())
        return found;
    found.files.emplace_back(anchor_, RealPath(Resolve(anchor_)));
    // A link into a folder that is not there leaves nothing to hold there: the folder of the
    // link is held, and a change there fails naming the missing one.
    const fs::path there = found.files.back().second.parent_path();
    if (!there.empty() && fs::is_directory(fs::symlink_status(there, ec)))
        found.place = there;
    for (const std::string& name : beside_)
        found.files.emplace_back(name, RealPath(Resolve(name)));
    return found;
}

fs::path Folder::Place() const
{
    if (const Found* kept = Kept())
        return kept->place;
    return FindPlaces().place;
}

fs::path Folder::Real(std::string_view name) const
{
    Found* kept = Kept();
    if (kept)
        for (const auto& [asked, path] : kept->files)
            if (EqualIgnoringCase(asked, name))
                return path;
    fs::path real = RealPath(Resolve(name));
    if (kept)
        kept->files.emplace_back(std::string(name), real);
    return real;
}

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
    fs::path path = Real(name);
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
// Errors name shown, the file the user knows.
int OpenToRead(SysCalls& sys, const fs::path& path, const fs::path& shown, size_t& size)
{
    int fd = sys.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == ENOENT)
            throw Error("Datei nicht gefunden: " + shown.filename().string());
        Fail("Datei kann nicht geöffnet werden", shown, errno);
    }
    Descriptor file(sys, fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        Fail("Datei kann nicht gelesen werden", shown, errno);
    if (S_ISDIR(info.st_mode))
        Fail("Datei kann nicht gelesen werden", shown, EISDIR);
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
    const fs::path path = Resolve(name);
    size_t size = 0;
    Descriptor file(*sys_, OpenToRead(*sys_, Real(name), path, size));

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
    const fs::path path = Resolve(name);
    size_t size = 0;
    Descriptor file(*sys_, OpenToRead(*sys_, Real(name), path, size));
    use(size, [&](char* into, size_t room) { return ReadSome(*sys_, file.get(), into, room, path); });
    if (int error = file.Close())
        Fail("Datei kann nicht geschlossen werden", path, error);
}

void Folder::ReadBlocks(std::string_view name, const std::function<bool(std::string_view)>& block) const
{
    const fs::path path = Resolve(name);
    size_t size = 0;
    Descriptor file(*sys_, OpenToRead(*sys_, Real(name), path, size));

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
    return fs::exists(fs::status(Real(name), ec));
}

std::string Folder::ReadTail(std::string_view name, size_t count) const
{
    const fs::path path = Resolve(name);
    int fd = sys_->open(Real(name).c_str(), O_RDONLY | O_CLOEXEC, 0);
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

} // namespace hopolo::files
