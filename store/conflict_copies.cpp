#include "store/conflict_copies.h"

#include "files/error.h"
#include "files/machine.h"
#include "store/list_form.h"
#include "store/list_in_form.h"
#include "store/list_store.h"
#include "store/safety_copies.h"

#include <algorithm>
#include <ctime>
#include <set>
#include <system_error>

namespace hopolo {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

bool Digits(std::string_view text, size_t count)
{
    return text.size() >= count
        && std::all_of(text.begin(), text.begin() + std::ptrdiff_t(count), [](char c) { return c >= '0' && c <= '9'; });
}

// What a sync tool put between the file's stem and its extension; empty for none.
std::string TagOf(std::string_view name, std::string_view file)
{
    const size_t dot = file.rfind('.');
    const std::string stem = Lower(file.substr(0, dot));
    const std::string extension = Lower(file.substr(dot));
    const std::string lower = Lower(name);
    if (lower.size() <= stem.size() + extension.size() || !lower.starts_with(stem) || !lower.ends_with(extension))
        return {};
    return lower.substr(stem.size(), lower.size() - stem.size() - extension.size());
}

// The bytes of a file of the folder as lines, in the form they are in.
Lines LinesIn(const files::Folder& folder, const std::string& name)
{
    Lines lines;
    folder.ReadThrough(name, [&](size_t size, const files::Folder::Reader& read) {
        lines = Lines::Read(size, files::ReadBlockSize, read);
    });
    FormScan scan;
    scan.Add(lines.bytes());
    lines.SetForm(scan.Form());
    return lines;
}

// An entry as it reads, whatever form its files are in: name and link in UTF-8.
std::string EntryKey(std::string_view name, TextForm nameForm, std::string_view link, TextForm linkForm)
{
    std::string key = InForm(name, nameForm, TextForm::Utf8).value_or(std::string(name));
    key += '\n';
    key += InForm(link, linkForm, TextForm::Utf8).value_or(std::string(link));
    return key;
}

std::set<std::string> KeysOf(const Lines& names, const Lines& links)
{
    std::set<std::string> keys;
    for (size_t i = 0; i < std::min(names.size(), links.size()); ++i)
        keys.insert(EntryKey(names[i], names.form(), links[i], links.form()));
    return keys;
}

// The local time as the safety copies' folders are named: "2026-12-13_15-40-07".
std::string Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    if (!::localtime_r(&now, &local) || std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local) == 0)
        throw Error("Die Uhrzeit kann nicht gelesen werden");
    return text;
}

// Every copy into a folder of its own among the safety copies, whole, before any of them goes
// from beside the list. One that cannot go stays, and is offered again.
void MoveAside(ListStore& store, const ConflictCopies& found)
{
    const files::Folder there(found.folder);
    std::vector<std::string> bytes;
    bytes.reserve(found.copies.size());
    for (const std::string& copy : found.copies)
        bytes.push_back(there.Read(copy));
    std::vector<files::Content> contents;
    for (size_t i = 0; i < found.copies.size(); ++i)
        contents.push_back({found.copies[i], bytes[i]});

    const files::Folder copies = SafetyCopies(store.folder());
    const std::string first = Now() + std::string(ConflictCopiesSuffix);
    std::string name = first;
    for (unsigned n = 2; copies.Exists(name); ++n)
        name = first + "_" + std::to_string(n);
    copies.AddFolder(name, contents);
    for (const std::string& copy : found.copies) {
        try {
            there.Remove({copy});
        } catch (const Error&) {
        }
    }
}

} // namespace

bool IsConflictCopyOf(std::string_view name, std::string_view file)
{
    const std::string tag = TagOf(name, file);
    if (tag.starts_with(".sync-conflict-")) {
        const std::string_view stamp = std::string_view(tag).substr(15);
        return Digits(stamp, 8) && stamp.size() > 15 && stamp[8] == '-' && Digits(stamp.substr(9), 6)
            && stamp[15] == '-';
    }
    if (tag.starts_with("_conflict-"))
        return true;
    return tag.starts_with(" (") && tag.ends_with(")") && tag.find("conflicted copy") != std::string::npos;
}

bool ConflictCopies::SameOffer(const ConflictCopies& other) const
{
    const auto samePair = [](const std::optional<CopyPair>& a, const std::optional<CopyPair>& b) {
        return a.has_value() == b.has_value()
            && (!a || (a->names == b->names && a->links == b->links && a->nameLines.bytes() == b->nameLines.bytes()
                       && a->linkLines.bytes() == b->linkLines.bytes()));
    };
    return folder == other.folder && copies == other.copies && list == other.list && missing == other.missing
        && samePair(restore, other.restore);
}

namespace {

// True when the folder holds a conflict copy, or another machine's record (which may tell of a
// mixed list): looked at without holding the list, so that a look that finds nothing, as nearly
// every look does, never waits for another copy of the program.
bool AnythingToLookAt(const fs::path& folder)
{
    const std::string own = files::MachineId().empty() ? std::string() : RecordFileOf(files::MachineId());
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (IsConflictCopyOf(name, NamesFile) || IsConflictCopyOf(name, LinksFile) || (IsRecordFile(name) && name != own))
            return true;
    }
    return false;
}

} // namespace

ConflictCopies FindConflictCopies(ListStore& store)
{
    const files::Folder& list = store.folder();
    ConflictCopies found;
    found.folder = list.Place();
    if (!AnythingToLookAt(found.folder))
        return found;
    const auto hold = store.Hold(files::Access::Shared, NothingOpened);
    found.folder = list.Place();
    PairMarks& marks = store.Marks();
    const std::vector<ChangeRecord>& records = marks.Records(list);
    found.list = PairMarks::OthersRecorded(records) ? marks.Verdict(list) : PairVerdict::Unmarked;
    if (found.list == PairVerdict::InTransit)
        return found;

    std::vector<std::string> names{NamesFile};
    std::vector<std::string> links{LinksFile};
    std::error_code ec;
    for (fs::directory_iterator it(found.folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool ofNames = IsConflictCopyOf(name, NamesFile);
        // Only a plain file is a copy: a link may lead anywhere.
        std::error_code linkEc;
        if ((ofNames || IsConflictCopyOf(name, LinksFile)) && fs::is_regular_file(fs::symlink_status(it->path(), linkEc)))
            found.copies.push_back(name);
    }
    std::sort(found.copies.begin(), found.copies.end());
    if (found.copies.empty() && found.list != PairVerdict::Mixed)
        return found;
    for (const std::string& copy : found.copies)
        (IsConflictCopyOf(copy, NamesFile) ? names : links).push_back(copy);

    // Each file read once; the list's own through the list, as every read of it.
    const files::Folder there(found.folder);
    auto read = [&](const std::string& name) {
        if (name == NamesFile)
            return list.Exists(NamesFile) ? store.ReadNames() : Lines();
        if (name == LinksFile)
            return list.Exists(LinksFile) ? store.ReadLinks() : Lines();
        return LinesIn(there, name);
    };
    std::vector<Lines> nameLines;
    std::vector<Lines> linkLines;
    std::vector<ContentMark> linkMarks;
    for (const std::string& name : names)
        nameLines.push_back(read(name));
    for (const std::string& name : links) {
        linkLines.push_back(read(name));
        linkMarks.push_back(MarkOf(linkLines.back().bytes()));
    }

    // Pairs that a record tells of: a lone copy pairs with the list's other file only so.
    std::vector<CopyPair> pairs;
    std::vector<bool> namesPaired(names.size()), linksPaired(links.size());
    auto pair = [&](size_t n, size_t l, std::int64_t time) {
        pairs.push_back({names[n], links[l], time, nameLines[n], linkLines[l]});
        namesPaired[n] = linksPaired[l] = true;
    };
    for (size_t n = 0; n < names.size(); ++n) {
        const ContentMark nameMark = MarkOf(nameLines[n].bytes());
        for (size_t l = 0; l < links.size(); ++l) {
            if (n == 0 && l == 0)
                continue;
            std::int64_t time = -1;
            for (const ChangeRecord& record : records)
                for (const PairMark& mark : record.pairs)
                    if (mark.names == nameMark && mark.links == linkMarks[l])
                        time = std::max(time, mark.time);
            if (time >= 0)
                pair(n, l, time);
        }
    }
    // Two copies no record tells of pair when the tool gave them one tag: set aside together.
    for (size_t n = 1; n < names.size(); ++n)
        for (size_t l = 1; l < links.size(); ++l)
            if (!namesPaired[n] && !linksPaired[l] && TagOf(names[n], NamesFile) == TagOf(links[l], LinksFile))
                pair(n, l, 0);
    for (size_t n = 1; n < names.size(); ++n)
        if (!namesPaired[n])
            found.unpaired.push_back(names[n]);
    for (size_t l = 1; l < links.size(); ++l)
        if (!linksPaired[l])
            found.unpaired.push_back(links[l]);

    // What the copies are measured against: the list, or for a mixed one the whole list the
    // latest change left.
    std::set<std::string> kept;
    if (found.list == PairVerdict::Mixed) {
        for (const CopyPair& whole : pairs)
            if (whole.time > 0 && (!found.restore || whole.time > found.restore->time))
                found.restore = whole;
        if (!found.restore)
            return found;
        kept = KeysOf(found.restore->nameLines, found.restore->linkLines);
    } else {
        kept = KeysOf(nameLines[0], linkLines[0]);
    }
    for (const CopyPair& whole : pairs) {
        for (size_t i = 0; i < whole.Entries(); ++i) {
            const std::string key = EntryKey(whole.nameLines[i], whole.nameLines.form(), whole.linkLines[i],
                                             whole.linkLines.form());
            if (kept.insert(key).second)
                found.missing.push_back({std::string(whole.nameLines[i]), std::string(whole.linkLines[i]),
                                         whole.nameLines.form(), whole.linkLines.form()});
        }
    }
    return found;
}

void SettleConflictCopies(ListStore& store, const ConflictCopies& offered, bool addBack)
{
    const auto hold = store.Hold(files::Access::Exclusive);
    const ConflictCopies found = FindConflictCopies(store);
    if (!found.SameOffer(offered))
        throw Refused("Die Konfliktkopien im Ordner " + offered.folder.string()
                      + " haben sich inzwischen geändert. Es wurde nichts geändert; Hopolo bietet sie gleich noch einmal an.");
    if (found.list == PairVerdict::Mixed && !found.restore)
        return;
    // The copies go where the safety copies go, and nowhere a link of that name leads: looked at
    // before anything changes, so that a folder that may not take them changes nothing.
    if (!found.copies.empty()) {
        try {
            CheckSafetyCopies(store.folder());
        } catch (const FolderBusy&) {
            throw;
        } catch (const Error& cause) {
            throw NotSaved("Die Konfliktkopien im Ordner " + found.folder.string() + " können nicht beiseitegelegt werden: "
                           + cause.what() + "\nEs wurde nichts geändert.");
        }
    }
    const bool adding = addBack && !found.missing.empty();
    if (found.restore && !adding) {
        // Byte for byte as that change left it.
        store.ReplaceList(std::string(found.restore->nameLines.bytes()), std::string(found.restore->linkLines.bytes()));
    } else if (adding) {
        const Lines names = found.restore ? found.restore->nameLines : store.ReadNames();
        const Lines links = found.restore ? found.restore->linkLines
                                          : store.folder().Exists(LinksFile) ? store.ReadLinks() : Lines();
        // Entries added after an uneven pair would stand beside other entries' links.
        if (names.size() != links.size())
            throw InTransit(store.folder().dir().string(), NothingChanged);
        ListInForm list;
        list.AddEntries(names, links);
        for (const CopyEntry& entry : found.missing) {
            list.AddName(entry.name, entry.nameForm);
            list.AddLink(entry.link, entry.linkForm, entry.name, entry.nameForm);
        }
        list.Finish();
        store.ReplaceList(list.names, list.links);
    }
    if (!found.copies.empty())
        MoveAside(store, found);
}

} // namespace hopolo
