// Start-up check, reading, lookup and reset of the list files, and what tells the window that
// the names file has changed.

#include "store/list_store.h"

#include "files/error.h"
#include "store/lines.h"
#include "store/list_form.h"
#include "store/list_in_form.h"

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

void ListStore::CheckStorable() const
{
    if (FormIn(NamesFile).text == TextForm::Cp1252 && FormIn(LinksFile).text == TextForm::Cp1252)
        return;
    const Lines names = ReadNames();
    const Lines links = ReadLinks();
    ListInForm list;
    list.AddEntries(names, links);
    list.Check();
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
    // Stamped before it is read: a change while it is read makes the next look read it again.
    const files::Stamp stamp = files::StampOf(folder_.Resolve(file));
    Lines lines;
    folder_.ReadThrough(file, [&](size_t size, const files::Folder::Reader& read) {
        lines = Lines::Read(size, files::ReadBlockSize, read);
    });
    FormScan scan;
    scan.Add(lines.bytes());
    lines.SetForm(scan.Form());
    KnowForm(file, stamp, scan, lines.bytes(), lines.bytes().size());
    return lines;
}

namespace {

// How many of a file's last bytes are kept to tell an append from a rewrite: a rewrite in
// place that changes the text before them (one letter of two bytes for one) moves them.
constexpr size_t EndKept = 64;

// The last EndKept bytes of earlier followed by bytes.
std::string EndAfter(std::string_view earlier, std::string_view bytes)
{
    if (bytes.size() >= EndKept)
        return std::string(bytes.substr(bytes.size() - EndKept));
    std::string end(earlier.substr(earlier.size() - std::min(earlier.size(), EndKept - bytes.size())));
    end.append(bytes);
    return end;
}

} // namespace

void ListStore::KnowForm(const char* file, const files::Stamp& stamp, const FormScan& scan,
                         std::string_view lastBytes) const
{
    knownForms_[std::string_view(file) == LinksFile] = {stamp, scan, EndAfter({}, lastBytes), false};
}

void ListStore::KnowForm(const char* file, const files::Stamp& stamp, const FormScan& scan, std::string_view lastBytes,
                         size_t scanned) const
{
    // A file that changed while it was read is read anew next time.
    if (scanned == size_t(stamp.size))
        KnowForm(file, stamp, scan, lastBytes);
    else
        knownForms_[std::string_view(file) == LinksFile] = {};
}

void ListStore::KnowAppended(const char* file, std::string_view bytes) const
{
    KnownForm& known = knownForms_[std::string_view(file) == LinksFile];
    if (!known.stamp.present)
        return;
    known.scan.Add(bytes);
    known.end = EndAfter(known.end, bytes);
    known.stamp = files::StampOf(folder_.Resolve(file));
    known.written = true;
}

FileForm ListStore::FormIn(const char* file) const
{
    KnownForm& known = knownForms_[std::string_view(file) == LinksFile];
    const files::Stamp stamp = files::StampOf(folder_.Resolve(file));
    files::Stamp knownStamp = known.stamp;
    knownStamp.settled = knownStamp.settled || known.written;
    if (files::Unchanged(knownStamp, stamp))
        return FormFound(known.scan);
    // Only a file has a form: a device (a link to /dev/full, say) may never end.
    std::error_code ec;
    if (!stamp.present || !std::filesystem::is_regular_file(folder_.Resolve(file), ec)) {
        known = {};
        return {};
    }
    // Grown, and the bytes before the growth as they were: added to at its end (a script
    // appending, another copy's append), so only what was added is read.
    if (known.stamp.present && !known.end.empty() && stamp.device == known.stamp.device
        && stamp.inode == known.stamp.inode && stamp.size > known.stamp.size) {
        const size_t added = size_t(stamp.size - known.stamp.size);
        const std::string tail = folder_.ReadTail(file, added + known.end.size());
        if (tail.size() == added + known.end.size() && tail.starts_with(known.end)) {
            known.scan.Add(std::string_view(tail).substr(known.end.size()));
            known.end = EndAfter({}, tail);
            known.stamp = stamp;
            known.written = false;
            return FormFound(known.scan);
        }
    }
    FormScan scan;
    std::string end;
    size_t scanned = 0;
    folder_.ReadBlocks(file, [&](std::string_view block) {
        scan.Add(block);
        end = EndAfter(end, block);
        scanned += block.size();
        return true;
    });
    KnowForm(file, stamp, scan, end, scanned);
    return FormFound(scan);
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

const std::string& ListStore::FindLink(const EntryRef& entry)
{
    // Both files as one change left them.
    const auto hold = Hold(files::Access::Shared, NothingOpened);
    namePos_ = 0;
    linkPos_ = 0;
    nameFound_ = false;
    linkFound_ = false;
    currentLink_.clear();
    marks_.BeforeLookup(folder_, NothingOpened);
    if (!folder_.Exists(NamesFile))
        return currentLink_;
    // Each file read by its own form. Nothing to look for when the names file now lacks one of
    // the name's characters.
    const FileForm namesForm = FormIn(NamesFile);
    const std::optional<std::string> wanted = InForm(entry.name, entry.form, namesForm.text);
    if (!wanted)
        return currentLink_;
    // Read to the end: only the number of equal names in the whole file tells whether it is
    // still the list the entry was chosen from.
    int line = 0;
    size_t equal = 0;
    ForEachLineOf(folder_, NamesFile, namesForm.lfEnds ? LineEnd::Lf : LineEnd::Cr, [&](std::string_view name) {
        ++line;
        if (name != *wanted)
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

    const FileForm linksForm = FormIn(LinksFile);
    ForEachLineOf(folder_, LinksFile, linksForm.lfEnds ? LineEnd::Lf : LineEnd::Cr, [&](std::string_view link) {
        ++linkPos_;
        if (linkPos_ != namePos_)
            return true;
        currentLink_.assign(link);
        linkForm_ = linksForm.text;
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
