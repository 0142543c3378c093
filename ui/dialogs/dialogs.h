#pragma once

// Which window each menu command of the main window opens.

#include "ui/manager/manager.h"

namespace hopolo {

// The factory the main window uses for kind.
Manager::DialogFactory DefaultDialogFactory(DialogKind kind);

} // namespace hopolo
