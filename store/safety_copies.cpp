// The safety copies an import or a reset keeps of the list it replaces.

#include "store/safety_copies.h"

#include "files/error.h"
#include "store/list_exchange.h"
#include "store/list_store.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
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

// A copy's folder in the order the copies were made: when it was made, then its name's time,
// then which copy of that second it is (1 for the first, which has no number).
struct CopyName {
    std::string time;
    unsigned long number = 1;
    std::string name;
    std::filesystem::file_time_type made{};

    bool operator<(const CopyName& other) const
    {
        return std::tie(made, time, number) < std::tie(other.made, other.time, other.number);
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

bool CheckSafetyCopies(const files::Folder& list)
{
    const std::filesystem::path path = list.dir() / SafetyCopiesFolder;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    // A file there is told as a folder that cannot be made there is.
    if (!S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode))
        throw Error(std::string("Ordner kann nicht angelegt werden: ") + SafetyCopiesFolder + " (Ist kein Ordner)");
    const char* why = S_ISLNK(info.st_mode)          ? "eine Verknüpfung, kein eigener Ordner"
                      : info.st_uid != ::geteuid() ? "ein Ordner eines anderen Benutzers"
                                                    : nullptr;
    if (why)
        throw Error(std::string("Ordner wird nicht benutzt: ") + SafetyCopiesFolder + " (" + why + ")");
    return true;
}

files::Folder SafetyCopies(const files::Folder& list, bool* made)
{
    const bool there = CheckSafetyCopies(list);
    if (made)
        *made = !there;
    if (!there) {
        list.MakeFolder(SafetyCopiesFolder);
        // What was made is this user's folder, unless something was put there meanwhile.
        CheckSafetyCopies(list);
    }
    return list.Inside(SafetyCopiesFolder);
}

namespace {

// The copies of ours in copies, the one named made aside, in the order they were made.
std::vector<CopyName> CopiesIn(const files::Folder& copies, const std::string& made)
{
    std::vector<CopyName> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(copies.dir(), ec), end; !ec && it != end; it.increment(ec)) {
        std::optional<CopyName> copy = ReadCopyName(it->path().filename().string());
        if (!copy || copy->name == made || !copies.HoldsOnly(copy->name, CopyFiles))
            continue;
        std::error_code unknown;
        copy->made = std::filesystem::last_write_time(it->path(), unknown);
        found.push_back(std::move(*copy));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// When the clock now stands before a copy made earlier (set back, or a machine that started at
// 2000 until it learnt the time), the copy just made is stamped a second after the newest: the
// order of the stamps stays the order the copies were made in. A stamp that cannot be set
// leaves the copy as it is.
void StampAfter(const files::Folder& copies, const std::string& name, const std::vector<CopyName>& earlier)
{
    if (earlier.empty())
        return;
    const std::filesystem::path copy = copies.dir() / name;
    std::error_code ec;
    const std::filesystem::file_time_type made = std::filesystem::last_write_time(copy, ec);
    if (!ec && made <= earlier.back().made)
        std::filesystem::last_write_time(copy, earlier.back().made + std::chrono::seconds(1), ec);
}

} // namespace

void ListStore::WithSafetyCopy(const std::function<void()>& change)
{
    if (!folder_.Exists(NamesFile)) {
        change();
        return;
    }
    std::filesystem::path shown = folder_.dir() / SafetyCopiesFolder;
    std::optional<files::Folder> copies;
    std::string name;
    bool madeCopies = false;
    try {
        // Byte for byte as they are: the copy is what the list was, whatever its form. A links
        // file that is missing held no link.
        const std::string names = folder_.Read(NamesFile);
        const std::string links = folder_.Exists(LinksFile) ? folder_.Read(LinksFile) : std::string();
        copies = SafetyCopies(folder_, &madeCopies);
        name = Now();
        const std::string second = name;
        for (unsigned n = 2; copies->Exists(name); ++n)
            name = second + "_" + std::to_string(n);
        shown /= name;
        copies->AddFolder(name, {{NamesExportFile, names}, {LinksExportFile, links}});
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
        copies->RemoveFolder(name, CopyFiles);
        if (madeCopies)
            folder_.RemoveFolder(SafetyCopiesFolder, {});
        throw;
    }

    // The newest are kept, the one just made always among them, the rest go: only folders of
    // ours, holding nothing the user put there. One that cannot go stays as it is.
    const std::vector<CopyName> earlier = CopiesIn(*copies, name);
    StampAfter(*copies, name, earlier);
    for (size_t i = 0; i + SafetyCopiesKept < earlier.size() + 1; ++i)
        copies->RemoveFolder(earlier[i].name, CopyFiles);
}

void ListStore::TidySafetyCopies()
{
    // Nothing is removed through a link, nor from a folder not the user's own.
    try {
        if (!CheckSafetyCopies(folder_))
            return;
    } catch (const Error&) {
        return;
    }
    folder_.Inside(SafetyCopiesFolder).RemoveUnfinishedFolders(CopyFiles);
}

} // namespace hopolo
