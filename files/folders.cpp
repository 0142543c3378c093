// Folders inside a folder: made whole or not at all, and removed only when they hold nothing
// but the files of ours they are known to hold.

#include "files/error.h"
#include "files/file_calls.h"
#include "files/files.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace hopolo::files {

namespace fs = std::filesystem;
using namespace detail;

namespace {

constexpr const char* NotMade = "Ordner kann nicht angelegt werden";

// Takes away a folder this process made and the named files in it, after a failure that is
// already on its way.
void Discard(SysCalls& sys, const fs::path& folder, const std::vector<Content>& files) noexcept
{
    for (const Content& file : files)
        sys.unlink((folder / file.name).c_str());
    sys.rmdir(folder.c_str());
}

} // namespace

void Folder::MakeFolder(std::string_view name) const
{
    const fs::path path = dir_ / std::string(name);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            Fail(NotMade, path, ENOTDIR);
        return;
    }
    if (sys_->mkdir(path.c_str(), 0777) != 0) {
        const int error = errno;
        // Made meanwhile, or a link standing there that leads nowhere.
        if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return;
        Fail(NotMade, path, error == EEXIST ? ENOTDIR : error);
    }
    try {
        SyncFolder(*sys_, dir_);
    } catch (const Error&) {
        sys_->rmdir(path.c_str());
        throw;
    }
}

void Folder::AddFolder(std::string_view name, const std::vector<Content>& files) const
{
    const fs::path path = dir_ / std::string(name);
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_type::not_found)
        Fail(NotMade, path, EEXIST);
    const fs::path side = SideName(path, "neu");
    if (sys_->mkdir(side.c_str(), 0777) != 0)
        Fail(NotMade, path, errno);
    fs::path now = side;
    try {
        for (const Content& file : files)
            WriteNewFile(*sys_, side / file.name, fs::path(file.name), file.bytes);
        SyncFolder(*sys_, side);
        if (sys_->rename(side.c_str(), path.c_str()) != 0)
            Fail(NotMade, path, errno);
        now = path;
        SyncFolder(*sys_, dir_);
    } catch (...) {
        Discard(*sys_, now, files);
        SyncFolderIfPossible(*sys_, dir_);
        throw;
    }
}

bool Folder::HoldsOnly(std::string_view name, const std::vector<std::string>& files) const
{
    return FilesIn(name, files).has_value();
}

std::optional<std::vector<fs::path>> Folder::FilesIn(std::string_view name, const std::vector<std::string>& files) const
{
    const fs::path path = dir_ / std::string(name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    std::vector<fs::path> inside;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string found = it->path().filename().string();
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)
            || std::find(files.begin(), files.end(), found) == files.end())
            return std::nullopt;
        inside.push_back(it->path().filename());
    }
    if (ec)
        return std::nullopt;
    return inside;
}

bool Folder::RemoveFolder(std::string_view name, const std::vector<std::string>& files) const
{
    const std::optional<std::vector<fs::path>> inside = FilesIn(name, files);
    if (!inside)
        return false;
    // Set aside under a hidden name first: one cut short while its files go is taken for one
    // whose making was cut short, never for a whole one.
    const fs::path path = dir_ / std::string(name);
    const fs::path aside = IsSideName(path.filename().string()) ? path : SideName(path, "weg");
    if (aside != path && sys_->rename(path.c_str(), aside.c_str()) != 0)
        return false;
    for (const fs::path& file : *inside)
        if (sys_->unlink((aside / file).c_str()) != 0)
            return false;
    return sys_->rmdir(aside.c_str()) == 0;
}

void Folder::RemoveUnfinishedFolders(const std::vector<std::string>& files) const
{
    std::vector<std::string> unfinished;
    std::error_code ec;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
        if (const std::string name = it->path().filename().string(); IsSideName(name))
            unfinished.push_back(name);
    for (const std::string& name : unfinished)
        RemoveFolder(name, files);
}

} // namespace hopolo::files
