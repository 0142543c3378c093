// The edits that change the list in place. Each one leaves both files as they were when it fails.

#include "store/list_store.h"

#include "files/error.h"
#include "store/lines.h"
#include "store/list_in_form.h"
#include "store/pair_rule.h"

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
// or all of them). A last line without its line end (a file from elsewhere) gets one first, so
// the two lines stay apart.
std::string LineToAppend(std::string_view tail, const std::string& text)
{
    return (EndsWithLineEnd(tail) ? "" : "\r\n") + text + "\r\n";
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

void ListStore::RequireNamesFile() const
{
    // A names file missing beside its links file may be in the middle of being replaced (by a
    // sync tool, an editor): the change is refused, as reading the names refuses the other
    // edits, rather than making a names file of one line beside the links.
    if (!folder_.Exists(NamesFile))
        throw Error("Datei nicht gefunden: " + folder_.Resolve(NamesFile).filename().string());
}

void ListStore::AppendEntry(const std::string& name, const std::string& link)
{
    RefuseLineEnd(name, "Der Name");
    RefuseLineEnd(link, "Der Link");
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
    RequireNamesFile();
    const Pair pair = CheckPair(NothingChanged);
    if (!pair.Even())
        throw UnevenPair(folder_.Resolve(NamesFile).filename().string(), pair.names,
                         folder_.Resolve(LinksFile).filename().string(), pair.links);
    // A file made on Linux (LF line ends, UTF-8 text) would read otherwise once CR LF and
    // Windows-1252 bytes were added to it.
    if (!pair.namesForm.IsListForm() || !pair.linksForm.IsListForm()) {
        WriteInListForm(&name, &link);
        return;
    }
    // Both files as CheckPair has just looked at them: the add reads nothing but what changed
    // since the last look. Its own bytes it leaves to the next look.
    const std::string namesAdded = LineToAppend(known_[0].end, name);
    const std::string linksAdded = LineToAppend(known_[1].end, link);
    folder_.Append({{NamesFile, namesAdded}, {LinksFile, linksAdded}});
}

void ListStore::WriteInListForm(const std::string* name, const std::string* link)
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
    if (name && link) {
        list.AddName(*name, TextForm::Cp1252);
        list.AddLink(*link, TextForm::Cp1252, *name, TextForm::Cp1252);
    }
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
    const Lines names = ReadNames();
    const Pair pair = CheckPair(NothingChanged);
    const std::optional<std::string> wanted = InForm(oldName, form, names.form());
    const auto renamed = [&](size_t i) { return wanted && names[i] == *wanted; };
    if (!FormOf(names).IsListForm() || !pair.linksForm.IsListForm()) {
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
    const Lines names = ReadNames();
    const Lines links = ReadLines(LinksFile);
    CheckPair(NothingChanged);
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
    WithSafetyCopy([&] { folder_.Replace({{NamesFile, namesBytes}, {LinksFile, linksBytes}}); });
}

} // namespace hopolo
