#pragma once

// The checks of the import sources: each source must open in one of the folders the import
// looks in before anything is copied, and the user is told which one is missing and where it
// was looked for.

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

class QWidget;

namespace hopolo {

class Manager;

namespace InExport {

// The outcome of the last check that set it: 1 passed, 0 failed; nothing before the first
// check. Kept for the life of the program.
std::optional<int> ImportOk();

// With setsFlag, ImportOk becomes 1 first. Then, when file cannot be opened for reading in
// any of folders (with beside, in any that holds beside too), the user is told message, and on
// a line of its own every folder looked in, with the critical icon, and ImportOk becomes 0.
// Without setsFlag a passing check leaves ImportOk as the check before it set it. Gives the
// folder to import from: of those that hold it (and beside), the one where it was written last
// (FindImportSource).
std::optional<std::filesystem::path> CheckImportFile(Manager& manager, QWidget* owner, const char* file,
                                                     const QString& message, bool setsFlag,
                                                     const std::vector<std::filesystem::path>& folders,
                                                     const char* beside = "");

} // namespace InExport
} // namespace hopolo
