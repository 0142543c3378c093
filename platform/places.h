#pragma once

// The two folders of the system the program writes to or starts things in, besides the
// folder of its list: the user's home folder, which receives the exports, and the folder of
// the program's own executable.

#include <filesystem>

namespace hopolo {

struct Places {
    std::filesystem::path home;
    std::filesystem::path program;
};

// The folders of the running program and its user. Needs the running application.
Places SystemPlaces();

} // namespace hopolo
