// The kill test's victim: runs changes first, first + 1, ... of the loop that seed starts on the
// list in folder, with the real store, and writes "k\n" to standard output just before change
// k begins. It runs until it is killed (or a change fails, which it reports and exits on).
//
//     change_loop FOLDER SEED FIRST

#include "list_model.h"

#include "store/list_store.h"

#include <cstdio>
#include <exception>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: change_loop FOLDER SEED FIRST\n");
        return 2;
    }
    try {
        const std::string folder = argv[1];
        const std::uint64_t seed = std::stoull(argv[2]);
        hopolo::ListStore store(folder);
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
