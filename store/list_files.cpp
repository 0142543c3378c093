// Start-up check, reading, lookup and reset of the list files, and what tells the window that
// the names file has changed.

#include "store/list_store.h"

#include "files/error.h"
#include "store/lines.h"

#include <algorithm>

namespace hopolo {

ListStore::ListStore(std::filesystem::path folder, files::SysCalls& sys)
    : folder_(std::move(folder), sys, JournalFile, files::JournalLife::KeptBetweenChanges)
{
}

void ListStore::RecoverListFiles()
{
    const auto hold = Hold(files::Access::Exclusive);
    folder_.Recover({NamesFile, LinksFile, TempFile});
}

bool ListStore::SeedWhenGone(Gone what)
{
    if (folder_.Exists(NamesFile) || (what == Gone::BothFiles && folder_.Exists(LinksFile)))
        return false;
    folder_.Replace({{NamesFile, JoinLines({DefaultName})}, {LinksFile, JoinLines({MakerLink})}});
    return true;
}

ListStore::Check ListStore::CheckListFiles()
{
    // A names file that is there but cannot be opened holds a list all the same: it is
    // never written over, and the start fails instead.
    if (folder_.CanRead(NamesFile))
        return Check::Present;
    if (folder_.Exists(NamesFile))
        return Check::SeedingFailed;
    try {
        // Looked at again while held: another copy may have seeded the list meanwhile, or
        // added to the one it seeded.
        const auto hold = Hold(files::Access::Exclusive);
        if (folder_.CanRead(NamesFile))
            return Check::Present;
        if (!SeedWhenGone(Gone::NamesFile))
            return Check::SeedingFailed;
    } catch (const FolderBusy&) {
        throw;
    } catch (const Error&) {
        return Check::SeedingFailed;
    }
    return Check::Seeded;
}

void ListStore::SeedIfGone()
{
    // Looked at unheld first: a list that is there never waits for a hold.
    if (folder_.Exists(NamesFile) || folder_.Exists(LinksFile))
        return;
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
}

Lines ListStore::ReadNames() const
{
    return ReadLines(NamesFile);
}

Lines ListStore::ReadLinks() const
{
    return ReadLines(LinksFile);
}

Lines ListStore::ReadLines(const char* file) const
{
    Lines lines;
    folder_.ReadThrough(file, [&](size_t size, const files::Folder::Reader& read) {
        lines = Lines::Read(size, files::ReadBlockSize, read);
    });
    return lines;
}

namespace {

// Hands line each line of the file in order until it gives false. The file is read a block at
// a time and no further than that line.
template <typename LineFound>
void ForEachLineOf(const files::Folder& folder, const char* file, LineFound line)
{
    LineSplitter lines;
    bool goOn = true;
    folder.ReadBlocks(file, [&](std::string_view block) { return goOn = lines.Add(block, line); });
    if (goOn)
        lines.Finish(line);
}

} // namespace

const std::string& ListStore::FindLink(const std::string& name)
{
    // Both files as one change left them.
    const auto hold = Hold(files::Access::Shared, NothingOpened);
    namePos_ = 0;
    nameFound_ = false;
    if (!folder_.Exists(NamesFile)) {
        linkPos_ = 0;
        return currentLink_;
    }
    ForEachLineOf(folder_, NamesFile, [&](std::string_view line) {
        ++namePos_;
        nameFound_ = line == name;
        return !nameFound_;
    });

    linkPos_ = 0;
    ForEachLineOf(folder_, LinksFile, [&](std::string_view line) {
        ++linkPos_;
        if (linkPos_ != namePos_)
            return true;
        currentLink_.assign(line);
        return false;
    });
    return currentLink_;
}

files::Stamp ListStore::NamesStamp() const
{
    return files::StampOf(folder_.Resolve(NamesFile));
}

ListStore::Places ListStore::NamesPlaces() const
{
    namespace fs = std::filesystem;
    Places places;
    const std::vector<fs::path> chain = files::LinkChain(folder_.Resolve(NamesFile));
    for (const fs::path& step : chain) {
        std::error_code ec;
        fs::path folder = step.parent_path();
        if (folder.empty())
            folder = ".";
        if (fs::is_directory(folder, ec)
            && std::find(places.folders.begin(), places.folders.end(), folder) == places.folders.end())
            places.folders.push_back(std::move(folder));
    }
    std::error_code ec;
    if (fs::is_regular_file(chain.back(), ec))
        places.files.push_back(chain.back());
    return places;
}

void ListStore::ResetList()
{
    const auto hold = Hold(files::Access::Exclusive);
    folder_.Remove({NamesFile, LinksFile});
}

} // namespace hopolo
