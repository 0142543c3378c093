#pragma once

// One of the two computers the sync test plays: its sync tool, and its copy of the program run
// as the helper program sync_machine (see sync_machine.cpp) under a machine id of its own.

#include "syncthing.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace hopolo::test::sync {

// What one run of the helper reported, and how it ended.
struct Session {
    std::vector<std::string> reports;
    bool cut = false;   // it killed itself in the middle of a change, as asked
    std::string trouble; // how it ended otherwise than by finishing or by a cut, for a message
};

class Computer {
public:
    // name: "A" or "B"; home: a folder of its own for its sync tool's home and its machine id.
    Computer(const std::string& name, const std::filesystem::path& home);

    const std::string& name() const { return name_; }
    Syncthing& syncthing() { return *syncthing_; }

    // The program started on the list in folder, doing actions; waits for it up to a minute.
    Session Run(const std::filesystem::path& folder, const std::vector<std::string>& actions) const;

private:
    std::string name_;
    std::filesystem::path machineIdFile_;
    std::unique_ptr<Syncthing> syncthing_;
};

} // namespace hopolo::test::sync
