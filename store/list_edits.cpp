// The edits that change the list in place. Each one leaves both files as they were when it fails.

#include "store/list_store.h"

#include "files/error.h"
#include "store/lines.h"

#include <algorithm>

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
            names += LineToAppend(names, name);
            links += LineToAppend(links, link);
            folder_.Replace({{NamesFile, names}, {LinksFile, links}});
            return;
        }
    }
    folder_.Append({{NamesFile, LineToAppend(namesTail, name)}, {LinksFile, LineToAppend(linksTail, link)}});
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

void ListStore::DeleteEntry(const std::string& name)
{
    RefuseLineEnd(name, "Der Name");
    const auto hold = Hold(files::Access::Exclusive);
    SeedWhenGone(Gone::BothFiles);
    const Lines names = ReadNames();
    const Lines links = ReadLines(LinksFile);

    std::string keptNames;
    std::string keptLinks;
    keptNames.reserve(names.bytes().size() + 2);
    keptLinks.reserve(links.bytes().size() + 2);
    for (size_t i = 0; i < std::max(names.size(), links.size()); ++i) {
        const bool gone = i < names.size() && names[i] == name;
        if (gone)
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
