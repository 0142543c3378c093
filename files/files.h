#pragma once

// The file layer: every byte the program reads from or writes to disk passes through here.
// Changes are all-or-nothing: a change that fails part-way leaves every file it touches
// exactly as it was, and a change that returns is on disk (synced, folder included).
// A folder with a journal keeps its changes of several files whole even when the process or
// the machine stops in their middle: the next hold of the folder (by any process) or Recover()
// finishes or undoes such a change.
// A file that is a symbolic link is changed where the link leads; the link stays. Where a
// change's files really are is found once, when its hold is taken: a link swapped meanwhile
// leads the next change elsewhere, not this one.

#include "files/error.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace hopolo::files {

// Reads go through files this much at a time: large enough that the calls cost next to
// nothing beside the copying, small enough to stay in the processor's cache.
inline constexpr size_t ReadBlockSize = 256 * 1024;

// The handful of system calls the layer makes. The real ones are the default; tests derive
// from this to make one chosen call fail the way a full or failing disk would.
class SysCalls {
public:
    virtual ~SysCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* buffer, size_t count);
    virtual ssize_t write(int fd, const void* buffer, size_t count);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int ftruncate(int fd, off_t length);
    virtual int rename(const char* from, const char* to);
    virtual int link(const char* from, const char* to);
    virtual int unlink(const char* path);
    virtual int flock(int fd, int operation);
    virtual int mkdir(const char* path, mode_t mode);
    virtual int rmdir(const char* path);
};

SysCalls& RealSysCalls();

struct Journal;
struct JournalStep;

// How a program holds a folder against the others that use it: exclusively while it changes
// anything there, shared while it reads what must be seen at one moment (several files).
enum class Access { Shared, Exclusive };

// How long a hold waits for another program to let go of its folder before it gives up with
// FolderBusy. The same for every folder of the process; tests shorten it.
inline constexpr std::chrono::milliseconds DefaultLockWait{5000};
std::chrono::milliseconds LockWait();
// Gives the former wait.
std::chrono::milliseconds SetLockWait(std::chrono::milliseconds wait);

// Told when a hold begins to wait for another process to let go of a folder, and when that
// wait is over (the folder held or the wait given up), so that the windows can show that the
// program is waiting. Called on the waiting thread; a wait that needs none is not told.
class WaitObserver {
public:
    virtual ~WaitObserver() = default;
    virtual void WaitBegins() = 0;
    virtual void WaitEnds() noexcept = 0;
};

// Every wait of the process is told to observer (null: to none). Gives the former observer.
WaitObserver* SetWaitObserver(WaitObserver* observer);

// Told when a journal that this program may not apply has been set aside under a name of its
// own, so that the windows can say so: one naming a file that is not one of its folder's own,
// one another machine wrote, one that finds its files neither as its change found them nor as
// it left them, or anything but a journal of ours where one belongs (a link, a pipe, a folder,
// a file too large). The files it names are left as they are. Called on the thread that found
// it, once for each journal set aside.
class JournalObserver {
public:
    virtual ~JournalObserver() = default;
    virtual void JournalSetAside(const std::filesystem::path& aside) noexcept = 0;
    // A change of several files that was cut short, one of whose files (edited) another program
    // changed before the change was settled: edited is left as that program left it, and the
    // change's other files are brought to the same side, finished when edited had been swapped
    // in already, else undone, so that the files still belong together as far as the change
    // can tell. Told because what the other program did to edited cannot be seen from here.
    virtual void ChangeSettledAroundEdit(const std::filesystem::path& edited, bool finished) noexcept
    {
        (void)edited, (void)finished;
    }
};

// Every journal set aside in the process is told to observer (null: to none). Gives the former.
JournalObserver* SetJournalObserver(JournalObserver* observer);

// While it lives, the holds this thread takes share one wait: together they wait no longer
// than LockWait(), so that an operation that holds several folders in turn (the export: the
// list, then the folder it writes into) gives up after one wait, not after one for each.
// Nested, the outermost one counts.
class OneWait {
public:
    OneWait();
    ~OneWait();
    OneWait(const OneWait&) = delete;
    OneWait& operator=(const OneWait&) = delete;

private:
    bool outermost_;
};

// What becomes of a folder's journal file once a change is over. Kept, it is cleared in place,
// unsynced, and the next change writes over it in place, synced: syncing a file's content costs
// the disk far less than a new file does, whose name must be synced with its folder as well.
// Every change of such a folder keeps a journal, one of a single file included. A folder where
// the user keeps files of their own (the export's) is left with no lasting file of ours.
enum class JournalLife { RemovedAfterEachChange, KeptBetweenChanges };

// How a folder's journal file is named. One for the folder: every copy of the program, on
// whichever machine, writes the one file. One for each machine: the name has this machine's
// MachineKey added ("<journal>.<key>"; the bare name on a machine without an id), so that
// machines sharing the folder through a sync tool never write one another's journal. A journal
// under another machine's name, or under the bare name the version before wrote on every
// machine, is that machine's: never applied, renamed, moved or deleted here.
enum class JournalNaming { OnePerFolder, OnePerMachine };

// A file's new content, addressed by its bare name inside a Folder. The bytes are the
// caller's: they must outlive the change they are given to (a list's bytes are not copied).
struct Content {
    std::string name;
    std::string_view bytes;
};

// One folder whose files are addressed by bare name. Names compare without regard to
// letter case, as on the disks the lists come from: "DAT1.KIV" serves for "dat1.kiv".
class Folder {
public:
    // journal: the bare name of the journal file for changes of several files; empty for none.
    // anchor: the bare name of the file that tells where the holds and the journal live (see
    // Place); empty for the folder itself.
    // own: the bare names of the files the folder's journaled changes are made to. A journal is
    // applied only when every file it names is one of these (in this folder, or where one of
    // them leads) or a side file of one; anything else it names is a file of someone else. With
    // an anchor, the others of them belong with it (a list's second file): a hold finds where
    // they really are together with it.
    // naming: how the journal file is named (see JournalNaming).
    explicit Folder(std::filesystem::path dir, SysCalls& sys = RealSysCalls(), std::string journal = {},
                    JournalLife life = JournalLife::RemovedAfterEachChange, std::string anchor = {},
                    std::vector<std::string> own = {}, JournalNaming naming = JournalNaming::OnePerFolder);

    const std::filesystem::path& dir() const { return dir_; }

    // The folder that carries the holds and the journal: where the anchor file really lives,
    // once symbolic links are followed (every link of a chain, and the links among the folders
    // on the way), so that every folder whose anchor leads to one file is kept apart from the
    // others by one lock and shares one journal; the folder itself when the anchor is no link,
    // or leads into a folder that does not exist. Under a hold of this thread: the one the
    // outermost hold found, whatever the links say now.
    std::filesystem::path Place() const;

    // Holds the folder against every other process, from construction to destruction. The lock
    // is the kernel's advisory lock (flock) on the folder Place() gives: it needs no file of
    // ours, works where the folder may only be read, and goes with the process, however that
    // ends, so no copy that was killed keeps it. It holds on this machine only: processes on
    // other machines that share the folder over a network are not kept out. Another process
    // holding it exclusively, or holding it at all when this hold is exclusive, is waited for up
    // to LockWait() (or what is left of a OneWait's); then FolderBusy, naming subject (what the
    // user knows is being changed: "die Liste") and saying undone (what the action did not do),
    // and nothing is held.
    // Once held, a change that a process stopping in its middle left behind (its journal not
    // cleared) is finished or undone first, as Recover does; a shared hold takes the folder
    // exclusively for that while, so the reads under it see the files of one moment.
    // Where the folder's files really are (the anchor's and those beside it at once, any other
    // at its first use) is found by the outermost hold of this thread and kept until it ends:
    // every call made under it, nested holds included, works on those files.
    // Holds nest within a thread: an operation that holds the folder may call others that take
    // it again (a shared hold inside an exclusive one too, but not the other way round). Threads
    // hold apart, as processes do. A file system that keeps no such locks, and a folder that may
    // be entered but not read, are used unlocked, as before. Throws Error when the folder cannot
    // be opened or locked, or a change left behind cannot be brought to an end.
    class Hold {
    public:
        Hold(const Folder& folder, Access access, std::string_view subject,
             std::string_view undone = NothingChanged);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        dev_t device_ = 0;
        ino_t inode_ = 0;
        std::string found_; // the key of the places it keeps (see Folder::Found)
    };

    // The file a bare name stands for: the exact name when that exists, else the one entry
    // whose name differs from it only in letter case (the first in byte order, should there
    // be several), else the exact name (for a file yet to be made).
    std::filesystem::path Resolve(std::string_view name) const;

    // Where the file a bare name stands for really is, links followed: under a hold of this
    // thread, as that hold found it (see Hold), so that what is learnt of it (its stamp, say)
    // is of the file the hold's reads and changes reach.
    std::filesystem::path Located(std::string_view name) const { return Real(name); }

    // True when the file opens for reading (it is closed again at once). A folder does not count.
    bool CanRead(std::string_view name) const;

    // True when something stands under the name (a file, a folder, or a link to one).
    bool Exists(std::string_view name) const;

    // The whole content. Throws Error when the file is missing, a folder or unreadable.
    std::string Read(std::string_view name) const;

    // Opens the file and hands use its size (0 when it tells none) and a function that reads its
    // next bytes: read(into, room) fills up to room bytes and gives how many, 0 at the end.
    // The file is closed when use returns. Throws as Read does.
    using Reader = std::function<size_t(char* into, size_t room)>;
    void ReadThrough(std::string_view name, const std::function<void(size_t size, const Reader& read)>& use) const;

    // Hands block the file's bytes in order, up to ReadBlockSize at a time, until it gives
    // false or the file ends; a view is valid only during its call. Throws as Read does.
    void ReadBlocks(std::string_view name, const std::function<bool(std::string_view)>& block) const;

    // The last count bytes of a file; empty for a missing file or one that is not a plain file
    // (a device has no end to read up to). Throws Error when the file cannot be read.
    std::string ReadTail(std::string_view name, size_t count) const;

    // Gives each named file its new content, all or nothing: every new content is written
    // beside its file and synced first; only then are the files swapped in, and should a swap
    // fail, those already swapped are put back. Throws Error on failure.
    void Replace(const std::vector<Content>& files) const;

    // Writes a scratch copy that nothing reads back and that need not survive a crash: it is
    // written beside the file and renamed over it, every write and the close checked, so it is
    // whole when this returns and a failure leaves the file as it was; but it is never synced.
    // Throws Error on failure.
    void WriteScratch(std::string_view name, std::string_view bytes) const;

    // Adds bytes to the end of each file (a missing file is created), all or nothing: on
    // failure every file is cut back to its former length. Throws Error on failure.
    void Append(const std::vector<Content>& files) const;

    // Deletes the named files, all or nothing. Each must exist. A symbolic link stays: the
    // file it leads to is deleted, so that a list reached through links is the one reset, and
    // the links lead to where it is made anew. Throws Error on failure.
    void Remove(const std::vector<std::string>& names) const;

    // Writes a small file of ours over in place, made when missing: never through a link, and
    // never synced, so that a change it goes with costs no sync more. What it holds is a hint a
    // later look may find cut short (the machine stopping meanwhile) or missing. Gives false when
    // it could not be written; the file may then be cut short.
    bool WriteHint(std::string_view name, std::string_view bytes) const noexcept;

    // What such a file holds: read never through a link, a plain file only, of at most limit
    // bytes. Empty when it is missing, larger or cannot be read.
    std::optional<std::string> ReadHint(std::string_view name, size_t limit) const;

    // Makes the folder name inside this one when nothing stands there yet, the name durable
    // (this folder synced). A folder, or a link to one, already there is used as it is.
    // Throws Error when something else stands there or the folder cannot be made.
    void MakeFolder(std::string_view name) const;

    // Makes the folder name inside this one, holding files and nothing else, whole or not at
    // all: it is filled under a hidden side name, every file and the folder synced, and only
    // then given its name, this folder synced. A failure leaves nothing behind; a process
    // stopping in the middle may leave the hidden folder, which RemoveUnfinishedFolders takes
    // away. Throws Error when name is taken or anything fails.
    void AddFolder(std::string_view name, const std::vector<Content>& files) const;

    // Removes the folder name inside this one when it HoldsOnly files; follows no link.
    // It is first set aside under a hidden name, so that it is whole until it is gone. Gives
    // whether it is gone. Anything else, or a failure, leaves it (a file of it perhaps
    // removed) and gives false: what stays is only clutter.
    bool RemoveFolder(std::string_view name, const std::vector<std::string>& files) const;

    // True when name inside this folder is a folder itself (no link to one) that holds nothing
    // but plain files named in files (no links, no folders).
    bool HoldsOnly(std::string_view name, const std::vector<std::string>& files) const;

    // Removes what an AddFolder or a RemoveFolder cut short left inside this folder (as
    // RemoveFolder does, with the same files), and gives nothing: what stays is only clutter.
    void RemoveUnfinishedFolders(const std::vector<std::string>& files) const;

    // The folder name inside this one, reached with this folder's system calls (without a journal).
    Folder Inside(std::string_view name) const { return Folder(dir_ / std::string(name), *sys_); }

    // Brings a change that was cut short to an end: finished when everything it needs is on
    // disk, else undone; a journal kept beside the anchor link itself, where it was kept before
    // it moved to Place(), included, and with a journal for each machine, one of this machine's
    // under the bare name the version before wrote. Then removes every side file of ours left
    // beside the named files (and beside the files the named links lead to) and beside the
    // journal, and the copies a sync tool made of journal files when two machines' versions of
    // one met (one of this machine's that holds a change not over is settled first). Does
    // nothing (and writes nothing) when there is nothing to do. Throws Error when the change
    // cannot be brought to an end; its journal then stays for the next attempt.
    void Recover(const std::vector<std::string>& names) const;

    // The name of the journal file this machine writes (see JournalNaming); empty for none.
    std::string JournalName() const;

    // True when a change that another machine began on the files of this folder is not over:
    // a whole journal stands under another machine's journal name, or under the bare name with
    // another machine's id in it, where the holds find the folder's files. That machine settles
    // it and a sync tool brings the result; until then the files may be half changed. Reads
    // the folder's names, and only such journals. Never throws but for lack of memory.
    bool OtherMachineChanging() const;

private:
    // Where the files of this folder really are, as a hold found them.
    struct Found {
        std::filesystem::path place;
        // Each name as asked for, and the file it stands for.
        std::vector<std::pair<std::string, std::filesystem::path>> files;
    };
    // What tells this folder's places apart from another Folder's kept by the same thread.
    std::string FoundKey() const;
    // The places the holds of this thread found for this folder; null when it holds none.
    Found* Kept() const;
    // Finds the places anew: the anchor's folder and where each name of the anchor and beside
    // really lies.
    Found FindPlaces() const;
    Found FindPlacesOnce() const;
    // True when every file found lies in the place found.
    static bool Together(const Found& found);
    // Where the file a bare name stands for really is: a link followed to its end, and the
    // folder it ends in as the system names it once every link on the way is followed. Under a
    // hold, as that hold found it.
    std::filesystem::path Real(std::string_view name) const;
    // Lets go of the places kept under key, once the last hold that shares them ends.
    static void LetGo(const std::string& key);
    struct KeptFound {
        std::string key;
        Found found;
        int holds;
    };
    static thread_local std::deque<KeptFound> kept_;

    // Runs the work of the change that plan describes: journaled when the folder keeps a
    // journal and the change spans several files; undone when the work fails. A journaled
    // change whose files do not all lie where its journal does is refused. shown: the files of
    // the steps as the user knows them, for the messages.
    void Run(const Journal& plan, const std::vector<std::filesystem::path>& shown,
             const std::function<void()>& work) const;
    // True when the change keeps a journal: the folder has one, and the change spans several
    // files or the folder keeps its journal between changes.
    bool Journaled(const Journal& plan) const;
    // The journal file in place; empty when the folder keeps none.
    std::filesystem::path JournalIn(const std::filesystem::path& place) const;
    // True when the journal file holds more than a cleared journal: a change that is not over
    // (or a journal cut short while written). Reads its first bytes only.
    bool JournalLeftOver(const std::filesystem::path& journal) const;
    // Finishes or undoes the change the journal was left by, removes or clears the journal
    // (as life says) and what the change left beside its files. A journal this folder may not
    // apply is set aside instead, every other file left as it is.
    void SettleJournal(const std::filesystem::path& journal, JournalLife life) const;
    // The plan as a journal in dir keeps it: bare names. Throws Error (naming shownAs) for a file
    // that is neither in dir nor reached through one of the folder's own files.
    Journal StoredIn(const std::filesystem::path& dir, Journal plan, const std::filesystem::path& shownAs) const;
    // The plan a journal in dir describes, its names full paths again; empty when it names
    // anything but the folder's own files and their side files.
    std::optional<Journal> ReadIn(const std::filesystem::path& dir, Journal journal) const;
    // True when every file of the plan is as its change found it or as it leaves it, and the
    // journal was written on this machine (as far as either tells).
    bool Recognised(const Journal& plan) const;
    // True when the journal was written on this machine, as far as it tells.
    static bool WrittenHere(const Journal& plan);
    // True when no side file of the plan is anything but a plain file.
    static bool SideFilesPlain(const Journal& plan);
    // True when the step finds its file as its change found it, as it leaves it, or on the way.
    bool StepKnown(const Journal& plan, const JournalStep& step) const;
    // A plan of this machine's that Recognised refuses for one file alone, changed from outside
    // after its change of several files was cut short: settles the others to that file's side
    // (see JournalObserver::ChangeSettledAroundEdit) and gives true; false (nothing done) when
    // the plan is not such a one, or which side that file is on cannot be told.
    bool SettleAroundEdit(const Journal& plan) const;
    // The own file leading to path (or being it) in a folder other than dir; empty for none.
    std::string OwnFileLeadingTo(const std::filesystem::path& path, const std::filesystem::path& dir) const;
    void BeginJournal(const Journal& plan, const std::filesystem::path& journal,
                      const std::filesystem::path& shownAs) const;
    // Writes a kept journal file over in place with bytes, or clears it when bytes is empty;
    // syncs it when durable.
    void OverwriteJournal(const std::filesystem::path& journal, std::string_view bytes,
                          const std::filesystem::path& shownAs, bool durable) const;
    // Removes or clears (as life says) the journal of a change that is over. Throws Error on failure.
    void EndJournal(const std::filesystem::path& journal, JournalLife life) const;
    // True when everything the change needs to be finished is on disk.
    bool Complete(const Journal& plan) const;
    // Finishes or undoes the change, from whatever point it had reached, and makes that durable.
    void Settle(const Journal& plan, bool finish) const;
    // Gives the folder's own files (a list's two) one modification time, now, once a change of
    // them is done: a sync tool that keeps the newer of two versions of each file then keeps
    // both from one change. Only a hint: one that cannot be set is left as it is.
    void GiveOneTime() const noexcept;
    // Removes the side files of a settled change; one that stays is only clutter.
    void Tidy(const Journal& plan) const;
    // Removes the side files beside the plan's files and beside the journal, and the journal
    // (as life says), once the plan's change is settled.
    void EndSettled(const Journal& plan, const std::filesystem::path& journal, JournalLife life) const;
    // True for a name this folder's journals have on some machine: the bare name, or the bare
    // name with a MachineKey added.
    bool IsJournalName(std::string_view name) const;
    // The name of a journal file a sync tool's conflict copy has, when name is one; else empty.
    std::string ConflictCopyOf(std::string_view name) const;
    // Settles, in place, a journal of this machine's left under the bare name by the version
    // before, and what a sync tool made of journal files in conflict copies.
    void SettleFormerAndCopiedJournals(const std::filesystem::path& place) const;
    std::vector<std::filesystem::path> Folders(const Journal& plan) const;
    // The names of the files in the folder name inside this one when it HoldsOnly files.
    std::optional<std::vector<std::filesystem::path>> FilesIn(std::string_view name,
                                                             const std::vector<std::string>& files) const;

    std::filesystem::path dir_;
    SysCalls* sys_;
    std::string journal_;
    JournalLife journalLife_;
    JournalNaming journalNaming_;
    std::string anchor_;
    std::vector<std::string> own_;
    std::vector<std::string> beside_; // own_ but the anchor, when there is one
};

} // namespace hopolo::files
