// The export and the import of the whole list.

#include "store/list_exchange.h"

#include "files/error.h"
#include "store/lines.h"

#include <string>
#include <utility>

namespace hopolo {

namespace {

// The entries to export: every name, each with the link on its line. A links file that ends
// before the last name is an error, raised before anything is written.
struct Entries {
    Lines names;
    Lines links;
};

Entries ReadEntries(const ListStore& store)
{
    // Both files as one change left them.
    const auto hold = store.Hold(files::Access::Shared, NothingExported);
    Entries entries{store.ReadNames(), store.ReadLinks()};
    if (entries.links.size() < entries.names.size()) {
        const files::Folder& folder = store.folder();
        throw Error("Datei kann nicht gelesen werden: "
                    + folder.Resolve(LinksFile).filename().string() + " (Dateiende erreicht: "
                    + std::to_string(entries.links.size()) + " Links zu "
                    + std::to_string(entries.names.size()) + " Namen in "
                    + folder.Resolve(NamesFile).filename().string() + ")");
    }
    return entries;
}

void AddLine(std::string& bytes, std::string_view line)
{
    bytes.append(line);
    bytes.append("\r\n");
}

// Holds the export folder against another copy's export, so that two exports cannot mix
// their files, and a start cannot take an export under way for one cut short.
files::Folder::Hold HoldExport(const files::Folder& target, std::string_view undone)
{
    return {target, files::Access::Exclusive, "die Exportdateien", undone};
}

} // namespace

files::Folder ExportFolder(std::filesystem::path dir, files::SysCalls& sys)
{
    return files::Folder(std::move(dir), sys, ExportJournalFile);
}

void RecoverExport(const files::Folder& target)
{
    const auto hold = HoldExport(target, NothingChanged);
    target.Recover({TextExportFile, NamesExportFile, LinksExportFile});
}

void ExportText(const ListStore& store, const files::Folder& target)
{
    const files::OneWait oneWait;
    const Entries entries = ReadEntries(store);
    std::string text;
    text.reserve(entries.names.bytes().size() + entries.links.bytes().size() + 4);
    for (size_t i = 0; i < entries.names.size(); ++i) {
        AddLine(text, entries.names[i]);
        AddLine(text, entries.links[i]);
    }
    const auto hold = HoldExport(target, NothingExported);
    target.Replace({{TextExportFile, text}});
}

void ExportListFormat(const ListStore& store, const files::Folder& target)
{
    const files::OneWait oneWait;
    const Entries entries = ReadEntries(store);
    std::string names;
    std::string links;
    names.reserve(entries.names.bytes().size() + 2);
    links.reserve(entries.links.bytes().size() + 2);
    for (size_t i = 0; i < entries.names.size(); ++i) {
        AddLine(names, entries.names[i]);
        AddLine(links, entries.links[i]);
    }
    const auto hold = HoldExport(target, NothingExported);
    target.Replace({{NamesExportFile, names}, {LinksExportFile, links}});
}

bool CanReadImportSource(const ListStore& store, std::string_view source)
{
    return store.folder().CanRead(source);
}

void ImportList(ListStore& store, std::string_view namesSource, std::string_view linksSource)
{
    // Held from the reading on: an export of another copy may be replacing the pair there.
    const auto hold = store.Hold(files::Access::Exclusive);
    const std::string names = store.folder().Read(namesSource);
    const std::string links = namesSource == linksSource ? names : store.folder().Read(linksSource);
    store.ReplaceList(names, links);
}

} // namespace hopolo
