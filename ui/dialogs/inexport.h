#pragma once

// The checks of the import sources: each source must open in the list's folder before
// anything is copied, and the user is told which one is missing.

#include <QString>

#include <optional>

class QWidget;

namespace hopolo {

class Manager;

namespace InExport {

// The outcome of the last check that set it: 1 passed, 0 failed; nothing before the first
// check. Kept for the life of the program.
std::optional<int> ImportOk();

// With setsFlag, ImportOk becomes 1 first. Then, when file cannot be opened for reading in
// the list's folder, the user is told message with the critical icon and ImportOk becomes 0.
// Without setsFlag a passing check leaves ImportOk as the check before it set it.
void CheckImportFile(Manager& manager, QWidget* owner, const char* file, const QString& message,
                     bool setsFlag);

} // namespace InExport
} // namespace hopolo
