/*
 * Gives each test a private folder under the system's temp directory and removes it with all it
 * holds when the test ends. Files are written and read there by name. Snapshot and Tree turn the
 * folder into a map from name or relative path to bytes, with markers for folders and links, and
 * Put builds files back from such a map. Both leave out a cleared journal and this machine's own
 * record, so a before-and-after comparison sees only the list's state. Undated makes timestamped
 * safety-copy folders comparable.
 */
#include "temp_folder.h"

#include "files/machine.h"
#include "store/list_store.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace hopolo::test {

TempFolder::TempFolder()
{
    // mkdtemp fills in the trailing six X's in place, so the pattern goes into a writable,
    // NUL-terminated buffer.
    std::string pattern = (fs::temp_directory_path() / "hopolo-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps the destructor from throwing, even if removal fails or the
    // folder is already gone.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempFolder::Write(const std::string& name, const std::string& bytes) const
{
    // The file is truncated, so earlier bytes never remain. Its parent folder must already exist;
    // Put creates it first.
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    // This is checked after close, so a failing flush also throws.
    if (!out)
        throw std::runtime_error("cannot write " + name);
}

std::string TempFolder::Read(const std::string& name) const
{
    return ReadAt(path_ / name);
}

std::string TempFolder::ReadAt(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // file_size sizes the buffer so the whole file comes in one read. It throws if the file is
    // missing.
    std::string bytes(fs::file_size(path), '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (!in || in.gcount() != std::streamsize(bytes.size()))
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

bool TempFolder::Exists(const std::string& name) const
{
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return fs::exists(fs::symlink_status(path_ / name));
}

// The prefix match also catches other machines' journals. An empty file is not a cleared journal:
// four zero bytes give true, zero bytes give false.
bool IsClearedJournal(const fs::path& path, const std::string& bytes)
{
    // This machine's journal, or another's.
    return path.filename().string().starts_with(JournalFile) && !bytes.empty()
        && bytes.find_first_not_of('\0') == std::string::npos;
}

namespace {

// The record of this machine's changes, which every change of the list writes beside it; the
// tests of the records read it themselves.
bool IsOwnRecord(const fs::path& path)
{
    // With no machine id, no file counts as this machine's record.
    return !files::MachineId().empty() && path.filename() == RecordFileOf(files::MachineId());
}

} // namespace

std::map<std::string, std::string> TempFolder::Snapshot() const
{
    std::map<std::string, std::string> state;
    // Only top-level entries are listed; what lies inside subfolders is not read.
    for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
        std::string name = entry.path().filename().string();
        // The link test comes first because is_directory follows a link to its target.
        if (entry.is_symlink())
            state[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            state[name] = "<folder>";
        else if (std::string bytes = Read(name); !IsClearedJournal(entry.path(), bytes) && !IsOwnRecord(entry.path()))
            state[name] = std::move(bytes);
    }
    return state;
}

std::map<std::string, std::string> TempFolder::Tree() const
{
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path_)) {
        const std::string name = entry.path().lexically_relative(path_).string();
        if (entry.is_symlink())
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) {
            std::string bytes = ReadAt(entry.path());
            if (!IsClearedJournal(entry.path(), bytes) && !IsOwnRecord(entry.path()))
                tree[name] = std::move(bytes);
        }
    }
    return tree;
}

void TempFolder::Put(const std::map<std::string, std::string>& tree) const
{
    for (const auto& [name, bytes] : tree) {
        fs::create_directories((path_ / name).parent_path());
        // The marker decides the kind, so bytes that are exactly "<folder>" or begin with "-> "
        // are made as a folder or a link, never as a file.
        if (bytes == "<folder>")
            fs::create_directories(path_ / name);
        else if (bytes.starts_with("-> "))
            fs::create_symlink(bytes.substr(3), path_ / name);
        else
            Write(name, bytes);
    }
}

std::map<std::string, std::string> Undated(const std::map<std::string, std::string>& tree)
{
    static const std::regex dated("Sicherungen/[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}(_[0-9]+)?/");
    std::map<std::string, std::string> undated;
    for (const auto& [path, bytes] : tree)
        undated[std::regex_replace(path, dated, "Sicherungen/<Zeit>/", std::regex_constants::format_first_only)] = bytes;
    return undated;
}

} // namespace hopolo::test
