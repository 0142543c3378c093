// Making a change of the file layer. Each is first described in full (which files, what they
// become, the names of their side files) and only then carried out. The description is what a
// failure undoes, and, written down as the journal, what a start after a crash finishes or undoes
// (left_over_changes.cpp).

#include "files/change_steps.h"
#include "files/error.h"
#include "files/file_calls.h"
#include "files/files.h"
#include "files/journal.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace hopolo::files {

namespace fs = std::filesystem;
using namespace detail;

namespace {

// The length of the plain file at path; empty when there is none.
std::optional<std::uint64_t> SizeOf(const fs::path& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return std::uint64_t(info.st_size);
}

// What a journal keeps of the file a change begins on, so that a later look can tell that file
// from another: the edges of its first length bytes, or where it leads when it is a link.
Fingerprint FormerOf(SysCalls& sys, const fs::path& path, std::uint64_t length, const fs::path& shownAs)
{
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec)))
        return FingerprintOf(fs::read_symlink(path, ec).string());
    if (length == 0)
        return EdgeFingerprint(0, {}, {});
    const int fd = sys.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        Fail("Datei kann nicht gelesen werden", shownAs, errno);
    Descriptor file(sys, fd);
    const std::optional<Fingerprint> edges = EdgesOf(sys, fd, length, shownAs);
    if (!edges) // cut short meanwhile by another program
        Fail("Datei kann nicht gelesen werden", shownAs, EBUSY);
    if (int error = file.Close())
        Fail("Datei kann nicht geschlossen werden", shownAs, error);
    return *edges;
}

// A kept journal's bytes: zero bytes after them up to a whole number of blocks.
std::string Padded(std::string_view bytes)
{
    std::string padded(bytes);
    const size_t blocks = std::max<size_t>(1, (bytes.size() + JournalBlockSize - 1) / JournalBlockSize);
    padded.resize(blocks * JournalBlockSize, '\0');
    return padded;
}

} // namespace

std::string Folder::OwnFileLeadingTo(const fs::path& path, const fs::path& dir) const
{
    for (const std::string& own : own_) {
        const fs::path at = Resolve(own);
        for (const fs::path& file : {FollowLinks(at), at})
            if (file == path && !SameFolder(file.parent_path(), dir))
                return own;
    }
    return {};
}

Journal Folder::StoredIn(const fs::path& dir, Journal plan, const fs::path& shownAs) const
{
    // Bare names only, so that a folder moved between a crash and the next start still
    // recovers, and so that no journal can send a start to a file outside the list's folders.
    plan.machine = MachineKey();
    for (JournalStep& step : plan.steps) {
        const fs::path target(step.target);
        if (!SameFolder(target.parent_path(), dir)) {
            step.through = OwnFileLeadingTo(target, dir);
            if (step.through.empty())
                Fail("Datei kann nicht geändert werden", shownAs, EXDEV);
        }
        for (std::string* path : {&step.target, &step.side, &step.backup})
            *path = fs::path(*path).filename().string();
    }
    return plan;
}

std::vector<fs::path> Folder::Folders(const Journal& plan) const
{
    std::set<fs::path> dirs;
    for (const JournalStep& step : plan.steps)
        dirs.insert(fs::path(step.target).parent_path());
    return {dirs.begin(), dirs.end()};
}

void Folder::BeginJournal(const Journal& plan, const fs::path& journal, const fs::path& shownAs) const
{
    const bool kept = journalLife_ == JournalLife::KeptBetweenChanges;
    std::string bytes = EncodeJournal(StoredIn(journal.parent_path(), plan, shownAs));
    std::error_code ec;
    if (kept && fs::is_regular_file(fs::symlink_status(journal, ec))) {
        // Whatever it holds is over: the hold this change runs under settled any change a
        // journal there was left by. Cut short while it is written over, it is not whole, and a
        // journal that is not whole is one whose change never began.
        OverwriteJournal(journal, bytes, shownAs, true);
        return;
    }
    if (kept)
        bytes = Padded(bytes);
    // One left behind by a change that could not remove it is stale: the new one is written
    // beside it and swapped in, so that the stale one stays whole until it is replaced.
    if (!Present(journal)) {
        // Made under its own name: a journal cut short while written is not whole, and a
        // journal that is not whole is one whose change never began. Once its bytes are synced,
        // the folder's sync below has little left to write.
        WriteNewFile(*sys_, journal, shownAs, bytes);
    } else {
        const fs::path fresh = SideName(journal, "neu");
        WriteNewFile(*sys_, fresh, shownAs, bytes);
        if (sys_->rename(fresh.c_str(), journal.c_str()) != 0) {
            const int error = errno;
            sys_->unlink(fresh.c_str());
            Fail("Datei kann nicht angelegt werden", shownAs, error);
        }
    }
    try {
        SyncFolder(*sys_, journal.parent_path());
    } catch (const Error&) {
        sys_->unlink(journal.c_str());
        throw;
    }
}

void Folder::OverwriteJournal(const fs::path& journal, std::string_view bytes, const fs::path& shownAs,
                              bool durable) const
{
    const int fd = sys_->open(journal.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0)
        Fail("Datei kann nicht geöffnet werden", shownAs, errno);
    Descriptor file(*sys_, fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        Fail("Datei kann nicht geöffnet werden", shownAs, errno);
    if (!S_ISREG(info.st_mode))
        Fail("Datei kann nicht geöffnet werden", shownAs, EINVAL);
    // One left larger than these bytes need is cut back first, so that no change writes and
    // syncs more than its own journal. What goes is a cleared journal or one whose change is
    // over; the new text counts only once it is whole.
    const std::string padded = Padded(bytes);
    if (std::uint64_t(info.st_size) > padded.size() && sys_->ftruncate(fd, off_t(padded.size())) != 0)
        Fail("Datei kann nicht geschrieben werden", shownAs, errno);
    if (int error = WriteAll(*sys_, fd, padded))
        Fail("Datei kann nicht geschrieben werden", shownAs, error);
    if (int error = durable ? Sync(*sys_, fd) : 0)
        Fail("Datei kann nicht auf den Datenträger geschrieben werden", shownAs, error);
    if (int error = file.Close())
        Fail("Datei kann nicht geschlossen werden", shownAs, error);
}

void Folder::EndJournal(const fs::path& journal, JournalLife life) const
{
    if (life == JournalLife::KeptBetweenChanges) {
        // Not synced: should the machine stop before the zero bytes reach the disk, the next
        // start finds the change done (or undone) and leaves it so; and the next change
        // writes over the journal, synced, before it touches a file.
        try {
            OverwriteJournal(journal, {}, journal, false);
            return;
        } catch (const Error&) {
            // One that cannot be cleared goes, as a journal that is not kept does.
        }
    }
    Unlink(*sys_, journal, "Datei kann nicht gelöscht werden", journal);
}

bool Folder::Journaled(const Journal& plan) const
{
    // A kept journal is cleared without a sync, so every change writes over it first, one of a
    // single file included: no journal of a change that is over may stand, once the disk has
    // it, over a later change, whose files it would not match.
    return !journal_.empty() && (plan.steps.size() > 1 || journalLife_ == JournalLife::KeptBetweenChanges);
}

void Folder::Run(const Journal& plan, const std::vector<fs::path>& shown, const std::function<void()>& work) const
{
    const bool journaled = Journaled(plan);
    // Where the hold this change runs under was taken, as that hold found it.
    const fs::path journal = journaled ? JournalIn(Place()) : fs::path();
    if (journaled) {
        // A journal speaks only of the files of its own folder, and the hold keeps out only the
        // copies that reach that folder: files of a change that lie elsewhere could neither be
        // made whole after a crash nor kept from another copy's change.
        std::error_code ec;
        for (size_t i = 0; i < plan.steps.size(); ++i) {
            const fs::path dir = fs::path(plan.steps[i].target).parent_path();
            if (dir == journal.parent_path())
                continue;
            if (!fs::is_directory(dir, ec))
                throw Error("Der Ordner " + dir.string() + ", in den " + shown[i].filename().string()
                            + " führt, ist nicht vorhanden.");
            throw Error("Die Dateien einer Änderung müssen in einem Ordner liegen: "
                        + shown[i].filename().string() + " liegt in " + dir.string() + ", die übrigen in "
                        + journal.parent_path().string() + ".");
        }
        BeginJournal(plan, journal, shown.front());
    }
    try {
        work();
    } catch (...) {
        try {
            Settle(plan, false);
            Tidy(plan);
            if (journaled)
                EndJournal(journal, journalLife_);
        } catch (const Error&) {
            // The journal stays, and the next hold of the folder completes the undo. The
            // first error is the one to report.
        }
        throw;
    }
    // Done and durable. Its side files go while the journal still names them, so that a copy
    // stopped in between leaves them to the next hold, which finishes the change once more
    // (changing nothing) and removes them. A journal that cannot be removed or cleared only
    // makes the next hold do so.
    GiveOneTime();
    Tidy(plan);
    if (journaled) {
        try {
            EndJournal(journal, journalLife_);
        } catch (const Error&) {
        }
    }
}

void Folder::Replace(const std::vector<Content>& files) const
{
    Journal plan;
    plan.kind = JournalKind::Replace;
    std::vector<fs::path> shown; // the names the user knows, for the messages
    for (const Content& content : files) {
        shown.push_back(Resolve(content.name));
        const fs::path target = Real(content.name);
        const bool missing = MissingUnlessFile(target, "Datei kann nicht ersetzt werden", shown.back());
        JournalStep step;
        step.target = target.string();
        step.side = SideName(target, "neu").string();
        if (!missing)
            step.backup = SideName(target, "alt").string();
        step.existed = !missing;
        step.size = content.bytes.size();
        plan.steps.push_back(std::move(step));
    }
    // The fingerprints serve a journal, and an undo that must tell whether a file was swapped
    // in already; a pass over every byte is spent on them only when they are needed.
    const bool journaled = Journaled(plan);
    auto fingerprint = [&] {
        for (size_t i = 0; i < files.size(); ++i)
            plan.steps[i].added = FingerprintOf(files[i].bytes);
    };
    if (journaled) {
        fingerprint();
        // The file each change begins on, told by its edges: a large list is not read whole
        // for them, and its former content is kept under the backup name anyway.
        for (size_t i = 0; i < files.size(); ++i) {
            JournalStep& step = plan.steps[i];
            if (step.existed) {
                step.formerSize = SizeOf(fs::path(step.target)).value_or(0);
                step.former = FormerOf(*sys_, fs::path(step.target), step.formerSize, shown[i]);
            }
        }
    }
    Run(plan, shown, [&] {
        try {
            // Every new content on disk and every former one kept under a second name ...
            for (size_t i = 0; i < files.size(); ++i) {
                const JournalStep& step = plan.steps[i];
                const fs::path target = fs::path(step.target);
                WriteNewFile(*sys_, fs::path(step.side), shown[i], files[i].bytes);
                if (step.existed && sys_->link(target.c_str(), fs::path(step.backup).c_str()) != 0) {
                    // No hard links here: keep a copy instead.
                    WriteNewFile(*sys_, fs::path(step.backup), shown[i], ReadFileAt(*sys_, target));
                }
            }
            // ... before the first file is swapped in, where a journal may send a start after a
            // crash looking for them. Without one, a swap either reached the disk or did not.
            if (journaled)
                for (const fs::path& dir : Folders(plan))
                    SyncFolder(*sys_, dir);
            for (size_t i = 0; i < files.size(); ++i)
                Rename(*sys_, fs::path(plan.steps[i].side), fs::path(plan.steps[i].target), "Datei kann nicht ersetzt werden", shown[i]);
            for (const fs::path& dir : Folders(plan))
                SyncFolder(*sys_, dir);
        } catch (...) {
            if (!journaled)
                fingerprint();
            throw;
        }
    });
}

void Folder::WriteScratch(std::string_view name, std::string_view bytes) const
{
    // Replaced where it stands, never written through: a link or anything but a plain file in
    // its place may lead to a file of the user's, and the copy is ours alone.
    const fs::path target = Resolve(name);
    const fs::path& shown = target;
    struct stat info {};
    if (::lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        Fail("Datei kann nicht ersetzt werden", shown, EISDIR);
    const fs::path side = SideName(target, "neu");
    WriteNewFile(*sys_, side, shown, bytes, false);
    if (sys_->rename(side.c_str(), target.c_str()) != 0) {
        const int error = errno;
        sys_->unlink(side.c_str());
        Fail("Datei kann nicht ersetzt werden", shown, error);
    }
}

void Folder::Append(const std::vector<Content>& files) const
{
    Journal plan;
    plan.kind = JournalKind::Append;
    std::vector<fs::path> shown; // the names the user knows, for the messages
    for (const Content& content : files) {
        shown.push_back(Resolve(content.name));
        const fs::path target = Real(content.name);
        const bool missing = MissingUnlessFile(target, "Datei kann nicht geöffnet werden", shown.back());
        JournalStep step;
        step.target = target.string();
        step.existed = !missing;
        step.formerSize = missing ? 0 : SizeOf(target).value_or(0);
        step.size = content.bytes.size();
        step.added = FingerprintOf(content.bytes);
        step.former = FormerOf(*sys_, target, step.formerSize, shown.back());
        plan.steps.push_back(std::move(step));
    }
    Run(plan, shown, [&] {
        std::deque<Descriptor> open;
        bool created = false;
        for (size_t i = 0; i < files.size(); ++i) {
            const JournalStep& step = plan.steps[i];
            const int fd = sys_->open(fs::path(step.target).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                Fail("Datei kann nicht geöffnet werden", shown[i], errno);
            open.emplace_back(*sys_, fd);
            struct stat info {};
            if (::fstat(fd, &info) != 0)
                Fail("Datei kann nicht geöffnet werden", shown[i], errno);
            // Changed by someone else since it was measured: refused. Nothing of ours is in any
            // file yet, so the undo is to leave each file as it now is; cut back to the length
            // measured, this one would lose what the other program added.
            if (S_ISREG(info.st_mode) && std::uint64_t(info.st_size) != step.formerSize) {
                for (JournalStep& any : plan.steps)
                    if (any.existed)
                        any.formerSize = SizeOf(fs::path(any.target)).value_or(any.formerSize);
                Fail("Datei kann nicht geöffnet werden", shown[i], EBUSY);
            }
            created = created || !step.existed;
        }
        for (size_t i = 0; i < files.size(); ++i) {
            if (int error = WriteAll(*sys_, open[i].get(), files[i].bytes))
                Fail("Datei kann nicht geschrieben werden", shown[i], error);
        }
        for (size_t i = 0; i < files.size(); ++i) {
            if (int error = Sync(*sys_, open[i].get()))
                Fail("Datei kann nicht auf den Datenträger geschrieben werden", shown[i], error);
        }
        for (size_t i = 0; i < files.size(); ++i) {
            if (int error = open[i].Close())
                Fail("Datei kann nicht geschlossen werden", shown[i], error);
        }
        if (created)
            for (const fs::path& dir : Folders(plan))
                SyncFolder(*sys_, dir);
    });
}

void Folder::Remove(const std::vector<std::string>& names) const
{
    // Each file first moves to a hidden name, so that a failure can move them all back.
    Journal plan;
    plan.kind = JournalKind::Remove;
    std::vector<fs::path> shown; // the names the user knows, for the messages
    for (const std::string& name : names) {
        shown.push_back(Resolve(name));
        const fs::path target = Real(name);
        int error = 0;
        if (!IsRegularOrMissing(target, error) || error == ENOENT) {
            if (error == ENOENT)
                throw Error("Datei nicht gefunden: " + shown.back().filename().string());
            Fail("Datei kann nicht gelöscht werden", shown.back(), error);
        }
        JournalStep step;
        step.target = target.string();
        step.side = SideName(target, "weg").string();
        step.existed = true;
        step.formerSize = PlainSize(target).value_or(0);
        plan.steps.push_back(std::move(step));
    }
    if (Journaled(plan))
        for (size_t i = 0; i < plan.steps.size(); ++i)
            plan.steps[i].former = FormerOf(*sys_, fs::path(plan.steps[i].target), plan.steps[i].formerSize, shown[i]);
    Run(plan, shown, [&] {
        for (size_t i = 0; i < plan.steps.size(); ++i) {
            const JournalStep& step = plan.steps[i];
            if (sys_->rename(fs::path(step.target).c_str(), fs::path(step.side).c_str()) != 0) {
                if (errno == ENOENT)
                    throw Error("Datei nicht gefunden: " + shown[i].filename().string());
                Fail("Datei kann nicht gelöscht werden", shown[i], errno);
            }
        }
        for (const fs::path& dir : Folders(plan))
            SyncFolder(*sys_, dir);
    });
}

fs::path Folder::JournalIn(const fs::path& place) const
{
    return journal_.empty() ? fs::path() : place / JournalName();
}

} // namespace hopolo::files
