// The safety copies an import or a reset keeps of the list it replaces.

#include "store/list_store.h"

#include "files/error.h"
#include "store/list_exchange.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace hopolo {

namespace {

const std::vector<std::string> CopyFiles{NamesExportFile, LinksExportFile};

// The local time as a copy's folder is named: "2026-12-13_15-40-07".
std::string Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    if (!::localtime_r(&now, &local) || std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local) == 0)
        throw Error("Die Uhrzeit kann nicht gelesen werden");
    return text;
}

bool Digits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A copy's folder in the order the copies were made: its time, then which copy of that second
// it is (1 for the first, which has no number).
struct CopyName {
    std::string time;
    unsigned long number = 1;
    std::string name;

    bool operator<(const CopyName& other) const
    {
        return std::tie(time, number) < std::tie(other.time, other.number);
    }
};

// Only names of the form Now() gives, with "_2" and on after it, are ours.
std::optional<CopyName> ReadCopyName(const std::string& name)
{
    constexpr std::string_view Form = "0000-00-00_00-00-00";
    if (name.size() < Form.size())
        return std::nullopt;
    for (size_t i = 0; i < Form.size(); ++i)
        if (Form[i] == '0' ? !(name[i] >= '0' && name[i] <= '9') : name[i] != Form[i])
            return std::nullopt;
    CopyName copy{name.substr(0, Form.size()), 1, name};
    if (name.size() == Form.size())
        return copy;
    const std::string_view number = std::string_view(name).substr(Form.size() + 1);
    if (name[Form.size()] != '_' || !Digits(number) || number.size() > 9 || number[0] == '0')
        return std::nullopt;
    copy.number = std::stoul(std::string(number));
    return copy.number >= 2 ? std::optional(copy) : std::nullopt;
}

} // namespace

void ListStore::WithSafetyCopy(const std::function<void()>& change)
{
    if (!folder_.Exists(NamesFile)) {
        change();
        return;
    }
    const files::Folder copies = folder_.Inside(SafetyCopiesFolder);
    std::filesystem::path shown = copies.dir();
    std::string name;
    bool madeCopies = false;
    try {
        // Byte for byte as they are: the copy is what the list was, whatever its form. A links
        // file that is missing held no link.
        const std::string names = folder_.Read(NamesFile);
        const std::string links = folder_.Exists(LinksFile) ? folder_.Read(LinksFile) : std::string();
        madeCopies = !folder_.Exists(SafetyCopiesFolder);
        folder_.MakeFolder(SafetyCopiesFolder);
        name = Now();
        const std::string second = name;
        for (unsigned n = 2; copies.Exists(name); ++n)
            name = second + "_" + std::to_string(n);
        shown /= name;
        copies.AddFolder(name, {{NamesExportFile, names}, {LinksExportFile, links}});
    } catch (const FolderBusy&) {
        throw;
    } catch (const Error& cause) {
        if (madeCopies)
            folder_.RemoveFolder(SafetyCopiesFolder, {});
        throw NotSaved("Die Sicherungskopie der Liste kann nicht angelegt werden ( " + shown.string()
                       + " ): " + cause.what() + "\nEs wurde nichts geändert.");
    }

    try {
        change();
    } catch (...) {
        copies.RemoveFolder(name, CopyFiles);
        if (madeCopies)
            folder_.RemoveFolder(SafetyCopiesFolder, {});
        throw;
    }

    // The newest are kept, the rest go: only folders of ours, holding nothing the user put
    // there. One that cannot go stays as it is.
    std::vector<CopyName> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(copies.dir(), ec), end; !ec && it != end; it.increment(ec))
        if (std::optional<CopyName> copy = ReadCopyName(it->path().filename().string());
            copy && copies.HoldsOnly(copy->name, CopyFiles))
            found.push_back(std::move(*copy));
    std::sort(found.begin(), found.end());
    for (size_t i = 0; i + SafetyCopiesKept < found.size(); ++i)
        copies.RemoveFolder(found[i].name, CopyFiles);
}

void ListStore::TidySafetyCopies()
{
    folder_.Inside(SafetyCopiesFolder).RemoveUnfinishedFolders(CopyFiles);
}

} // namespace hopolo
