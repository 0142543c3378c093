// Start-up check, reading, lookup and reset of the list files, and what tells the window that
// the names file has changed.

#include "store/list_store.h"

#include "files/error.h"
#include "store/lines.h"
#include "store/list_form.h"
#include "store/list_in_form.h"
#include "store/utf8.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace hopolo {

ListStore::ListStore(std::filesystem::path folder, files::SysCalls& sys)
    // Held, and journaled, where the names file really lives: copies that reach one pair
    // through links in folders of their own are kept apart as copies in one folder are. Each
    // hold finds both files at once, so that a change reads and writes one pair.
    : folder_(std::move(folder), sys, JournalFile, files::JournalLife::KeptBetweenChanges, NamesFile,
              {NamesFile, LinksFile}, files::JournalNaming::OnePerMachine)
{
}

ListStore::ListHold::ListHold(const ListStore& store, files::Access access, std::string_view undone)
    : store_(store), hold_(store.folder_, access, "die Liste", undone)
{
    if (store_.holds_++ == 0)
        ++store_.action_;
}

ListStore::ListHold::~ListHold()
{
    --store_.holds_;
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

std::optional<BeyondCodePage> ListStore::KeptInUtf8() const
{
    if (!FormIn(NamesFile).beyondCp1252 && !FormIn(LinksFile).beyondCp1252)
        return std::nullopt;
    const Lines names = ReadNames();
    const Lines links = ReadLinks();
    ListInForm list;
    list.AddEntries(names, links);
    return list.Beyond();
}

TextForm ListStore::ListTextForm() const
{
    const bool utf8 = FormIn(NamesFile).text == TextForm::Utf8 || FormIn(LinksFile).text == TextForm::Utf8;
    return utf8 ? TextForm::Utf8 : TextForm::Cp1252;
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

ListLines ListStore::ReadList(std::string_view undone) const
{
    const auto hold = Hold(files::Access::Shared, undone);
    ListLines list{ReadNames(), folder_.Exists(LinksFile) ? ReadLinks() : Lines()};
    return list;
}

EntryRef EntryAt(const ListLines& list, size_t row)
{
    const std::string_view name = list.names[row];
    const std::string_view link = row < list.links.size() ? list.links[row] : std::string_view();
    EntryRef entry{std::string(name), std::string(link), 0, list.names.form(), list.links.form()};
    for (size_t other = 0; other < row; ++other)
        entry.occurrence += list.names[other] == name
                            && (other < list.links.size() ? list.links[other] : std::string_view()) == link;
    return entry;
}

Lines ListStore::ReadLines(const char* file) const
{
    // Stamped before it is read: a change while it is read makes the next look read it again.
    const files::Stamp stamp = files::StampOf(folder_.Located(file));
    Lines lines;
    folder_.ReadThrough(file, [&](size_t size, const files::Folder::Reader& read) {
        lines = Lines::Read(size, files::ReadBlockSize, read);
    });
    FormScan scan;
    scan.Add(lines.bytes());
    lines.SetForm(scan.Form());
    ContentMarker marker;
    marker.Add(lines.bytes());
    KnowFile(file, stamp, scan, LineCount::Of(lines), marker, lines.bytes(), lines.bytes().size());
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

void ListStore::KnowFile(const char* file, const files::Stamp& stamp, const FormScan& scan, const LineCount& lines,
                         const ContentMarker& marker, std::string_view lastBytes, size_t scanned) const
{
    // A file that changed while it was read is read anew next time.
    KnownFile& known = known_[std::string_view(file) == LinksFile];
    if (scanned == size_t(stamp.size))
        known = {stamp, scan, lines, marker, EndAfter({}, lastBytes), holds_ > 0 ? action_ : 0};
    else
        known = {};
}

FileForm ListStore::FormIn(const char* file) const
{
    return FormFound(Known(file).scan);
}

const ListStore::KnownFile& ListStore::Known(const char* file) const
{
    KnownFile& known = known_[std::string_view(file) == LinksFile];
    const files::Stamp stamp = files::StampOf(folder_.Located(file));
    // Learnt earlier in this action, the file as it was then serves still: what the action does
    // it does with what it read then. (A stamp from the tick of the file's last change vouches
    // for nothing later, so another action looks again.)
    files::Stamp learnt = known.stamp;
    learnt.settled = learnt.settled || (holds_ > 0 && known.action == action_);
    if (files::Unchanged(learnt, stamp))
        return known;
    // Only a file has a form: a device (a link to /dev/full, say) may never end.
    std::error_code ec;
    if (!stamp.present || !std::filesystem::is_regular_file(folder_.Located(file), ec)) {
        known = {};
        return known;
    }
    // Grown, and the bytes before the growth as they were: added to at its end (a script
    // appending, another copy's append, this store's own), so only what was added is read.
    if (known.stamp.present && !known.end.empty() && stamp.device == known.stamp.device
        && stamp.inode == known.stamp.inode && stamp.size > known.stamp.size) {
        const size_t added = size_t(stamp.size - known.stamp.size);
        const std::string tail = folder_.ReadTail(file, added + known.end.size());
        if (tail.size() == added + known.end.size() && tail.starts_with(known.end)) {
            const std::string_view bytes = std::string_view(tail).substr(known.end.size());
            known.scan.Add(bytes);
            known.lines.Add(bytes);
            known.marker.Add(bytes);
            known.end = EndAfter({}, tail);
            known.stamp = stamp;
            known.action = holds_ > 0 ? action_ : 0;
            return known;
        }
    }
    FormScan scan;
    LineCount lines;
    ContentMarker marker;
    std::string end;
    size_t scanned = 0;
    folder_.ReadBlocks(file, [&](std::string_view block) {
        scan.Add(block);
        lines.Add(block);
        marker.Add(block);
        end = EndAfter(end, block);
        scanned += block.size();
        return true;
    });
    KnowFile(file, stamp, scan, lines, marker, end, scanned);
    return known;
}

std::optional<ContentMark> ListStore::MarkOf(int which, PairMarks::Moment moment) const
{
    const char* file = which == 0 ? NamesFile : LinksFile;
    if (moment == PairMarks::Moment::Any) {
        const KnownFile& known = Known(file);
        if (!known.stamp.present)
            return std::nullopt;
        return known.marker.Mark();
    }
    // Just after this store's own change, under its hold: what was known when it began, and the
    // change itself, tell the file; what is known stays as it was, so that the next look reads
    // what the change added as any look does. Read with the system's own calls: the change is
    // done, and nothing that fails here may fail it.
    const std::filesystem::path path = folder_.Located(file);
    const files::Folder there(path.parent_path());
    const std::string name = path.filename().string();
    const files::Stamp stamp = files::StampOf(path);
    std::error_code ec;
    if (!stamp.present || !std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    const KnownFile& known = known_[which];
    if (known.stamp.present && stamp.device == known.stamp.device && stamp.inode == known.stamp.inode) {
        // Only its times changed: the change gives both files one.
        if (stamp.size == known.stamp.size)
            return known.marker.Mark();
        // Added to at its end.
        if (stamp.size > known.stamp.size && !known.end.empty()) {
            const size_t added = size_t(stamp.size - known.stamp.size);
            const std::string tail = there.ReadTail(name, added + known.end.size());
            if (tail.size() == added + known.end.size() && tail.starts_with(known.end)) {
                ContentMarker marker = known.marker;
                marker.Add(std::string_view(tail).substr(known.end.size()));
                return marker.Mark();
            }
        }
    }
    // Written anew.
    ContentMarker marker;
    there.ReadBlocks(name, [&](std::string_view block) {
        marker.Add(block);
        return true;
    });
    return marker.Mark();
}

namespace {

// Hands line each line of the file, in form, in order until it gives false. The file is read a
// block at a time and no further than that line. A byte-order mark before the first line of a
// UTF-8 file is no part of it.
template <typename LineFound>
void ForEachLineOf(const files::Folder& folder, const char* file, const FileForm& form, LineFound line)
{
    LineSplitter lines(form.lfEnds ? LineEnd::Lf : LineEnd::Cr);
    bool first = form.text == TextForm::Utf8;
    const auto withoutMark = [&](std::string_view text) {
        if (std::exchange(first, false) && text.starts_with(ByteOrderMark))
            text.remove_prefix(ByteOrderMark.size());
        return line(text);
    };
    bool goOn = true;
    folder.ReadBlocks(file, [&](std::string_view block) { return goOn = lines.Add(block, withoutMark); });
    if (goOn)
        lines.Finish(withoutMark);
}

} // namespace

const std::string& ListStore::FindLink(const EntryRef& entry)
{
    // Both files as one change left them.
    const auto hold = Hold(files::Access::Shared, NothingOpened);
    namePos_ = 0;
    linkPos_ = 0;
    entryFound_ = false;
    linkFound_ = false;
    currentLink_.clear();
    marks_.BeforeLookup(folder_, NothingOpened);
    if (!folder_.Exists(NamesFile))
        return currentLink_;
    const Pair pair = CheckPair(NothingOpened);
    // Each file read by its own form. Nothing to look for when the names file now lacks one of
    // the name's characters.
    const FileForm namesForm = pair.namesForm;
    const std::optional<std::string> wanted = InForm(entry.name, entry.form, namesForm.text);
    if (!wanted)
        return currentLink_;
    // The lines that hold the name; which of them is the entry only the links tell.
    std::vector<int> named;
    int line = 0;
    ForEachLineOf(folder_, NamesFile, namesForm, [&](std::string_view name) {
        ++line;
        if (name == *wanted)
            named.push_back(line);
        return true;
    });
    if (named.empty())
        return currentLink_;

    const FileForm linksForm = pair.linksForm;
    const std::optional<std::string> wantedLink = InForm(entry.link, entry.linkForm, linksForm.text);
    if (!wantedLink)
        return currentLink_;
    // The entry's line, or the last line equal to it in both when there are fewer now.
    size_t equal = 0;
    auto next = named.begin();
    const auto matches = [&](int at, std::string_view link) {
        if (link != *wantedLink)
            return;
        namePos_ = at;
        ++equal;
    };
    ForEachLineOf(folder_, LinksFile, linksForm, [&](std::string_view link) {
        ++linkPos_;
        if (linkPos_ != *next)
            return true;
        matches(*next++, link);
        return equal <= entry.occurrence && next != named.end();
    });
    // Lines past the end of the links file hold no link.
    const int links = linkPos_;
    for (; equal <= entry.occurrence && next != named.end(); ++next)
        matches(*next, std::string_view());
    entryFound_ = equal > 0;
    if (!entryFound_) {
        namePos_ = 0;
        linkPos_ = 0;
        return currentLink_;
    }
    linkFound_ = namePos_ <= links;
    linkPos_ = std::min(namePos_, links);
    if (linkFound_) {
        currentLink_ = *wantedLink;
        linkForm_ = linksForm.text;
    }
    return currentLink_;
}

files::Stamp ListStore::NamesStamp() const
{
    return files::StampOf(folder_.Resolve(NamesFile));
}

files::Stamp ListStore::LinksStamp() const
{
    return files::StampOf(folder_.Resolve(LinksFile));
}

ListStore::Places ListStore::NamesPlaces() const
{
    return PlacesOf(NamesFile);
}

ListStore::Places ListStore::ListPlaces() const
{
    Places places = PlacesOf(NamesFile);
    const Places links = PlacesOf(LinksFile);
    for (const std::filesystem::path& file : links.files)
        if (std::find(places.files.begin(), places.files.end(), file) == places.files.end())
            places.files.push_back(file);
    for (const std::filesystem::path& folder : links.folders)
        if (std::find(places.folders.begin(), places.folders.end(), folder) == places.folders.end())
            places.folders.push_back(folder);
    return places;
}

ListStore::Places ListStore::PlacesOf(const char* file) const
{
    namespace fs = std::filesystem;
    Places places;
    const std::vector<fs::path> chain = files::LinkChain(folder_.Resolve(file));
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
