// The edits that change the list in place. Each one leaves both files as they were when it fails.

#include "store/list_store.h"

#include "platform/error.h"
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

// The bytes that add text as one line at the end of a file that ends with tail. A last line
// without its line end (a file from elsewhere) gets one first, so the two lines stay apart.
std::string LineToAppend(const std::string& tail, const std::string& text)
{
    return (EndsWithLineEnd(tail) ? "" : "\r\n") + text + "\r\n";
}

} // namespace

void ListStore::AppendEntry(const std::string& name, const std::string& link)
{
    RefuseLineEnd(name, "Der Name");
    RefuseLineEnd(link, "Der Link");
    folder_.Append({{NamesFile, LineToAppend(folder_.ReadTail(NamesFile, 2), name)},
                    {LinksFile, LineToAppend(folder_.ReadTail(LinksFile, 2), link)}});
}

void ListStore::RenameEntry(const std::string& oldName, const std::string& newName)
{
    RefuseLineEnd(oldName, "Der alte Name");
    RefuseLineEnd(newName, "Der neue Name");
    std::vector<std::string> names = ReadNames().ToStrings();
    std::replace(names.begin(), names.end(), oldName, newName);
    const std::string bytes = JoinLines(names);
    folder_.Replace({{TempFile, bytes}});
    folder_.Replace({{NamesFile, bytes}});
}

void ListStore::DeleteEntry(const std::string& name)
{
    RefuseLineEnd(name, "Der Name");
    const std::vector<std::string> names = ReadNames().ToStrings();
    const std::vector<std::string> links = SplitLines(folder_.Read(LinksFile));

    std::vector<std::string> keptNames;
    std::vector<std::string> keptLinks;
    for (size_t i = 0; i < std::max(names.size(), links.size()); ++i) {
        const bool gone = i < names.size() && names[i] == name;
        if (gone)
            continue;
        if (i < names.size())
            keptNames.push_back(names[i]);
        if (i < links.size())
            keptLinks.push_back(links[i]);
    }
    const std::string linkBytes = JoinLines(keptLinks);
    folder_.Replace({{TempFile, linkBytes}});
    folder_.Replace({{NamesFile, JoinLines(keptNames)}, {LinksFile, linkBytes}});
}

void ListStore::ReplaceList(const std::string& namesBytes, const std::string& linksBytes)
{
    folder_.Replace({{NamesFile, namesBytes}, {LinksFile, linksBytes}});
}

} // namespace hopolo
