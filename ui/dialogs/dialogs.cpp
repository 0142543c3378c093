#include "ui/dialogs/dialogs.h"

namespace hopolo {

Manager::DialogFactory DefaultDialogFactory(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Info:
    case DialogKind::Add:
    case DialogKind::Delete:
    case DialogKind::Rename:
    case DialogKind::Export:
    case DialogKind::Import:
        break;
    }
    return {};
}

} // namespace hopolo
