#pragma once

// System calls that keep account of what has surely reached the disk: a file's content once
// the file is synced, a folder's names once the folder is synced. LoseUnsynced() then leaves
// below the root what a machine losing power at that instant may leave: the synced content of
// every file (a file whose content was never synced comes back empty), and the names each
// folder had at its last sync, with any chosen subset of the name changes made since then.
// A disk promises no order for name changes that were not synced: of a create, a rename, a link
// and an unlink made one after the other, it may keep the rename alone. Each change is atomic
// on its own: a rename that is kept names the moved file under the new name and no longer
// under the old one. A folder made or removed is a name change of the folder that holds it; a
// folder renamed takes along the names it had at its last sync (the program syncs a folder it
// fills before it renames it), and a folder whose own name is lost takes along all it holds.
// A write that was not synced may also reach the disk in part (LoseUnsynced with torn writes):
// the file's new length, but of the bytes written only the first, and zero bytes after it, as
// a disk that wrote the length before the data leaves it.

#include "failing_sys_calls.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace hopolo::test {

class PowerLossSysCalls : public FailingSysCalls {
public:
    // Everything below root is on disk as it stands.
    void TakeStock(const std::filesystem::path& root)
    {
        root_ = Key(root);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_directory() && !entry.is_symlink())
                names_[Key(entry.path())] = Listing(entry.path());
            else if (entry.is_regular_file() && !entry.is_symlink())
                bytes_[IdentityOf(entry.path())] = Slurp(entry.path());
        }
        names_[root_] = Listing(root_);
        unsynced_.clear();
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
        if (fresh) {
            ++generation_[info.st_ino]; // a new file, whatever an earlier one of that number held
            Note("create " + Shown(path), {{path, Entry{Kind::File, {info.st_ino, generation_[info.st_ino]}, {}}}});
        }
        if (S_ISDIR(info.st_mode))
            folders_[fd] = Key(path);
        return fd;
    }

    int rename(const char* from, const char* to) override
    {
        const std::optional<Entry> moved = EntryAt(from);
        const int result = FailingSysCalls::rename(from, to);
        if (result == 0 && moved && moved->kind == Kind::Folder && names_.count(Key(from)))
            names_[Key(to)] = names_[Key(from)];
        if (result == 0 && moved) {
            const std::string text = "rename " + Shown(from) + " to " + Shown(to);
            if (Key(std::filesystem::path(from).parent_path()) == Key(std::filesystem::path(to).parent_path())) {
                Note(text, {{from, std::nullopt}, {to, moved}});
            } else { // each folder keeps its own half, or not
                Note(text + " (leaving)", {{from, std::nullopt}});
                Note(text + " (arriving)", {{to, moved}});
            }
        }
        return result;
    }

    int link(const char* from, const char* to) override
    {
        const std::optional<Entry> linked = EntryAt(from);
        const int result = FailingSysCalls::link(from, to);
        if (result == 0 && linked)
            Note("link " + Shown(from) + " as " + Shown(to), {{to, linked}});
        return result;
    }

    int mkdir(const char* path, mode_t mode) override
    {
        const int result = FailingSysCalls::mkdir(path, mode);
        if (result == 0 && names_.count(Key(std::filesystem::path(path).parent_path()))) {
            names_[Key(path)] = {}; // nothing in it has reached the disk yet
            Note("mkdir " + Shown(path), {{path, Entry{Kind::Folder, {}, {}}}});
        }
        return result;
    }

    int rmdir(const char* path) override
    {
        const int result = FailingSysCalls::rmdir(path);
        if (result == 0)
            Note("rmdir " + Shown(path), {{path, std::nullopt}});
        return result;
    }

    int unlink(const char* path) override
    {
        const int result = FailingSysCalls::unlink(path);
        if (result == 0)
            Note("unlink " + Shown(path), {{path, std::nullopt}});
        return result;
    }

    ssize_t write(int fd, const void* buffer, size_t count) override
    {
        struct stat info {};
        const bool file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        const off_t at = (::fcntl(fd, F_GETFL) & O_APPEND) ? info.st_size : ::lseek(fd, 0, SEEK_CUR);
        const ssize_t written = FailingSysCalls::write(fd, buffer, count);
        if (file && written > 0)
            pending_[{info.st_ino, generation_[info.st_ino]}].push_back(
                {std::uint64_t(at), size_t(written), static_cast<const char*>(buffer)[0]});
        return written;
    }

    int fsync(int fd) override
    {
        const int result = FailingSysCalls::fsync(fd);
        if (result == 0) {
            if (auto folder = folders_.find(fd); folder != folders_.end()) {
                if (names_.count(folder->second)) // below the root
                    names_[folder->second] = Listing(folder->second);
                std::erase_if(unsynced_, [&](const NameChange& change) { return change.folder == folder->second; });
            } else {
                struct stat info {};
                ::fstat(fd, &info);
                bytes_[{info.st_ino, generation_[info.st_ino]}] = Slurp("/proc/self/fd/" + std::to_string(fd));
                pending_.erase({info.st_ino, generation_[info.st_ino]});
            }
        }
        return result;
    }

    int close(int fd) override
    {
        folders_.erase(fd);
        return FailingSysCalls::close(fd);
    }

    // How many name changes below the root have not been synced with their folder yet.
    size_t UnsyncedNames() const { return unsynced_.size(); }

    // Which of the unsynced name changes to keep, for each power loss to check: none, each one
    // alone, every prefix (all of them included), all but one, and a sample of further subsets
    // drawn from seed. Choices that leave the same names are given once.
    std::vector<std::vector<bool>> Choices(std::uint64_t seed, int sampled = 8) const
    {
        const size_t count = unsynced_.size();
        std::vector<std::vector<bool>> candidates;
        for (size_t length = 0; length <= count; ++length) {
            candidates.emplace_back(count, false);
            std::fill_n(candidates.back().begin(), length, true);
        }
        for (size_t i = 0; i < count; ++i) {
            candidates.emplace_back(count, false);
            candidates.back()[i] = true;
            candidates.emplace_back(count, true);
            candidates.back()[i] = false;
        }
        std::mt19937_64 random(seed);
        for (int i = 0; i < sampled && count > 2; ++i) {
            candidates.emplace_back(count);
            for (size_t j = 0; j < count; ++j)
                candidates.back()[j] = random() & 1;
        }
        std::set<std::string> seen;
        std::vector<std::vector<bool>> choices;
        for (std::vector<bool>& keep : candidates)
            if (seen.insert(Fingerprint(NamesAfter(keep))).second)
                choices.push_back(std::move(keep));
        return choices;
    }

    // The unsynced name changes that keep keeps and those it loses, for a message.
    std::string Describe(const std::vector<bool>& keep) const
    {
        std::string kept, lost;
        for (size_t i = 0; i < unsynced_.size(); ++i)
            ((i < keep.size() && keep[i]) ? kept : lost) += "\n    " + unsynced_[i].text;
        return "keeping" + (kept.empty() ? std::string(" no unsynced name change") : ":" + kept) + "\n  losing"
            + (lost.empty() ? std::string(" none") : ":" + lost);
    }

    // Leaves below the root what the disk holds after the power loss: synced content under the
    // synced names, with the unsynced name changes for which keep is true (none when it is
    // empty) made on top, in their order; with torn, every write since a file's last sync torn
    // to its first byte. Files that shared their content keep sharing it.
    void LoseUnsynced(const std::vector<bool>& keep = {}, bool torn = false) const
    {
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            std::filesystem::remove_all(entry.path());
        std::map<Identity, std::filesystem::path> made;
        const Names names = NamesAfter(keep);
        std::set<std::filesystem::path> folders;
        for (const auto& [folder, listing] : names) { // parents sort before their children
            // A folder whose name the disk lost is not there, nor anything in it.
            if (folder != root_) {
                const auto parent = folders.find(folder.parent_path());
                if (parent == folders.end())
                    continue;
                const auto entry = names.at(*parent).find(folder.filename().string());
                if (entry == names.at(*parent).end() || entry->second.kind != Kind::Folder)
                    continue;
            }
            folders.insert(folder);
            std::filesystem::create_directories(folder);
            for (const auto& [name, entry] : listing) {
                const std::filesystem::path path = folder / name;
                if (entry.kind == Kind::Link) {
                    std::filesystem::create_symlink(entry.target, path);
                } else if (entry.kind == Kind::Folder) {
                    std::filesystem::create_directories(path);
                } else if (auto first = made.find(entry.identity); first != made.end()) {
                    std::filesystem::create_hard_link(first->second, path);
                } else {
                    const auto synced = bytes_.find(entry.identity);
                    std::string bytes = synced == bytes_.end() ? "" : synced->second;
                    if (const auto writes = pending_.find(entry.identity); torn && writes != pending_.end())
                        for (const Write& write : writes->second) {
                            bytes.resize(std::max<size_t>(bytes.size(), write.at + write.count), '\0');
                            std::fill_n(bytes.begin() + std::ptrdiff_t(write.at), write.count, '\0');
                            bytes[write.at] = write.first;
                        }
                    std::ofstream(path, std::ios::binary) << bytes;
                    made[entry.identity] = path;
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
    // A name change not yet synced: in folder, each name of effects comes to stand for its
    // entry, or for nothing.
    struct NameChange {
        std::filesystem::path folder;
        std::vector<std::pair<std::string, std::optional<Entry>>> effects;
        std::string text;
    };

    using Names = std::map<std::filesystem::path, std::map<std::string, Entry>>;

    // Every folder's names once the disk has kept the unsynced name changes that keep keeps.
    Names NamesAfter(const std::vector<bool>& keep) const
    {
        Names names = names_;
        for (size_t i = 0; i < unsynced_.size(); ++i) {
            if (i >= keep.size() || !keep[i])
                continue;
            std::map<std::string, Entry>& listing = names.at(unsynced_[i].folder);
            for (const auto& [name, entry] : unsynced_[i].effects) {
                if (entry)
                    listing[name] = *entry;
                else
                    listing.erase(name);
            }
        }
        return names;
    }

    static std::string Fingerprint(const Names& names)
    {
        std::string text;
        for (const auto& [folder, listing] : names)
            for (const auto& [name, entry] : listing)
                text += folder.string() + "/" + name + " " + std::to_string(int(entry.kind)) + " "
                    + std::to_string(entry.identity.first) + "." + std::to_string(entry.identity.second) + " "
                    + entry.target + "\n";
        return text;
    }

    // Folders compare as paths without a trailing separator.
    static std::filesystem::path Key(const std::filesystem::path& path)
    {
        std::filesystem::path normal = path.lexically_normal();
        return normal.has_filename() ? normal : normal.parent_path();
    }

    std::string Shown(const std::filesystem::path& path) const
    {
        const std::filesystem::path inside = Key(path).lexically_relative(root_);
        return inside.empty() || inside.string().starts_with("..") ? path.string() : inside.string();
    }

    void Note(std::string text, const std::vector<std::pair<std::filesystem::path, std::optional<Entry>>>& effects)
    {
        NameChange change{{}, {}, std::move(text)};
        for (const auto& [path, entry] : effects) {
            change.folder = Key(path.parent_path());
            change.effects.emplace_back(Key(path).filename().string(), entry);
        }
        if (names_.count(change.folder)) // below the root
            unsynced_.push_back(std::move(change));
    }

    Identity IdentityOf(const std::filesystem::path& path)
    {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return {info.st_ino, generation_[info.st_ino]};
    }

    // What stands under the name now; empty for nothing.
    std::optional<Entry> EntryAt(const std::filesystem::path& path)
    {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return std::nullopt;
        if (S_ISLNK(info.st_mode))
            return Entry{Kind::Link, {}, std::filesystem::read_symlink(path).string()};
        if (S_ISDIR(info.st_mode))
            return Entry{Kind::Folder, {}, {}};
        return Entry{Kind::File, {info.st_ino, generation_[info.st_ino]}, {}};
    }

    std::map<std::string, Entry> Listing(const std::filesystem::path& folder)
    {
        std::map<std::string, Entry> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (std::optional<Entry> found = EntryAt(entry.path()))
                names[entry.path().filename().string()] = *found;
        return names;
    }

    static std::string Slurp(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path root_;
    Names names_;
    std::vector<NameChange> unsynced_;
    std::map<Identity, std::string> bytes_;
    // The writes to each file since its last sync: where, how many bytes, the first of them.
    struct Write {
        std::uint64_t at;
        size_t count;
        char first;
    };
    std::map<Identity, std::vector<Write>> pending_;
    std::map<ino_t, int> generation_;
    std::map<int, std::filesystem::path> folders_;
};

} // namespace hopolo::test
