// Holding a folder: holds nest within a thread without waiting for themselves, the folder stays
// held until the outermost hold ends, other threads (like other processes) are kept out, and a
// file system without such locks is used unlocked.

#include "files/files.h"

#include "files/error.h"
#include "held_elsewhere.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <sys/file.h>
#include <thread>

namespace hopolo {
namespace {

using namespace std::chrono_literals;
using files::Access;
using files::Folder;
using test::LockWaitFor;
using test::TempFolder;

// True when another thread, which holds apart from this one as another process would, finds
// the folder held: it gives up at once.
bool HeldForOthers(const Folder& folder, Access access)
{
    return std::async(std::launch::async, [&] {
               try {
                   const Folder::Hold other(folder, access, "die Liste");
                   return false;
               } catch (const FolderBusy&) {
                   return true;
               }
           }).get();
}

TEST(FolderHold, NestsWithoutWaitingForItselfAndLastsUntilTheOutermostEnds)
{
    TempFolder dir;
    std::filesystem::create_directory_symlink(dir.path(), dir / "same");
    const Folder folder(dir.path());
    const Folder sameByAnotherPath(dir / "same");
    const LockWaitFor noWait(0ms);

    EXPECT_FALSE(HeldForOthers(folder, Access::Exclusive));
    {
        const Folder::Hold outer(folder, Access::Exclusive, "die Liste");
        {
            const Folder::Hold again(sameByAnotherPath, Access::Exclusive, "die Liste");
            const Folder::Hold reading(folder, Access::Shared, "die Liste");
        }
        EXPECT_TRUE(HeldForOthers(folder, Access::Shared)) << "a nested hold let go of the folder";
    }
    EXPECT_FALSE(HeldForOthers(folder, Access::Exclusive));

    {
        const Folder::Hold reading(folder, Access::Shared, "die Liste");
        EXPECT_FALSE(HeldForOthers(folder, Access::Shared));
        EXPECT_TRUE(HeldForOthers(folder, Access::Exclusive));
        // Letting go in between would let another change in under the reader's feet.
        EXPECT_THROW(Folder::Hold(folder, Access::Exclusive, "die Liste"), std::logic_error);
    }
}

// Counts what a window is told of the waits.
class CountingWaits : public files::WaitObserver {
public:
    CountingWaits() : former_(files::SetWaitObserver(this)) {}
    ~CountingWaits() override { files::SetWaitObserver(former_); }
    CountingWaits(const CountingWaits&) = delete;
    CountingWaits& operator=(const CountingWaits&) = delete;

    void WaitBegins() override { ++begun; }
    void WaitEnds() noexcept override { ++ended; }

    int begun = 0;
    int ended = 0;

private:
    files::WaitObserver* former_;
};

// A hold that must wait tells of it once as the wait begins and once as it ends, whether it
// then holds the folder or gives up; a hold that need not wait tells nothing.
TEST(FolderHold, TellsOfEachWaitAndOfItsEnd)
{
    TempFolder dir;
    const Folder folder(dir.path());
    CountingWaits waits;
    {
        const Folder::Hold free(folder, Access::Exclusive, "die Liste");
    }
    EXPECT_EQ(waits.begun, 0);

    test::HeldElsewhere other(dir.path(), true);
    {
        const LockWaitFor wait(50ms);
        EXPECT_THROW(Folder::Hold(folder, Access::Shared, "die Liste"), FolderBusy);
        EXPECT_EQ(waits.begun, 1);
        EXPECT_EQ(waits.ended, 1);
    }
    const LockWaitFor wait(10s);
    std::thread release([&] {
        std::this_thread::sleep_for(100ms);
        other.Release();
    });
    {
        const Folder::Hold held(folder, Access::Exclusive, "die Liste");
        EXPECT_EQ(waits.begun, 2);
        EXPECT_EQ(waits.ended, 2) << "still told of waiting while the folder is held";
    }
    release.join();
}

// Calls whose lock answers error.
class LockFails : public files::SysCalls {
public:
    explicit LockFails(int error) : error_(error) {}
    int flock(int, int) override
    {
        errno = error_;
        return -1;
    }

private:
    int error_;
};

// What the file systems that keep no locks of this kind answer.
class NoLocks : public testing::TestWithParam<int> {};

TEST_P(NoLocks, GoOnUnlocked)
{
    TempFolder dir;
    LockFails sys(GetParam());
    const Folder folder(dir.path(), sys);
    const Folder::Hold hold(folder, Access::Exclusive, "die Liste");
    folder.Replace({{"dat1.kiv", "a\r\n"}});
    EXPECT_EQ(dir.Read("dat1.kiv"), "a\r\n");
}

INSTANTIATE_TEST_SUITE_P(FolderHold, NoLocks, testing::Values(EOPNOTSUPP, ENOSYS, ENOLCK, EINVAL));

TEST(FolderHold, AnyOtherLockErrorFailsNamingIt)
{
    TempFolder dir;
    LockFails sys(EIO);
    const Folder folder(dir.path(), sys);
    try {
        const Folder::Hold hold(folder, Access::Exclusive, "die Liste");
        ADD_FAILURE() << "held";
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), "Ordner kann nicht gesperrt werden: " + dir.path().filename().string()
                                    + " (Ein-/Ausgabefehler des Datenträgers)");
    }
}

} // namespace
} // namespace hopolo
