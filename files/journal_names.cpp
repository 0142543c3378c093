// Which journal files in a folder are whose. A folder that a sync tool keeps alike on several
// machines holds a journal of each machine that changed the list there; each machine settles
// its own, and only its own, as only it knows whether its files are those its change left.

#include "files/change_steps.h"
#include "files/error.h"
#include "files/file_calls.h"
#include "files/files.h"
#include "files/journal.h"

#include <cerrno>
#include <optional>

namespace hopolo::files {

namespace fs = std::filesystem;
using namespace detail;

namespace {

// The whole journal in the plain file at path; empty for anything else (none there, a link, a
// cleared or torn journal, a file of someone else's, one that cannot be read).
std::optional<Journal> WholeJournalAt(SysCalls& sys, const fs::path& path)
{
    const int fd = OpenOwnFile(sys, path);
    if (fd < 0)
        return std::nullopt;
    Descriptor file(sys, fd);
    std::string bytes;
    if (ReadUpTo(sys, fd, JournalLimit + 1, bytes) != 0 || bytes.size() > JournalLimit)
        return std::nullopt;
    return DecodeJournal(bytes);
}

// The marks the sync tools give the copy of a file that two machines changed at once: Syncthing
// ".sync-conflict-20250101-120000-ABCDEFG" before the last extension, Nextcloud and Dropbox a
// group in brackets (" (conflicted copy 2025-01-01 120000)", " (Rechner's conflicted copy
// 2025-01-01)") and ownCloud "_conflict-20250101-120000". Gives name without the mark; empty
// when it bears none.
std::string WithoutConflictMark(std::string_view name)
{
    for (std::string_view mark : {std::string_view(".sync-conflict-"), std::string_view("_conflict-")}) {
        const size_t at = name.find(mark);
        if (at == std::string_view::npos)
            continue;
        const size_t end = name.find('.', at + mark.size());
        return std::string(name.substr(0, at)) + std::string(end == std::string_view::npos ? "" : name.substr(end));
    }
    const size_t copy = name.find("conflicted copy");
    if (copy == std::string_view::npos)
        return {};
    const size_t open = name.rfind(" (", copy);
    const size_t close = name.find(')', copy);
    if (open == std::string_view::npos || close == std::string_view::npos)
        return {};
    return std::string(name.substr(0, open)) + std::string(name.substr(close + 1));
}

// True when the journal was written on this machine: its MachineKey, or the id itself, as the
// version before wrote it.
bool OfThisMachine(const Journal& journal)
{
    return !journal.machine.empty() && (journal.machine == MachineKey() || journal.machine == MachineId());
}

} // namespace

std::string Folder::JournalName() const
{
    if (journal_.empty() || journalNaming_ == JournalNaming::OnePerFolder)
        return journal_;
    const std::string key = MachineKey();
    return key.empty() ? journal_ : journal_ + "." + key;
}

bool Folder::IsJournalName(std::string_view name) const
{
    return !journal_.empty() && name.starts_with(journal_)
        && (name.size() == journal_.size()
            || (name[journal_.size()] == '.' && IsMachineKey(name.substr(journal_.size() + 1))));
}

std::string Folder::ConflictCopyOf(std::string_view name) const
{
    std::string original = WithoutConflictMark(name);
    return IsJournalName(original) ? original : std::string();
}

bool Folder::OtherMachineChanging() const
{
    if (journal_.empty())
        return false;
    const std::string own = JournalName();
    std::error_code ec;
    for (fs::directory_iterator it(Place(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == own || !IsJournalName(name))
            continue;
        const std::optional<Journal> journal = WholeJournalAt(*sys_, it->path());
        // Under the bare name, beside one of this machine's own: the version before wrote it,
        // on this machine (settled at the start) or on another.
        if (journal && (name != journal_ || !OfThisMachine(*journal)))
            return true;
    }
    return false;
}

void Folder::SettleFormerAndCopiedJournals(const fs::path& place) const
{
    const std::string own = JournalName();
    std::vector<fs::path> former;
    std::vector<fs::path> copies;
    std::error_code ec;
    for (fs::directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == journal_ && own != journal_)
            former.push_back(it->path());
        else if (!ConflictCopyOf(name).empty())
            copies.push_back(it->path());
    }
    // The version before wrote the bare name on every machine: one of this machine's (or of the
    // version before that one, which named no machine) is settled and goes, as its name serves
    // no more here; another machine's stays for that machine.
    for (const fs::path& journal : former) {
        const std::optional<Journal> found = WholeJournalAt(*sys_, journal);
        if (found && (OfThisMachine(*found) || found->format == 1))
            SettleJournal(journal, JournalLife::RemovedAfterEachChange);
    }
    // A copy is never where a change looks for its journal, so it is settled now or never: one
    // of this machine's whose change is not over is settled as the journal would be; any other
    // is clutter, the journal it was copied from being where it belongs.
    for (const fs::path& copy : copies) {
        const std::optional<Journal> found = WholeJournalAt(*sys_, copy);
        if (found && OfThisMachine(*found))
            SettleJournal(copy, JournalLife::RemovedAfterEachChange);
        else
            sys_->unlink(copy.c_str()); // one that stays (a folder, say) is only clutter
    }
}

} // namespace hopolo::files
