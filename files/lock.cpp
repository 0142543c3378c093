// Holding a folder against other processes: one change at a time, and reads that see the
// files of one moment.

#include "files/error.h"
#include "files/file_calls.h"
#include "files/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace hopolo::files {

namespace fs = std::filesystem;
using namespace detail;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<std::int64_t> lockWaitMs{DefaultLockWait.count()};
std::atomic<WaitObserver*> waitObserver{nullptr};

// What is left of the one wait the holds of this thread share, while a OneWait lives.
thread_local std::optional<Clock::duration> sharedWaitLeft;

// One hold's wait as the observer sees it: begun at the first try that finds the folder held,
// over however the hold ends.
class ToldWait {
public:
    ToldWait() = default;
    ToldWait(const ToldWait&) = delete;
    ToldWait& operator=(const ToldWait&) = delete;
    ~ToldWait()
    {
        if (told_)
            told_->WaitEnds();
    }

    void Begin()
    {
        if (begun_)
            return;
        begun_ = true;
        WaitObserver* observer = waitObserver.load();
        if (!observer)
            return;
        observer->WaitBegins();
        told_ = observer;
    }

private:
    bool begun_ = false;
    WaitObserver* told_ = nullptr;
};

// A folder this thread holds: the descriptor that carries the lock, and how many holds share it.
struct Held {
    dev_t device;
    ino_t inode;
    int fd;
    Access access;
    int count;
    SysCalls* sys;
};

// The kernel's lock belongs to an open descriptor: a second one of the same folder would wait
// for the first. A nested hold therefore shares the one this thread has already.
thread_local std::vector<Held> held;

// The file system keeps no locks of this kind: some answer that they cannot keep one (a
// network file system whose lock service is not running, say) or that the request is invalid.
bool LocksUnsupported(int error)
{
    return error == ENOSYS || error == EOPNOTSUPP || error == ENOLCK || error == EINVAL;
}

// Between two tries while another process holds the folder: short at first, as most changes
// are over in a few milliseconds, and never so long that a waiting copy idles long after the
// folder is free.
constexpr auto FirstPause = std::chrono::microseconds(200);
constexpr auto LongestPause = std::chrono::milliseconds(2);

} // namespace

std::chrono::milliseconds LockWait()
{
    return std::chrono::milliseconds(lockWaitMs.load());
}

std::chrono::milliseconds SetLockWait(std::chrono::milliseconds wait)
{
    return std::chrono::milliseconds(lockWaitMs.exchange(wait.count()));
}

namespace {

// Takes the kernel's lock on the open folder fd, as operation asks, waiting until deadline while
// another process holds it; told tells the observer of the wait. Returns without a lock where
// the file system keeps none.
void Lock(SysCalls& sys, int fd, int operation, Clock::time_point deadline, const fs::path& dir,
          std::string_view subject, std::string_view undone, ToldWait& told)
{
    // Tried without blocking, so that the wait has a bound; an uncontended hold is this one call.
    operation |= LOCK_NB;
    Clock::duration pause = FirstPause;
    while (sys.flock(fd, operation) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (LocksUnsupported(error))
            break;
        if (error != EWOULDBLOCK)
            Fail("Ordner kann nicht gesperrt werden", dir, error);
        told.Begin();
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            throw FolderBusy("Ein anderes Programm ändert gerade " + std::string(subject) + " (" + dir.string() + ").",
                             std::string(undone));
        std::this_thread::sleep_for(std::min(pause, deadline - now));
        pause = std::min<Clock::duration>(pause * 2, LongestPause);
    }
}

} // namespace

WaitObserver* SetWaitObserver(WaitObserver* observer)
{
    return waitObserver.exchange(observer);
}

OneWait::OneWait() : outermost_(!sharedWaitLeft)
{
    if (outermost_)
        sharedWaitLeft = Clock::duration(LockWait());
}

OneWait::~OneWait()
{
    if (outermost_)
        sharedWaitLeft.reset();
}

Folder::Hold::Hold(const Folder& folder, Access access, std::string_view subject, std::string_view undone)
{
    // Where the folder's files are is found by the outermost hold alone, and kept for the
    // holds nested in it: every call of one change works on the same files.
    found_ = folder.FoundKey();
    if (folder.Kept())
        ++std::find_if(kept_.rbegin(), kept_.rend(), [&](const KeptFound& k) { return k.key == found_; })->holds;
    else
        kept_.push_back({found_, folder.FindPlaces(), 1});
    struct LetGoUnlessHeld {
        const std::string& key;
        bool held = false;
        ~LetGoUnlessHeld()
        {
            if (!held)
                LetGo(key);
        }
    } letGo{found_};

    // Every folder whose list files lead to one pair holds that pair's folder.
    const fs::path dir = folder.Place();
    struct stat info {};
    if (::stat(dir.c_str(), &info) == 0) {
        for (Held& hold : held) {
            if (hold.device != info.st_dev || hold.inode != info.st_ino)
                continue;
            // Letting go of a shared lock to take it exclusively would let another process in
            // between, while the caller trusts what it read under the shared one.
            if (access == Access::Exclusive && hold.access == Access::Shared)
                throw std::logic_error("a folder held shared cannot be held exclusively inside that hold");
            ++hold.count;
            device_ = hold.device;
            inode_ = hold.inode;
            letGo.held = true;
            return;
        }
    }

    SysCalls& sys = *folder.sys_;
    const int fd = sys.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    // A folder that may be entered but not read cannot be opened to carry the lock: it is used
    // unlocked, as before there were locks, for reading what is there.
    if (fd < 0 && errno != EACCES)
        Fail("Ordner kann nicht geöffnet werden", dir, errno);
    Descriptor folderFile(sys, fd);
    if (fd >= 0 && ::fstat(fd, &info) != 0)
        Fail("Ordner kann nicht gesperrt werden", dir, errno);

    // Room first: once the lock is taken, nothing may fail before the hold is noted.
    held.reserve(held.size() + 1);
    const Clock::time_point begin = Clock::now();
    const Clock::time_point deadline = begin + sharedWaitLeft.value_or(LockWait());
    // What this hold waited counts against the wait the holds of a OneWait share.
    struct Spent {
        Clock::time_point begin;
        ~Spent()
        {
            if (sharedWaitLeft)
                sharedWaitLeft = std::max(Clock::duration::zero(), *sharedWaitLeft - (Clock::now() - begin));
        }
    } spent{begin};
    ToldWait told;
    // A change that a process stopping in its middle left behind is settled before anything is
    // read or changed under this hold: a change begun over it would write over its journal,
    // and reads would see its files half changed. That needs the folder exclusively, a while.
    const fs::path journal = folder.JournalIn(dir);
    for (Access take = access;;) {
        if (fd >= 0)
            Lock(sys, fd, take == Access::Exclusive ? LOCK_EX : LOCK_SH, deadline, dir, subject, undone, told);
        if (!folder.JournalLeftOver(journal))
            break;
        if (take == Access::Shared) {
            // Changed over in place, the lock may be let go of and taken by another process in
            // between; so the journal is looked at again once it is held exclusively.
            take = Access::Exclusive;
            continue;
        }
        folder.SettleJournal(journal, folder.journalLife_);
        if (access == Access::Exclusive)
            break;
        take = Access::Shared;
    }
    held.push_back({info.st_dev, info.st_ino, folderFile.Release(), access, 1, &sys});
    device_ = info.st_dev;
    inode_ = info.st_ino;
    letGo.held = true;
}

Folder::Hold::~Hold()
{
    LetGo(found_);
    for (auto hold = held.rbegin(); hold != held.rend(); ++hold) {
        if (hold->device != device_ || hold->inode != inode_)
            continue;
        if (--hold->count == 0) {
            // The lock goes with the descriptor. A folder opened for reading has nothing to
            // write back, and the descriptor is gone whatever close answers, so there is no
            // failure here that could cost anything.
            if (hold->fd >= 0)
                hold->sys->close(hold->fd);
            held.erase(std::next(hold).base());
        }
        return;
    }
}

} // namespace hopolo::files
