#pragma once

// System calls that keep account of what has surely reached the disk: a file's content once
// the file is synced, a folder's names once the folder is synced. LoseUnsynced() then leaves
// below the root what a machine losing power at that instant may leave at worst: the synced
// state alone, where a file whose content was never synced comes back empty.

#include "failing_sys_calls.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace hopolo::test {

class PowerLossSysCalls : public FailingSysCalls {
public:
    // Everything below root is on disk as it stands.
    void TakeStock(const std::filesystem::path& root)
    {
        root_ = root;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_directory() && !entry.is_symlink())
                names_[entry.path()] = Listing(entry.path());
            else if (entry.is_regular_file() && !entry.is_symlink())
                bytes_[IdentityOf(entry.path())] = Slurp(entry.path());
        }
        names_[root] = Listing(root);
    }

    int open(const char* path, int flags, mode_t mode) override
    {
        struct stat before {};
        const bool fresh = (flags & O_CREAT) && ::lstat(path, &before) != 0;
        const int fd = FailingSysCalls::open(path, flags, mode);
        if (fd < 0)
            return fd;
        struct stat info {};
        ::fstat(fd, &info);
        if (fresh)
            ++generation_[info.st_ino]; // a new file, whatever an earlier one of that number held
        if (S_ISDIR(info.st_mode))
            folders_[fd] = path;
        return fd;
    }

    int fsync(int fd) override
    {
        const int result = FailingSysCalls::fsync(fd);
        if (result == 0) {
            if (auto folder = folders_.find(fd); folder != folders_.end()) {
                names_[folder->second] = Listing(folder->second);
            } else {
                struct stat info {};
                ::fstat(fd, &info);
                bytes_[{info.st_ino, generation_[info.st_ino]}] = Slurp("/proc/self/fd/" + std::to_string(fd));
            }
        }
        return result;
    }

    int close(int fd) override
    {
        folders_.erase(fd);
        return FailingSysCalls::close(fd);
    }

    void LoseUnsynced() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            std::filesystem::remove_all(entry.path());
        for (const auto& [folder, names] : names_) { // parents sort before their children
            std::filesystem::create_directories(folder);
            for (const auto& [name, entry] : names) {
                const std::filesystem::path path = folder / name;
                if (entry.kind == Kind::Link) {
                    std::filesystem::create_symlink(entry.target, path);
                } else if (entry.kind == Kind::File) {
                    const auto synced = bytes_.find(entry.identity);
                    std::ofstream(path, std::ios::binary) << (synced == bytes_.end() ? "" : synced->second);
                }
            }
        }
    }

private:
    using Identity = std::pair<ino_t, int>;
    enum class Kind { File, Link, Folder };
    struct Entry {
        Kind kind;
        Identity identity;
        std::string target;
    };

    Identity IdentityOf(const std::filesystem::path& path)
    {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return {info.st_ino, generation_[info.st_ino]};
    }

    std::map<std::string, Entry> Listing(const std::filesystem::path& folder)
    {
        std::map<std::string, Entry> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_symlink())
                names[name] = {Kind::Link, {}, std::filesystem::read_symlink(entry.path()).string()};
            else if (entry.is_directory())
                names[name] = {Kind::Folder, {}, {}};
            else
                names[name] = {Kind::File, IdentityOf(entry.path()), {}};
        }
        return names;
    }

    static std::string Slurp(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path root_;
    std::map<std::filesystem::path, std::map<std::string, Entry>> names_;
    std::map<Identity, std::string> bytes_;
    std::map<ino_t, int> generation_;
    std::map<int, std::filesystem::path> folders_;
};

} // namespace hopolo::test
