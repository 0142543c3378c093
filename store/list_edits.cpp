// The edits that change the list in place. Each one leaves both files as they were when it fails.

#include "store/list_store.h"

#include "files/error.h"
#include "store/lines.h"
#include "store/list_in_form.h"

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

// The line of the names that entry stands for; nothing when the names no longer hold it (or
// no longer in a form that can hold its name).
std::optional<size_t> LineOf(const Lines& names, const EntryRef& entry)
{
    const std::optional<std::string> wanted = InForm(entry.name, entry.form, names.form());
    if (!wanted)
        return std::nullopt;
    std::optional<size_t> line;
    size_t equal = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != *wanted)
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
    const auto marking = marks_.Changing(folder_);
    // A names file missing beside its links file may be in the middle of being replaced (by a
    // sync tool, an editor): counting its lines refuses the add, as reading it refuses the
    // other edits, rather than making a names file of one line beside the links. A links file
    // missing beside its names file holds no links: it is made with an empty line for each name.
    const size_t nameLines = LinesOf(folder_, NamesFile);
    const size_t linkLines = folder_.Exists(LinksFile) ? LinesOf(folder_, LinksFile) : 0;
    // A file made on Linux (LF line ends, UTF-8 text) would read otherwise once CR LF and
    // Windows-1252 bytes were added to it.
    if (!FormIn(NamesFile).IsListForm() || !FormIn(LinksFile).IsListForm()) {
        AppendInListForm(name, link);
        return;
    }
    // The shorter file made even with empty lines in the same append: all or nothing.
    const std::string namesTail = folder_.ReadTail(NamesFile, 2);
    const std::string linksTail = folder_.ReadTail(LinksFile, 2);
    const std::string namesAdded = LineToAppend(namesTail, name, Shortfall(nameLines, linkLines));
    const std::string linksAdded = LineToAppend(linksTail, link, Shortfall(linkLines, nameLines));
    folder_.Append({{NamesFile, namesAdded}, {LinksFile, linksAdded}});
    // The next append need not read them through.
    KnowAppended(NamesFile, namesAdded);
    KnowAppended(LinksFile, linksAdded);
}

void ListStore::AppendInListForm(const std::string& name, const std::string& link)
{
    const Lines names = ReadNames();
    const Lines links = folder_.Exists(LinksFile) ? ReadLinks() : Lines();
    // Both files whole in the list's form, the shorter made even with empty lines, the entry
    // added: one change, all or nothing.
    ListInForm list;
    for (size_t i = 0; i < std::max(names.size(), links.size()); ++i) {
        const std::string_view keptName = i < names.size() ? names[i] : std::string_view();
        list.AddName(keptName, names.form());
        list.AddLink(i < links.size() ? links[i] : std::string_view(), links.form(), keptName, names.form());
    }
    list.AddName(name, TextForm::Cp1252);
    list.AddLink(link, TextForm::Cp1252, name, TextForm::Cp1252);
    list.Check();
    folder_.Replace({{NamesFile, list.names}, {LinksFile, list.links}});
}

void ListStore::RenameEntry(const std::string& oldName, const std::string& newName, TextForm form)
{
    RefuseLineEnd(oldName, "Der alte Name");
    RefuseLineEnd(newName, "Der neue Name");
    // Held from the reading on: names another copy adds meanwhile would be written over.
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
    const auto marking = marks_.Changing(folder_);
    const Lines names = ReadNames();
    const std::optional<std::string> wanted = InForm(oldName, form, names.form());
    const auto renamed = [&](size_t i) { return wanted && names[i] == *wanted; };
    if (!FormOf(names).IsListForm() || !FormIn(LinksFile).IsListForm()) {
        // Both files whole in the list's form, as the list is once renamed.
        const Lines links = ReadLinks();
        ListInForm list;
        for (size_t i = 0; i < std::max(names.size(), links.size()); ++i) {
            const bool renaming = i < names.size() && renamed(i);
            const std::string_view name = renaming ? newName : i < names.size() ? names[i] : std::string_view();
            const TextForm nameForm = renaming ? TextForm::Cp1252 : names.form();
            if (i < names.size())
                list.AddName(name, nameForm);
            if (i < links.size())
                list.AddLink(links[i], links.form(), name, nameForm);
        }
        list.Check();
        folder_.WriteScratch(TempFile, list.names);
        folder_.Replace({{NamesFile, list.names}, {LinksFile, list.links}});
        return;
    }
    std::string bytes;
    bytes.reserve(names.bytes().size() + newName.size() + 2);
    for (size_t i = 0; i < names.size(); ++i)
        AppendLine(bytes, renamed(i) ? newName : names[i]);
    folder_.WriteScratch(TempFile, bytes);
    folder_.Replace({{NamesFile, bytes}});
}

void ListStore::DeleteEntry(const EntryRef& entry)
{
    RefuseLineEnd(entry.name, "Der Name");
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
    const auto marking = marks_.Changing(folder_);
    const Lines names = ReadNames();
    const Lines links = ReadLines(LinksFile);
    const std::optional<size_t> gone = LineOf(names, entry);
    if (!gone)
        return;

    // Both files are written whole: in the list's form, whatever form they were read in.
    ListInForm kept;
    kept.names.reserve(names.bytes().size() + 2);
    kept.links.reserve(links.bytes().size() + 2);
    kept.AddEntries(names, links, gone);
    kept.Check();
    folder_.WriteScratch(TempFile, kept.links);
    folder_.Replace({{NamesFile, kept.names}, {LinksFile, kept.links}});
}

void ListStore::ReplaceList(const std::string& namesBytes, const std::string& linksBytes)
{
    const auto hold = Hold(files::Access::Exclusive);
    // Never refused: bringing a whole list back is the way out of a mixed one.
    const auto marking = marks_.Changing(folder_, PairMarks::Check::None);
    WithSafetyCopy([&] { folder_.Replace({{NamesFile, namesBytes}, {LinksFile, linksBytes}}); });
}

} // namespace hopolo
