// Settling a change that someone left behind: a journal found where a change of ours keeps it
// is read, recognised as this program's own for these files, and its change finished or undone;
// anything else there is set aside, every file left as it is.

#include "files/change_steps.h"
#include "files/error.h"
#include "files/file_calls.h"
#include "files/files.h"
#include "files/journal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace hopolo::files {

namespace fs = std::filesystem;
using namespace detail;

namespace {

std::atomic<JournalObserver*> journalObserver{nullptr};

// A name that stands for a file inside its folder and nowhere else.
bool Bare(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

// Opens a file a journal names to look at it; -1 when there is none that is ours to look at
// (missing, a link, not a plain file). Throws Error when it cannot be opened.
int OpenToLookAt(SysCalls& sys, const fs::path& path)
{
    const int fd = OpenOwnFile(sys, path);
    if (fd < 0 && errno != ENOENT && errno != ELOOP && errno != EINVAL)
        Fail("Datei kann nicht geöffnet werden", path, errno);
    return fd;
}

// True when the file at path is the one a change began on: as FormerOf found it.
bool FoundAsBefore(SysCalls& sys, const fs::path& path, const JournalStep& step)
{
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec)))
        return FingerprintOf(fs::read_symlink(path, ec).string()) == step.former;
    const int fd = OpenToLookAt(sys, path);
    if (fd < 0)
        return false;
    Descriptor file(sys, fd);
    const std::optional<Fingerprint> edges = EdgesOf(sys, fd, step.formerSize, path);
    return edges && *edges == step.former;
}

// Sets aside a journal this program may not apply, or whatever stands where its journal
// belongs, under a name that is never taken for a journal or a side file, and tells so.
void SetAside(SysCalls& sys, const fs::path& journal)
{
    const std::string stem = journal.filename().string() + ".fremd-" + std::to_string(std::time(nullptr));
    fs::path aside = journal.parent_path() / stem;
    for (int n = 1; Present(aside); ++n)
        aside = journal.parent_path() / (stem + "-" + std::to_string(n));
    if (sys.rename(journal.c_str(), aside.c_str()) != 0)
        Fail("Datei kann nicht umbenannt werden", journal, errno);
    SyncFolder(sys, journal.parent_path());
    if (JournalObserver* observer = journalObserver.load())
        observer->JournalSetAside(aside);
}

// Removes every side file beside the files called of in dir: clutter of a change that is over.
void RemoveSideFiles(SysCalls& sys, const fs::path& dir, const std::string& of)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (IsSideName(it->path().filename().string(), of))
            found.push_back(it->path());
    for (const fs::path& path : found)
        sys.unlink(path.c_str());
}

// True when the plain file at path (not followed if a link) holds, from offset from on,
// exactly the size bytes the step added or made, as plan fingerprinted them.
bool Holds(SysCalls& sys, const Journal& plan, const fs::path& path, std::uint64_t from, const JournalStep& step)
{
    const int fd = OpenToLookAt(sys, path);
    if (fd < 0)
        return false;
    Descriptor file(sys, fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        Fail("Datei kann nicht gelesen werden", path, errno);
    if (std::uint64_t(info.st_size) != from + step.size)
        return false;
    const std::string bytes = ReadAt(sys, fd, from, size_t(step.size), path);
    if (bytes.size() != step.size)
        return false;
    return plan.format == 1 ? ContentHash(bytes) == step.added.first : FingerprintOf(bytes) == step.added;
}

// Opens the file at path for writing, runs change on it, syncs and closes it.
template <typename Change>
void Rewrite(SysCalls& sys, const fs::path& path, const char* what, Change change)
{
    // Only ever a plain file a journal names: never through a link, never waiting on a pipe.
    const int fd = sys.open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        Fail(what, path, errno);
    Descriptor file(sys, fd);
    if (!change(fd))
        Fail(what, path, errno);
    if (int error = Sync(sys, fd))
        Fail(what, path, error);
    if (int error = file.Close())
        Fail(what, path, error);
}

constexpr const char* NotRestored = "Datei kann nicht wiederhergestellt werden";

} // namespace

JournalObserver* SetJournalObserver(JournalObserver* observer)
{
    return journalObserver.exchange(observer);
}

std::optional<Journal> Folder::ReadIn(const fs::path& dir, Journal journal) const
{
    for (JournalStep& step : journal.steps) {
        if (!Bare(step.target))
            return std::nullopt;
        fs::path target;
        for (const std::string& own : own_) {
            const fs::path at = Resolve(own);
            for (const fs::path& file : {FollowLinks(at), at}) {
                if (!target.empty() || file.filename() != step.target)
                    continue;
                if (step.through.empty() ? SameFolder(file.parent_path(), dir)
                                         : EqualIgnoringCase(step.through, own) && !SameFolder(file.parent_path(), dir))
                    target = file;
            }
        }
        if (target.empty())
            return std::nullopt;
        // Side files of that file, each only where the kind of change makes one.
        const std::string of = target.filename().string();
        auto sideName = [&](const std::string& name) { return Bare(name) && IsSideName(name, of); };
        const bool sides = journal.kind == JournalKind::Append
            ? step.side.empty() && step.backup.empty()
            : sideName(step.side)
                && (step.backup.empty() || (journal.kind == JournalKind::Replace && sideName(step.backup)));
        if (!sides)
            return std::nullopt;
        step.target = target.string();
        for (std::string* name : {&step.side, &step.backup})
            if (!name->empty())
                *name = (target.parent_path() / *name).string();
    }
    return journal;
}

bool Folder::WrittenHere(const Journal& plan)
{
    // A journal a sync tool brought in from another machine speaks of that machine's files. A
    // machine without an id writes none, so a journal that names one came from elsewhere. The
    // version before named the machine by its id itself.
    return plan.machine.empty() || plan.machine == MachineKey() || plan.machine == MachineId();
}

bool Folder::SideFilesPlain(const Journal& plan)
{
    // Only plain files are ours to change; a link is renamed (removed) at most.
    for (const JournalStep& step : plan.steps)
        for (const std::string* name : {&step.side, &step.backup})
            if (!name->empty() && Present(fs::path(*name)) && !PlainSize(fs::path(*name)))
                return false;
    return true;
}

bool Folder::StepKnown(const Journal& plan, const JournalStep& step) const
{
    const bool fingerprinted = plan.format > 1;
    const fs::path target(step.target);
    const std::optional<std::uint64_t> length = PlainSize(target);
    const bool present = Present(target);
    if (present && !length && plan.kind != JournalKind::Remove)
        return false;
    switch (plan.kind) {
    case JournalKind::Replace:
        return Holds(*sys_, plan, target, 0, step)
            || (step.existed ? length && (!fingerprinted || (*length == step.formerSize && FoundAsBefore(*sys_, target, step)))
                             : !present);
    case JournalKind::Append:
        return step.existed ? length && *length >= step.formerSize && *length <= step.formerSize + step.size
                                  && (!fingerprinted || FoundAsBefore(*sys_, target, step))
                            : !present || *length <= step.size;
    case JournalKind::Remove:
        return !present || !fingerprinted
            || ((!length || *length == step.formerSize) && FoundAsBefore(*sys_, target, step));
    }
    return false;
}

bool Folder::Recognised(const Journal& plan) const
{
    if (!WrittenHere(plan) || !SideFilesPlain(plan))
        return false;
    for (const JournalStep& step : plan.steps)
        if (!StepKnown(plan, step))
            return false;
    return true;
}

bool Folder::SettleAroundEdit(const Journal& plan) const
{
    // Only a change that swaps files in (or moves them aside) one after another can leave some
    // of its files from before it and some from after it; an append only adds at the ends.
    if (plan.kind == JournalKind::Append || plan.steps.size() < 2 || !WrittenHere(plan) || !SideFilesPlain(plan))
        return false;
    std::optional<size_t> edited;
    for (size_t i = 0; i < plan.steps.size(); ++i) {
        if (StepKnown(plan, plan.steps[i]))
            continue;
        // Two files changed from outside tell nothing of which side either is on.
        if (edited || !PlainSize(fs::path(plan.steps[i].target)))
            return false;
        edited = i;
    }
    if (!edited)
        return false;
    const auto sideThere = [](const JournalStep& step) { return Present(fs::path(step.side)); };
    // The change writes every new content beside its file first, whole and synced, and only then
    // swaps them in, in the order of its steps; a remove moves its files aside in that order.
    // What another program changed is taken to be what it found at that name: the file the
    // change had swapped in, or the one it had not yet.
    bool swapped = false;
    if (plan.kind == JournalKind::Remove) {
        swapped = sideThere(plan.steps[*edited]);
    } else {
        auto swappedIn = [&](const JournalStep& step) {
            return !sideThere(step) && Holds(*sys_, plan, fs::path(step.target), 0, step);
        };
        auto waiting = [&](const JournalStep& step) {
            return sideThere(step) && Holds(*sys_, plan, fs::path(step.side), 0, step);
        };
        swapped = !sideThere(plan.steps[*edited]);
        for (size_t j = 0; swapped && j < plan.steps.size(); ++j) {
            if (j < *edited)
                swapped = swappedIn(plan.steps[j]);
            else if (j > *edited)
                swapped = waiting(plan.steps[j]) || swappedIn(plan.steps[j]);
        }
    }
    // The other files brought to that side; the edited one is left as it is.
    Journal others = plan;
    others.steps.erase(others.steps.begin() + std::ptrdiff_t(*edited));
    Settle(others, swapped);
    Tidy(plan);
    if (JournalObserver* observer = journalObserver.load())
        observer->ChangeSettledAroundEdit(fs::path(plan.steps[*edited].target), swapped);
    return true;
}

bool Folder::Complete(const Journal& plan) const
{
    for (const JournalStep& step : plan.steps) {
        const fs::path target = fs::path(step.target);
        const fs::path side = fs::path(step.side);
        bool done = false;
        switch (plan.kind) {
        case JournalKind::Replace: // the new content waits beside the target, or is in place
            done = Present(side) ? Holds(*sys_, plan, side, 0, step) : Holds(*sys_, plan, target, 0, step);
            break;
        case JournalKind::Append: // every byte added
            done = Holds(*sys_, plan, target, step.formerSize, step);
            break;
        case JournalKind::Remove:
            // Nothing is needed: a file still at its name or aside can be moved on, and one at
            // neither name is gone already. (Its side file is removed once the change is done,
            // and a disk may keep that removal and lose the clearing of the journal; undoing
            // the rest then would bring back only the files not yet tidied away.)
            done = true;
            break;
        }
        if (!done)
            return false;
    }
    return true;
}

void Folder::Settle(const Journal& plan, bool finish) const
{
    for (const JournalStep& step : plan.steps) {
        const fs::path target = fs::path(step.target);
        const fs::path side = fs::path(step.side);
        switch (plan.kind) {
        case JournalKind::Replace:
            if (finish) {
                if (Present(side))
                    Rename(*sys_, side, target, "Datei kann nicht ersetzt werden", target);
            } else if (!Present(side) && Holds(*sys_, plan, target, 0, step)) {
                // Swapped in already: the former content comes back from its second name, and
                // a file that was not there before goes again.
                if (!step.existed)
                    Unlink(*sys_, target, NotRestored, target);
                else if (Present(fs::path(step.backup)))
                    Rename(*sys_, fs::path(step.backup), target, NotRestored, target);
            }
            break;
        case JournalKind::Append:
            if (finish) {
                // The bytes may have reached the file but not yet the disk.
                Rewrite(*sys_, target, "Datei kann nicht auf den Datenträger geschrieben werden",
                        [](int) { return true; });
            } else if (!step.existed) {
                Unlink(*sys_, target, NotRestored, target);
            } else if (const std::optional<std::uint64_t> length = PlainSize(target); length && *length > step.formerSize) {
                Rewrite(*sys_, target, NotRestored, [&](int fd) {
                    return sys_->ftruncate(fd, off_t(step.formerSize)) == 0;
                });
            }
            break;
        case JournalKind::Remove:
            if (finish) {
                if (Present(target))
                    Rename(*sys_, target, side, "Datei kann nicht gelöscht werden", target);
            } else if (Present(side) && !Present(target)) {
                Rename(*sys_, side, target, NotRestored, target);
            }
            break;
        }
    }
    for (const fs::path& dir : Folders(plan))
        SyncFolder(*sys_, dir);

    if (plan.kind == JournalKind::Replace && !finish) {
        // Once undone, a second look at the change (after a crash right now) must undo it
        // again: no former content may be put back from a copy that is not whole, and no
        // new content may wait to be swapped in.
        for (const JournalStep& step : plan.steps)
            if (!step.backup.empty())
                Unlink(*sys_, fs::path(step.backup), NotRestored, fs::path(step.target));
        for (const JournalStep& step : plan.steps)
            Unlink(*sys_, fs::path(step.side), NotRestored, fs::path(step.target));
    }
}

void Folder::Tidy(const Journal& plan) const
{
    for (const JournalStep& step : plan.steps) {
        for (const std::string* name : {&step.side, &step.backup})
            if (!name->empty() && Present(fs::path(*name)))
                sys_->unlink(fs::path(*name).c_str());
    }
}

bool Folder::JournalLeftOver(const fs::path& journal) const
{
    if (journal.empty())
        return false;
    const int fd = OpenOwnFile(*sys_, journal);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        // Anything but a plain file where the journal belongs (a link, a pipe, a folder) is
        // set aside once the folder is held.
        if (errno == ELOOP || errno == EINVAL)
            return true;
        Fail("Datei kann nicht geöffnet werden", journal, errno);
    }
    Descriptor file(*sys_, fd);
    // Every journal begins with its heading, written over a cleared one from its first byte
    // on; a cleared one begins with a zero byte. So the first bytes tell, and nothing more is
    // read between two changes.
    char first[16];
    ssize_t n;
    while ((n = sys_->read(fd, first, sizeof first)) < 0 && errno == EINTR) {
    }
    if (n < 0)
        Fail("Datei kann nicht gelesen werden", journal, errno);
    if (int error = file.Close())
        Fail("Datei kann nicht geschlossen werden", journal, error);
    return n > 0 && first[0] != '\0';
}

void Folder::SettleJournal(const fs::path& journal, JournalLife life) const
{
    std::string bytes;
    if (const int fd = OpenOwnFile(*sys_, journal); fd < 0) {
        if (errno == ENOENT)
            return;
        if (errno != ELOOP && errno != EINVAL)
            Fail("Datei kann nicht geöffnet werden", journal, errno);
    } else {
        // Never more than a journal can hold: a file that runs on is none of ours.
        Descriptor file(*sys_, fd);
        if (int error = ReadUpTo(*sys_, fd, JournalLimit + 1, bytes))
            Fail("Datei kann nicht gelesen werden", journal, error);
        if (int error = file.Close())
            Fail("Datei kann nicht geschlossen werden", journal, error);
        // A journal of ours that is not whole was never synced, so nothing of its change had
        // happened. A disk that lost power in the middle of its first write may keep only its
        // first bytes, and zero bytes where the rest was to go.
        const std::string_view written = std::string_view(bytes).substr(0, bytes.find_last_not_of('\0') + 1);
        if (bytes.size() <= JournalLimit && !DecodeJournal(bytes) && LooksLikeJournal(written)) {
            EndJournal(journal, life);
            return;
        }
    }
    const std::optional<Journal> found = bytes.size() <= JournalLimit ? DecodeJournal(bytes) : std::nullopt;
    const std::optional<Journal> read = found ? ReadIn(journal.parent_path(), *found) : std::nullopt;
    if (read && !Recognised(*read) && SettleAroundEdit(*read)) {
        EndSettled(*read, journal, life);
        return;
    }
    if (!read || !Recognised(*read)) {
        SetAside(*sys_, journal);
        return;
    }
    const Journal& plan = *read;
    Settle(plan, Complete(plan));
    Tidy(plan);
    EndSettled(plan, journal, life);
}

void Folder::EndSettled(const Journal& plan, const fs::path& journal, JournalLife life) const
{
    // What the change left beside its files, named by the journal or not yet (before the
    // journal was whole), is clutter now. It goes before the journal is cleared: a repair
    // stopped in between is done once more by the next hold, which leaves none behind. Not
    // while another machine's change of these files is under way: a sync tool brought its side
    // files too, and that machine needs them to settle it.
    if (!OtherMachineChanging())
        for (const JournalStep& step : plan.steps) {
            const fs::path target(step.target);
            RemoveSideFiles(*sys_, target.parent_path(), target.filename().string());
        }
    EndJournal(journal, life);
    RemoveSideFiles(*sys_, journal.parent_path(), journal.filename().string());
}

void Folder::Recover(const std::vector<std::string>& names) const
{
    const fs::path place = Place();
    if (!journal_.empty()) {
        const fs::path journal = JournalIn(place);
        if (JournalLeftOver(journal))
            SettleJournal(journal, journalLife_);
        else if (PlainSize(journal) == std::uint64_t(0)) // cut short before its first byte
            Unlink(*sys_, journal, "Datei kann nicht gelöscht werden", journal);
        SettleFormerAndCopiedJournals(place);
        // Before the journal moved to where the links lead, it was kept beside the links; one
        // left there by a change cut short is settled, and removed, as there it serves no more.
        std::error_code ec;
        if (!fs::equivalent(place, dir_, ec) && !ec) {
            const fs::path former = JournalIn(dir_);
            if (JournalLeftOver(former))
                SettleJournal(former, JournalLife::RemovedAfterEachChange);
            SettleFormerAndCopiedJournals(dir_);
        }
        // A cleared journal stays as it is, for the next change to write over: a start needs
        // no write access where the list is only read.
    }

    // Side files left by a change of a single file that was cut short: the change either
    // happened or not, and what stays beside it is clutter. Only the side files of this
    // folder's own files and journal: another kind of change may share the folder (an export
    // into the list's folder) and still need its own; and none while another machine's change
    // of these files is under way (see EndSettled).
    const bool othersChanging = OtherMachineChanging();
    for (const std::string& name : othersChanging ? std::vector<std::string>() : names) {
        const fs::path resolved = Resolve(name);
        RemoveSideFiles(*sys_, dir_, resolved.filename().string());
        const fs::path real = Real(name);
        if (real != resolved)
            RemoveSideFiles(*sys_, real.parent_path(), real.filename().string());
    }
    if (!journal_.empty()) {
        RemoveSideFiles(*sys_, dir_, JournalName());
        RemoveSideFiles(*sys_, place, JournalName());
    }
}

} // namespace hopolo::files
