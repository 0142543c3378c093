// Start-up check, reading, lookup and reset of the list files, and what tells the window that
// the names file has changed.

#include "store/list_store.h"

#include "files/error.h"
#include "store/lines.h"
#include "store/list_form.h"

#include <algorithm>
#include <optional>

namespace hopolo {

ListStore::ListStore(std::filesystem::path folder, files::SysCalls& sys)
    // Held, and journaled, where the names file really lives: copies that reach one pair
    // through links in folders of their own are kept apart as copies in one folder are. Each
    // hold finds both files at once, so that a change reads and writes one pair.
    : folder_(std::move(folder), sys, JournalFile, files::JournalLife::KeptBetweenChanges, NamesFile,
              {NamesFile, LinksFile})
{
}

void ListStore::RecoverListFiles()
{
    const auto hold = Hold(files::Access::Exclusive);
    folder_.Recover({NamesFile, LinksFile, TempFile});
    TidySafetyCopies();
}

namespace {

// A names file that is there but cannot be read: the reason the system gives for it.
[[noreturn]] void FailUnreadable(const files::Folder& folder, const char* file)
{
    folder.ReadBlocks(file, [](std::string_view) { return false; });
    throw Error(std::string("Datei kann nicht gelesen werden: ") + file);
}

} // namespace

bool ListStore::SeedWhenGone(Gone what)
{
    if (folder_.Exists(NamesFile) || (what == Gone::BothFiles && folder_.Exists(LinksFile)))
        return false;
    folder_.Replace({{NamesFile, JoinLines({DefaultName})}, {LinksFile, JoinLines({MakerLink})}});
    return true;
}

ListStore::Check ListStore::CheckListFiles()
{
    try {
        // A names file that is there but cannot be opened holds a list all the same: it is
        // never written over, and the start fails instead.
        if (folder_.CanRead(NamesFile))
            return Check::Present;
        if (folder_.Exists(NamesFile))
            FailUnreadable(folder_, NamesFile);
        // Looked at again while held: another copy may have seeded the list meanwhile, or
        // added to the one it seeded.
        const auto hold = Hold(files::Access::Exclusive);
        if (folder_.CanRead(NamesFile))
            return Check::Present;
        if (folder_.Exists(NamesFile))
            FailUnreadable(folder_, NamesFile);
        SeedWhenGone(Gone::NamesFile);
    } catch (const FolderBusy&) {
        throw;
    } catch (const Error& cause) {
        throw Error("Ordner " + folder_.dir().string() + ": " + cause.what());
    }
    return Check::Seeded;
}

std::vector<std::pair<std::string, std::string>> ListStore::ToAdopt() const
{
    std::vector<std::pair<std::string, std::string>> adopted;
    for (const char* file : {NamesFile, LinksFile}) {
        // A missing file has nothing to convert; what reads it reports it. One that cannot be
        // read fails the change: taken for one in the list's form, an append could mix forms.
        if (!folder_.Exists(file))
            continue;
        const std::string bytes = folder_.Read(file);
        if (std::optional<std::string> form = InListForm(bytes, folder_.Resolve(file).filename().string()))
            adopted.emplace_back(file, std::move(*form));
    }
    return adopted;
}

void ListStore::AdoptListFiles()
{
    // Looked at without the hold first: nearly every list is in its form, and the window looks
    // after every change made elsewhere.
    if (ToAdopt().empty())
        return;
    const auto hold = Hold(files::Access::Exclusive);
    const auto adopted = ToAdopt();
    std::vector<files::Content> contents;
    for (const auto& [file, bytes] : adopted)
        contents.push_back({file, bytes});
    if (!contents.empty())
        folder_.Replace(contents);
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
void ForEachLineOf(const files::Folder& folder, const char* file, LineEnd end, LineFound line)
{
    LineSplitter lines(end);
    bool goOn = true;
    folder.ReadBlocks(file, [&](std::string_view block) { return goOn = lines.Add(block, line); });
    if (goOn)
        lines.Finish(line);
}

} // namespace

LineEnd ListStore::LineEndIn(const char* file) const
{
    const std::string tail = folder_.ReadTail(file, 2);
    if (tail.empty() || tail.back() == '\r' || tail.ends_with("\r\n"))
        return LineEnd::Cr;
    bool cr = false;
    folder_.ReadBlocks(file, [&](std::string_view block) {
        cr = block.find('\r') != std::string_view::npos;
        return !cr;
    });
    return cr ? LineEnd::Cr : LineEnd::Lf;
}

const std::string& ListStore::FindLink(const EntryRef& entry)
{
    // Both files as one change left them.
    const auto hold = Hold(files::Access::Shared, NothingOpened);
    namePos_ = 0;
    linkPos_ = 0;
    nameFound_ = false;
    linkFound_ = false;
    currentLink_.clear();
    if (!folder_.Exists(NamesFile))
        return currentLink_;
    // Read to the end: only the number of equal names in the whole file tells whether it is
    // still the list the entry was chosen from.
    int line = 0;
    size_t equal = 0;
    ForEachLineOf(folder_, NamesFile, LineEndIn(NamesFile), [&](std::string_view name) {
        ++line;
        if (name != entry.name)
            return true;
        if (equal == entry.occurrence)
            namePos_ = line;
        return ++equal <= entry.count;
    });
    nameFound_ = namePos_ > 0 && equal == entry.count;
    if (!nameFound_) {
        namePos_ = 0;
        return currentLink_;
    }

    ForEachLineOf(folder_, LinksFile, LineEndIn(LinksFile), [&](std::string_view link) {
        ++linkPos_;
        if (linkPos_ != namePos_)
            return true;
        currentLink_.assign(link);
        linkFound_ = true;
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
    WithSafetyCopy([&] { folder_.Remove({NamesFile, LinksFile}); });
}

} // namespace hopolo
