// The kill test's victim: runs changes first, first + 1, ... of the loop that seed starts on the
// list in folder, with the real store, and writes "k\n" to standard output just before change
// k begins. It runs until it is killed (or a change fails, which it reports and exits on).
//
//     change_loop FOLDER SEED FIRST

#include "list_model.h"
#include "step_before_each_call.h"

#include "store/list_store.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

// The real calls, each after a short pause. On a disk whose syncs cost nothing (a tmpfs, a
// fast SSD) a change is over in microseconds, and a kill at a random instant would nearly
// always fall between two changes; paused, every change lasts a few milliseconds on any disk,
// and most kills cut one short. A kill still lands between two calls, as it may in real life.
class PausingSysCalls : public hopolo::test::StepBeforeEachCall {
    void Before(std::string_view call) override
    {
        if (call != "read" && call != "flock")
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: change_loop FOLDER SEED FIRST\n");
        return 2;
    }
    try {
        const std::string folder = argv[1];
        const std::uint64_t seed = std::stoull(argv[2]);
        PausingSysCalls sys;
        hopolo::ListStore store(folder, sys);
        hopolo::test::ListModel now = hopolo::test::ReadModel(folder);
        // Bounded, should the test that kills it go away.
        for (std::uint64_t k = std::stoull(argv[3]), last = k + 100000; k < last; ++k) {
            const hopolo::test::ListChange change = hopolo::test::MakeChange(seed, k, now);
            const std::string line = std::to_string(k) + "\n";
            if (::write(STDOUT_FILENO, line.data(), line.size()) != ssize_t(line.size()))
                return 1;
            change.ApplyTo(store);
            change.ApplyTo(now);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "change_loop: %s\n", error.what());
        return 1;
    }
    return 0;
}
