// The export and the import of the whole list.

#include "store/list_exchange.h"

#include "files/error.h"
#include "store/lines.h"
#include "store/list_form.h"
#include "store/utf8.h"

#include <algorithm>
#include <filesystem>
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
    store.CheckPair(NothingExported);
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

// UTF-8 text of the list's, written out: a byte-order mark first where its text alone would read
// as Windows-1252, as the list's own file then begins with one.
void KeepUtf8(std::string& bytes, TextForm form)
{
    if (form == TextForm::Utf8 && NeedsByteOrderMark(bytes))
        bytes.insert(0, ByteOrderMark);
}

// Holds the export folder against another copy's export, so that two exports cannot mix
// their files, and a start cannot take an export under way for one cut short.
files::Folder::Hold HoldExport(const files::Folder& target, std::string_view undone)
{
    return {target, files::Access::Exclusive, "die Exportdateien", undone};
}

// Holds a folder an export may be writing into while its files are read: they are then as one
// export left them.
files::Folder::Hold HoldExportReading(const files::Folder& folder)
{
    return {folder, files::Access::Shared, "die Exportdateien"};
}

} // namespace

files::Folder ExportFolder(std::filesystem::path dir, files::SysCalls& sys)
{
    return files::Folder(std::move(dir), sys, ExportJournalFile, files::JournalLife::RemovedAfterEachChange, {},
                         {TextExportFile, NamesExportFile, LinksExportFile});
}

void RecoverExport(const files::Folder& target)
{
    // A folder that is missing or cannot be opened (a home folder that is not there) holds no
    // export of this program to settle.
    std::error_code unopenable;
    const std::filesystem::directory_iterator look(target.dir(), unopenable);
    if (unopenable)
        return;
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
    const bool utf8 = entries.names.form() == TextForm::Utf8 || entries.links.form() == TextForm::Utf8;
    KeepUtf8(text, utf8 ? TextForm::Utf8 : TextForm::Cp1252);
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
    KeepUtf8(names, entries.names.form());
    KeepUtf8(links, entries.links.form());
    const auto hold = HoldExport(target, NothingExported);
    target.Replace({{NamesExportFile, names}, {LinksExportFile, links}});
}

std::vector<std::filesystem::path> ImportFolders(const ListStore& store, const std::filesystem::path& exportDir)
{
    std::vector<std::filesystem::path> folders{store.folder().dir()};
    std::error_code ec;
    if (!exportDir.empty() && !std::filesystem::equivalent(exportDir, folders.front(), ec))
        folders.push_back(exportDir);
    return folders;
}

std::vector<FoundSource> FindImportSources(const std::vector<std::filesystem::path>& folders,
                                            std::string_view source, std::string_view partner)
{
    std::vector<FoundSource> found;
    for (const std::filesystem::path& dir : folders) {
        const files::Folder folder(dir);
        std::optional<std::filesystem::file_time_type> written;
        for (std::string_view file : {source, partner}) {
            if (file.empty())
                continue;
            std::error_code ec;
            const auto time = std::filesystem::last_write_time(folder.Resolve(file), ec);
            if (!folder.CanRead(file) || ec) {
                written.reset();
                break;
            }
            written = written ? std::max(*written, time) : time;
        }
        if (written)
            found.push_back({dir, *written});
    }
    return found;
}

std::optional<std::filesystem::path> FindImportSource(const std::vector<std::filesystem::path>& folders,
                                                      std::string_view source, std::string_view partner)
{
    std::optional<FoundSource> newest;
    for (const FoundSource& found : FindImportSources(folders, source, partner))
        if (!newest || found.written > newest->written)
            newest = found;
    if (!newest)
        return std::nullopt;
    return newest->folder;
}

bool SameImportSources(const std::filesystem::path& a, const std::filesystem::path& b, std::string_view source,
                       std::string_view partner)
{
    const files::Folder first(a);
    const files::Folder second(b);
    try {
        for (std::string_view file : {source, partner}) {
            if (file.empty())
                continue;
            std::error_code ec, ec2;
            if (std::filesystem::file_size(first.Resolve(file), ec) != std::filesystem::file_size(second.Resolve(file), ec2))
                return false;
            if (first.Read(file) != second.Read(file))
                return false;
        }
    } catch (const Error&) {
        return false;
    }
    return true;
}

void ImportList(ListStore& store, const std::filesystem::path& from, std::string_view namesSource,
                std::string_view linksSource)
{
    // Held from the reading on: an export of another copy may be replacing the pair there.
    const auto hold = store.Hold(files::Access::Exclusive);
    // The list's own folder as the store reaches it (its system calls included).
    const files::Folder sources = from == store.folder().dir() ? store.folder() : files::Folder(from);
    const auto sourcesHold = HoldExportReading(sources);
    std::string names = sources.Read(namesSource);
    std::string links = namesSource == linksSource ? names : sources.Read(linksSource);
    const auto [namesInForm, linksInForm] = InListForm(std::move(names), std::move(links));
    store.ReplaceList(namesInForm, linksInForm);
}

} // namespace hopolo
