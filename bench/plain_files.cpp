/*
 * Does the list's file work with plain system calls, as the yardstick for the program's
 * operations. Fd opens a descriptor and turns every failed call into std::runtime_error, naming
 * the call, the file and errno's text. All reads go into one static 256 KiB block, and CountCrs
 * counts line ends in each block as it arrives. Rewrites and copies write a ".name.new" file
 * beside each target and sync it. They rename only once every new file is written, then sync the
 * folder once so that the renames reach the disk.
 */
#include "bench/plain_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace hopolo::bench {

namespace fs = std::filesystem;

namespace {

constexpr size_t BlockSize = 256 * 1024;

// One block buffer for the whole run: the least a pass needs is somewhere to read into.
char* Block()
{
    static const std::unique_ptr<char[]> block(new char[BlockSize]);
    return block.get();
}

void Check(bool ok, const char* what, const fs::path& file)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + " " + file.string() + ": " + std::strerror(errno));
}

class Fd {
public:
    // O_CLOEXEC keeps the descriptor out of programs started by exec; the mode 0644 applies only
    // when O_CREAT creates the file.
    Fd(const fs::path& file, int flags) : file_(file), fd_(::open(file.c_str(), flags | O_CLOEXEC, 0644))
    {
        Check(fd_ >= 0, "open", file);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Close sets fd_ to -1, so a closed Fd is not closed a second time here. The destructor closes
    // without checking, whereas Close throws on failure.
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    void Write(std::string_view bytes) const
    {
        // write may take fewer bytes than given, so the rest is written again; a result of zero or
        // -1 throws.
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            Check(n > 0, "write", file_);
            bytes.remove_prefix(size_t(n));
        }
    }
    // Gives 0 at the end of the file, which ends the read loops.
    size_t Read(char* into, size_t count) const
    {
        ssize_t n = ::read(fd_, into, count);
        Check(n >= 0, "read", file_);
        return size_t(n);
    }
    void Sync() const { Check(::fsync(fd_) == 0, "fsync", file_); }
    void Close()
    {
        Check(::close(std::exchange(fd_, -1)) == 0, "close", file_);
    }

private:
    fs::path file_;
    int fd_;
};

// Counts the CRs in bytes, at most limit - count more; gives the new count.
size_t CountCrs(std::string_view bytes, size_t count, size_t limit)
{
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    // Stops at limit even inside a block: with limit 3 and five CRs in bytes, it gives 3.
    while (count < limit && (at = static_cast<const char*>(std::memchr(at, '\r', size_t(end - at))))) {
        ++count;
        ++at;
    }
    return count;
}

fs::path Beside(const fs::path& file)
{
    // Appended, not "." + name: see SideName in files/file_calls.cpp.
    std::string name(".");
    name += file.filename().string();
    name += ".new";
    return file.parent_path() / name;
}

} // namespace

size_t CountLineEnds(const fs::path& file, size_t stopAt)
{
    Fd in(file, O_RDONLY);
    size_t count = 0;
    // Reading stops at the block that holds the stopAt-th CR. A FindLink baseline therefore reads
    // only as far as its line needs, in whole blocks.
    while (count < stopAt) {
        size_t n = in.Read(Block(), BlockSize);
        if (n == 0)
            break;
        count = CountCrs({Block(), n}, count, stopAt);
    }
    in.Close();
    return count;
}

size_t RewriteBeside(const fs::path& dir, const std::vector<std::string>& files,
                   const std::string& copiedToTemp, const std::string& temp)
{
    std::vector<std::pair<fs::path, fs::path>> renames;
    size_t lines = 0;
    for (const std::string& name : files) {
        const fs::path target = dir / name;
        const fs::path beside = dir / ("." + name + ".new");
        Fd in(target, O_RDONLY);
        Fd out(beside, O_WRONLY | O_CREAT | O_TRUNC);
        std::unique_ptr<Fd> tmp;
        if (name == copiedToTemp)
            tmp = std::make_unique<Fd>(dir / temp, O_WRONLY | O_CREAT | O_TRUNC);
        while (size_t n = in.Read(Block(), BlockSize)) {
            lines = CountCrs({Block(), n}, lines, SIZE_MAX);
            out.Write({Block(), n});
            if (tmp)
                tmp->Write({Block(), n});
        }
        if (tmp)
            tmp->Close();
        // Synced before the rename, so that the renamed file already has its bytes on the disk.
        out.Sync();
        out.Close();
        in.Close();
        renames.emplace_back(beside, target);
    }
    // Every rename comes after all the new files are written and synced.
    for (const auto& [from, to] : renames)
        Check(::rename(from.c_str(), to.c_str()) == 0, "rename", from);
    Fd folder(dir, O_RDONLY | O_DIRECTORY);
    folder.Sync();
    folder.Close();
    return lines;
}

size_t CopyOver(const std::vector<Copy>& copies)
{
    size_t lines = 0;
    for (const Copy& copy : copies) {
        Fd out(Beside(copy.to), O_WRONLY | O_CREAT | O_TRUNC);
        for (const fs::path& source : copy.from) {
            Fd in(source, O_RDONLY);
            while (size_t n = in.Read(Block(), BlockSize)) {
                lines = CountCrs({Block(), n}, lines, SIZE_MAX);
                out.Write({Block(), n});
            }
            in.Close();
        }
        out.Sync();
        out.Close();
    }
    for (const Copy& copy : copies)
        Check(::rename(Beside(copy.to).c_str(), copy.to.c_str()) == 0, "rename", copy.to);
    // copies must not be empty: the folder synced is the one holding the first target.
    Fd folder(copies.front().to.parent_path(), O_RDONLY | O_DIRECTORY);
    folder.Sync();
    folder.Close();
    return lines;
}

void AppendSynced(const fs::path& file, std::string_view bytes)
{
    // There is no O_CREAT, so the file must already exist or open throws.
    Fd out(file, O_WRONLY | O_APPEND);
    out.Write(bytes);
    out.Sync();
    out.Close();
}

void WriteSynced(const fs::path& file, std::string_view bytes)
{
    Fd out(file, O_WRONLY | O_CREAT | O_TRUNC);
    out.Write(bytes);
    out.Sync();
    out.Close();
}

} // namespace hopolo::bench
