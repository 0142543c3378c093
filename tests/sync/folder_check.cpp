#include "folder_check.h"

#include "entries.h"

#include "store/list_store.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace hopolo::test::sync {

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Files a user of the folder sees: none whose path has a part beginning with a dot (the sync
// tool's marker folder and temporary files, the list's journal and the side files of a change).
bool Visible(const fs::path& relative)
{
    for (const fs::path& part : relative)
        if (part.string().starts_with('.'))
            return false;
    return true;
}

bool SyncToolsOwn(const fs::path& relative)
{
    const std::string first = relative.begin()->string();
    const std::string name = relative.filename().string();
    return first == ".stfolder" || first == ".stversions" || name == ".stignore"
        || (name.starts_with(".syncthing.") && name.ends_with(".tmp")) || name.starts_with("~syncthing~");
}

} // namespace

std::vector<std::string> LinesOf(const std::string& bytes)
{
    std::vector<std::string> lines;
    const bool crEnds = bytes.find('\r') != std::string::npos;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (crEnds ? c == '\r' : c == '\n') {
            lines.push_back(line);
            line.clear();
            if (crEnds && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

FolderState ReadFolder(const fs::path& folder, const std::set<int>& kept)
{
    FolderState state;
    const std::vector<std::string> names = LinesOf(Slurp(folder / NamesFile));
    const std::vector<std::string> links = LinesOf(Slurp(folder / LinksFile));
    std::set<int> listed;
    for (size_t i = 0; i < std::max(names.size(), links.size()); ++i) {
        const std::optional<int> name = i < names.size() ? NumberOfName(names[i]) : std::nullopt;
        const std::optional<int> link = i < links.size() ? NumberOfLink(links[i]) : std::nullopt;
        if (name && link && *name == *link) {
            listed.insert(*name);
        } else if (name && link) {
            ++state.mispaired;
            if (state.examples.size() < 3)
                state.examples.push_back("line " + std::to_string(i + 1) + ": " + names[i] + " beside " + links[i]);
        } else if (name || link) {
            ++state.unpaired;
        }
    }

    // Names and links in any other file: a conflict copy of one list file holds only one half of
    // its entries, the other half lying in a copy of the other file.
    std::set<int> copiedNames, copiedLinks;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const fs::path relative = fs::relative(entry.path(), folder);
        // The scratch file holds whatever the last change wrote through it: no copy of the list.
        if (!entry.is_regular_file() || !Visible(relative) || relative == NamesFile || relative == LinksFile
            || relative == TempFile)
            continue;
        ++state.otherFiles;
        for (const std::string& line : LinesOf(Slurp(entry.path()))) {
            if (const std::optional<int> name = NumberOfName(line))
                copiedNames.insert(*name);
            if (const std::optional<int> link = NumberOfLink(line))
                copiedLinks.insert(*link);
        }
    }
    for (int number : kept) {
        if (listed.count(number))
            continue;
        if (copiedNames.count(number) && copiedLinks.count(number))
            ++state.inCopiesOnly;
        else
            state.lost.push_back(number);
    }
    return state;
}

std::map<std::string, std::string> SyncedFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path relative = fs::relative(it->path(), folder);
        if (SyncToolsOwn(relative)) {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            files[relative.string()] = Slurp(it->path());
    }
    return files;
}

} // namespace hopolo::test::sync
