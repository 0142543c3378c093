// The edits that change the list in place. Each one leaves both files as they were when it fails.

#include "store/list_store.h"

#include "files/error.h"
#include "store/lines.h"

#include <algorithm>
#include <optional>

namespace hopolo {

namespace {

// A CR would end the line early and shift every later name against its link.
void RefuseLineEnd(const std::string& text, const char* what)
{
    if (text.find('\r') != std::string::npos)
        throw Error(std::string(what) + " darf keinen Zeilenumbruch (CR) enthalten.");
}

// The bytes that add text as one line at the end of a file that ends with tail (its last bytes,
// or all of them). A last line
// without its line end (a file from elsewhere) gets one first, so the two lines stay apart.
std::string LineToAppend(const std::string& tail, const std::string& text)
{
    return (EndsWithLineEnd(tail) ? "" : "\r\n") + text + "\r\n";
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
    // A file made on Linux (LF line ends, UTF-8 text) would read otherwise once CR LF and
    // Windows-1252 bytes were added to it.
    if (!FormIn(NamesFile).IsListForm() || !FormIn(LinksFile).IsListForm()) {
        AppendInListForm(name, link);
        return;
    }
    const std::string namesTail = folder_.ReadTail(NamesFile, 2);
    const std::string linksTail = folder_.ReadTail(LinksFile, 2);
    const std::string namesLine = LineToAppend(namesTail, name);
    const std::string linksLine = LineToAppend(linksTail, link);
    folder_.Append({{NamesFile, namesLine}, {LinksFile, linksLine}});
    // The next append need not read them through.
    KnowAppended(NamesFile, namesLine);
    KnowAppended(LinksFile, linksLine);
}

void ListStore::AppendInListForm(const std::string& name, const std::string& link)
{
    const Lines names = ReadNames();
    const Lines links = ReadLinks();
    ListInForm list;
    for (size_t i = 0; i < names.size(); ++i)
        list.AddName(names[i], names.form());
    for (size_t i = 0; i < links.size(); ++i)
        list.AddLink(links[i], links.form(), i < names.size() ? names[i] : std::string_view(), names.form());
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

void ListStore::DeleteEntry(const std::string& name, TextForm form)
{
    RefuseLineEnd(name, "Der Name");
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
    const Lines names = ReadNames();
    const Lines links = ReadLines(LinksFile);
    const std::optional<std::string> wanted = InForm(name, form, names.form());

    // Both files are written whole: in the list's form, whatever form they were read in.
    ListInForm kept;
    kept.names.reserve(names.bytes().size() + 2);
    kept.links.reserve(links.bytes().size() + 2);
    for (size_t i = 0; i < std::max(names.size(), links.size()); ++i) {
        const bool gone = i < names.size() && wanted && names[i] == *wanted;
        if (gone)
            continue;
        const std::string_view keptName = i < names.size() ? names[i] : std::string_view();
        if (i < names.size())
            kept.AddName(keptName, names.form());
        if (i < links.size())
            kept.AddLink(links[i], links.form(), keptName, names.form());
    }
    kept.Check();
    folder_.WriteScratch(TempFile, kept.links);
    folder_.Replace({{NamesFile, kept.names}, {LinksFile, kept.links}});
}

void ListStore::ReplaceList(const std::string& namesBytes, const std::string& linksBytes)
{
    const auto hold = Hold(files::Access::Exclusive);
    folder_.Replace({{NamesFile, namesBytes}, {LinksFile, linksBytes}});
}

} // namespace hopolo
