/*
 * Holds the flag that records the outcome of the import checks, and the check that finds a source
 * file among folders or else tells the user where it was looked for.
 */
#include "ui/dialogs/inexport.h"

#include "store/list_exchange.h"
#include "ui/manager/manager.h"

#include <QFile>
#include <QStringList>

namespace hopolo::InExport {

namespace {

// Empty until the first check sets it or fails.
std::optional<int> importOk;

} // namespace

std::optional<int> ImportOk()
{
    return importOk;
}

std::optional<std::filesystem::path> CheckImportFile(Manager& manager, QWidget* owner, const char* file,
                                                     const QString& message, bool setsFlag,
                                                     const std::vector<std::filesystem::path>& folders,
                                                     const char* beside)
{
    // Set before the search, so a check that passes leaves the flag at 1.
    if (setsFlag)
        importOk = 1;
    if (std::optional<std::filesystem::path> found = FindImportSource(folders, file, beside))
        return found;
    QStringList names;
    for (const std::filesystem::path& folder : folders)
        names << QFile::decodeName(folder.c_str());
    manager.services().messages.Show(
        owner, message + QStringLiteral("\nGesucht in: ") + names.join(QStringLiteral(" und ")),
        MessageButtons::Ok, MessageIcon::Critical);
    // A failure sets 0 whether or not setsFlag was given.
    importOk = 0;
    return std::nullopt;
}

} // namespace hopolo::InExport
