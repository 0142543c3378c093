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

// The line that entry stands for: its name in the names, its link on the same line of the links
// (an empty one past their end). Nothing when the list no longer holds it (or no longer in forms
// that can hold its name and its link).
std::optional<size_t> LineOf(const Lines& names, const Lines& links, const EntryRef& entry)
{
    const std::optional<std::string> wanted = InForm(entry.name, entry.form, names.form());
    const std::optional<std::string> wantedLink = InForm(entry.link, entry.linkForm, links.form());
    if (!wanted || !wantedLink)
        return std::nullopt;
    std::optional<size_t> line;
    size_t equal = 0;
    for (size_t i = 0; i < names.size() && equal <= entry.occurrence; ++i) {
        if (names[i] != *wanted || (i < links.size() ? links[i] : std::string_view()) != *wantedLink)
            continue;
        line = i;
        ++equal;
    }
    return line;
}

void AppendLine(std::string& bytes, std::string_view line)
{
    bytes.append(line);
    bytes.append("\r\n");
}

// The form the list is written in once name and link (in form) are added to files of these
// forms: Windows-1252, unless a file or the entry holds characters it lacks.
TextForm FormNeeded(const FileForm& names, const FileForm& links, std::string_view name, std::string_view link,
                    TextForm form)
{
    const bool beyond = names.beyondCp1252 || links.beyondCp1252 || !InForm(name, form, TextForm::Cp1252)
                        || !InForm(link, form, TextForm::Cp1252);
    return beyond ? TextForm::Utf8 : TextForm::Cp1252;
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

void ListStore::AppendEntry(const std::string& name, const std::string& link, TextForm form)
{
    RefuseLineEnd(name, "Der Name");
    RefuseLineEnd(link, "Der Link");
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
    const auto marking = marks_.Changing(folder_);
    RequireNamesFile();
    const Pair pair = CheckPair(NothingChanged);
    if (!pair.Even())
        throw UnevenPair(folder_.Resolve(NamesFile).filename().string(), pair.names,
                         folder_.Resolve(LinksFile).filename().string(), pair.links);
    // A file made on Linux (LF line ends, UTF-8 text), or one in the other form than the list
    // needs once the entry is added, would read otherwise once lines in that form were added.
    const TextForm listForm = FormNeeded(pair.namesForm, pair.linksForm, name, link, form);
    if (!pair.namesForm.IsListForm(listForm) || !pair.linksForm.IsListForm(listForm)) {
        WriteInListForm(&name, &link, form);
        return;
    }
    // Both files as CheckPair has just looked at them: the add reads nothing but what changed
    // since the last look. Its own bytes it leaves to the next look.
    const std::string namesAdded = LineToAppend(known_[0].end, *InForm(name, form, listForm));
    const std::string linksAdded = LineToAppend(known_[1].end, *InForm(link, form, listForm));
    // Lines that would change how a file reads (Windows-1252 "Ã©" typed into a list of ASCII
    // reads as UTF-8): the whole list in the form that keeps it.
    if (!ReadsInFormAfterAppend(pair.namesForm, namesAdded, listForm)
        || !ReadsInFormAfterAppend(pair.linksForm, linksAdded, listForm)) {
        WriteInListForm(&name, &link, form);
        return;
    }
    folder_.Append({{NamesFile, namesAdded}, {LinksFile, linksAdded}});
}

void ListStore::WriteInListForm(const std::string* name, const std::string* link, TextForm form)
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
        list.AddName(*name, form);
        list.AddLink(*link, form, *name, form);
    }
    list.Finish();
    folder_.Replace({{NamesFile, list.names}, {LinksFile, list.links}});
}

void ListStore::RenameEntry(const std::string& oldName, const std::string& newName, TextForm form,
                            TextForm newForm)
{
    RefuseLineEnd(oldName, "Der alte Name");
    RefuseLineEnd(newName, "Der neue Name");
    // Held from the reading on: names another copy adds meanwhile would be written over.
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
    const auto marking = marks_.Changing(folder_);
    const Lines names = ReadNames();
    const Pair pair = CheckPair(NothingChanged);
    const std::optional<std::string> wanted = InForm(oldName, form, names.form());
    const auto renamed = [&](size_t i) { return wanted && names[i] == *wanted; };
    const std::optional<std::string> newInCp1252 = InForm(newName, newForm, TextForm::Cp1252);
    if (FormOf(names).IsListForm() && pair.linksForm.IsListForm() && newInCp1252) {
        std::string bytes;
        bytes.reserve(names.bytes().size() + newInCp1252->size() + 2);
        for (size_t i = 0; i < names.size(); ++i)
            AppendLine(bytes, renamed(i) ? *newInCp1252 : names[i]);
        // Unless the names would then read as UTF-8 (Windows-1252 "Ã©" typed so): the whole
        // list in the form that keeps it, below.
        if (FormOf(bytes).text == TextForm::Cp1252) {
            folder_.WriteScratch(TempFile, bytes);
            folder_.Replace({{NamesFile, bytes}});
            return;
        }
    }
    // Both files whole in the form the list needs once renamed.
    const Lines links = ReadLinks();
    ListInForm list;
    for (size_t i = 0; i < std::max(names.size(), links.size()); ++i) {
        const bool renaming = i < names.size() && renamed(i);
        const std::string_view name = renaming ? newName : i < names.size() ? names[i] : std::string_view();
        const TextForm nameForm = renaming ? newForm : names.form();
        if (i < names.size())
            list.AddName(name, nameForm);
        if (i < links.size())
            list.AddLink(links[i], links.form(), name, nameForm);
    }
    list.Finish();
    folder_.WriteScratch(TempFile, list.names);
    folder_.Replace({{NamesFile, list.names}, {LinksFile, list.links}});
}

void ListStore::DeleteEntry(const EntryRef& entry)
{
    RefuseLineEnd(entry.name, "Der Name");
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
    const auto marking = marks_.Changing(folder_);
    const Lines names = ReadNames();
    const Lines links = ReadLines(LinksFile);
    CheckPair(NothingChanged);
    const std::optional<size_t> gone = LineOf(names, links, entry);
    if (!gone)
        return;

    // Both files are written whole: in the form the list needs without the entry, whatever form
    // they were read in.
    ListInForm kept;
    kept.names.reserve(names.bytes().size() + 2);
    kept.links.reserve(links.bytes().size() + 2);
    kept.AddEntries(names, links, gone);
    kept.Finish();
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
