#include "ui/dialogs/inexport.h"

#include "store/list_exchange.h"
#include "ui/manager/manager.h"

namespace hopolo::InExport {

namespace {

std::optional<int> importOk;

} // namespace

std::optional<int> ImportOk()
{
    return importOk;
}

void CheckImportFile(Manager& manager, QWidget* owner, const char* file, const QString& message,
                     bool setsFlag)
{
    if (setsFlag)
        importOk = 1;
    if (CanReadImportSource(manager.Store(), file))
        return;
    manager.services().messages.Show(owner, message, MessageButtons::Ok, MessageIcon::Critical);
    importOk = 0;
}

} // namespace hopolo::InExport
