// The edits that change the list in place. Each one leaves both files as they were when it fails.

#include "store/list_store.h"

#include "files/error.h"
#include "store/lines.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

namespace hopolo {

namespace {

// A CR would end the line early and shift every later name against its link.
void RefuseLineEnd(const std::string& text, const char* what)
{
    if (text.find('\r') != std::string::npos)
        throw Error(std::string(what) + " darf keinen Zeilenumbruch (CR) enthalten.");
}

// The bytes that add text as one line at the end of a file that ends with tail (its last bytes,
// or all of them), after emptyLines empty lines. A last line
// without its line end (a file from elsewhere) gets one first, so the two lines stay apart.
std::string LineToAppend(const std::string& tail, const std::string& text, size_t emptyLines = 0)
{
    std::string bytes = EndsWithLineEnd(tail) ? "" : "\r\n";
    for (size_t i = 0; i < emptyLines; ++i)
        bytes += "\r\n";
    return bytes + text + "\r\n";
}

// The number of lines of bytes that arrive a block at a time, by the reading rule, counted
// without keeping them.
class LineCount {
public:
    void Add(std::string_view block)
    {
        crs_ += size_t(std::count(block.begin(), block.end(), '\r'));
        lfs_ += size_t(std::count(block.begin(), block.end(), '\n'));
        tail_.append(block.substr(block.size() - std::min<size_t>(block.size(), 2)));
        if (tail_.size() > 2)
            tail_.erase(0, tail_.size() - 2);
    }

    // Every CR ends a line (an LF after it belongs to it); in bytes without a CR, every LF does.
    // A last line without its line end counts as well.
    size_t Lines() const
    {
        if (tail_.empty())
            return 0;
        if (crs_ > 0)
            return crs_ + (EndsWithLineEnd(tail_) ? 0 : 1);
        return lfs_ + (tail_.back() == '\n' ? 0 : 1);
    }

private:
    size_t crs_ = 0;
    size_t lfs_ = 0;
    std::string tail_; // the last two bytes
};

size_t LinesOf(std::string_view bytes)
{
    LineCount count;
    count.Add(bytes);
    return count.Lines();
}

// Read a block at a time. Throws Error, naming the file, when it is missing. A file that is no
// plain file (a device) has no end to read up to, and counts as empty.
size_t LinesOf(const files::Folder& folder, const char* file)
{
    std::error_code ec;
    if (folder.Exists(file) && !std::filesystem::is_regular_file(folder.Resolve(file), ec))
        return 0;
    LineCount count;
    folder.ReadBlocks(file, [&](std::string_view block) {
        count.Add(block);
        return true;
    });
    return count.Lines();
}

// The empty lines that bring a file of lines lines to the length of one of other lines.
size_t Shortfall(size_t lines, size_t other)
{
    return other > lines ? other - lines : 0;
}

// The line of the names that entry stands for; nothing when the names no longer hold it.
std::optional<size_t> LineOf(const Lines& names, const EntryRef& entry)
{
    std::optional<size_t> line;
    size_t equal = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != entry.name)
            continue;
        if (equal == entry.occurrence)
            line = i;
        ++equal;
    }
    return equal == entry.count ? line : std::nullopt;
}

void AppendLine(std::string& bytes, std::string_view line)
{
    bytes.append(line);
    bytes.append("\r\n");
}

} // namespace

void ListStore::AppendEntry(const std::string& name, const std::string& link)
{
    RefuseLineEnd(name, "Der Name");
    RefuseLineEnd(link, "Der Link");
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
    // A names file missing beside its links file may be in the middle of being replaced (by a
    // sync tool, an editor): counting its lines refuses the add, as reading it refuses the
    // other edits, rather than making a names file of one line beside the links. A links file
    // missing beside its names file holds no links: it is made with an empty line for each name.
    const size_t nameLines = LinesOf(folder_, NamesFile);
    const size_t linkLines = folder_.Exists(LinksFile) ? LinesOf(folder_, LinksFile) : 0;
    // A file that does not end with CR LF may be one made on Linux, whose LF line ends a CR LF
    // added after them would turn into ordinary characters: such a file is rewritten in the
    // list's own form with the entry. Only then is the whole file read; this program's files
    // end with CR LF.
    const std::string namesTail = folder_.ReadTail(NamesFile, 2);
    const std::string linksTail = folder_.ReadTail(LinksFile, 2);
    if (!EndsWithLineEnd(namesTail) || !EndsWithLineEnd(linksTail)) {
        if (auto adopted = ToAdopt(); !adopted.empty()) {
            // Both files whole in the list's form, the entry added: one change, all or nothing.
            std::string names = folder_.Exists(NamesFile) ? folder_.Read(NamesFile) : std::string();
            std::string links = folder_.Exists(LinksFile) ? folder_.Read(LinksFile) : std::string();
            for (auto& [file, bytes] : adopted)
                (file == NamesFile ? names : links) = std::move(bytes);
            const size_t namesNow = LinesOf(names);
            const size_t linksNow = LinesOf(links);
            names += LineToAppend(names, name, Shortfall(namesNow, linksNow));
            links += LineToAppend(links, link, Shortfall(linksNow, namesNow));
            folder_.Replace({{NamesFile, names}, {LinksFile, links}});
            return;
        }
    }
    // The shorter file made even with empty lines in the same append: all or nothing.
    const std::string namesAdded = LineToAppend(namesTail, name, Shortfall(nameLines, linkLines));
    const std::string linksAdded = LineToAppend(linksTail, link, Shortfall(linkLines, nameLines));
    folder_.Append({{NamesFile, namesAdded}, {LinksFile, linksAdded}});
}

void ListStore::RenameEntry(const std::string& oldName, const std::string& newName)
{
    RefuseLineEnd(oldName, "Der alte Name");
    RefuseLineEnd(newName, "Der neue Name");
    // Held from the reading on: names another copy adds meanwhile would be written over.
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
    const Lines names = ReadNames();
    std::string bytes;
    bytes.reserve(names.bytes().size() + newName.size() + 2);
    for (size_t i = 0; i < names.size(); ++i)
        AppendLine(bytes, names[i] == oldName ? newName : names[i]);
    folder_.WriteScratch(TempFile, bytes);
    folder_.Replace({{NamesFile, bytes}});
}

void ListStore::DeleteEntry(const EntryRef& entry)
{
    RefuseLineEnd(entry.name, "Der Name");
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
    const Lines names = ReadNames();
    const Lines links = ReadLines(LinksFile);
    const std::optional<size_t> gone = LineOf(names, entry);
    if (!gone)
        return;

    std::string keptNames;
    std::string keptLinks;
    keptNames.reserve(names.bytes().size() + 2);
    keptLinks.reserve(links.bytes().size() + 2);
    for (size_t i = 0; i < std::max(names.size(), links.size()); ++i) {
        if (i == *gone)
            continue;
        if (i < names.size())
            AppendLine(keptNames, names[i]);
        if (i < links.size())
            AppendLine(keptLinks, links[i]);
    }
    folder_.WriteScratch(TempFile, keptLinks);
    folder_.Replace({{NamesFile, keptNames}, {LinksFile, keptLinks}});
}

void ListStore::ReplaceList(const std::string& namesBytes, const std::string& linksBytes)
{
    const auto hold = Hold(files::Access::Exclusive);
    WithSafetyCopy([&] { folder_.Replace({{NamesFile, namesBytes}, {LinksFile, linksBytes}}); });
}

} // namespace hopolo
