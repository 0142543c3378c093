#pragma once

// Which window each menu command of the main window opens. The dialogs build on the main
// window; the program hands it these factories, so that it needs to know none of them.

#include "ui/manager/manager.h"

namespace hopolo {

// The factory the main window uses for kind.
Manager::DialogFactory DefaultDialogFactory(DialogKind kind);

// The factories for every kind, as the main window takes them.
Manager::DialogFactories DefaultDialogFactories();

} // namespace hopolo
