/*
 * Maps each kind of dialog to a factory that builds its window for the main window. The table of
 * factories holds one slot per kind, indexed by the kind's numeric value.
 */
#include "ui/dialogs/dialogs.h"

#include "ui/dialogs/add.h"
#include "ui/dialogs/bearbeiten.h"
#include "ui/dialogs/del.h"
#include "ui/dialogs/export.h"
#include "ui/dialogs/imoprt.h"
#include "ui/dialogs/info.h"

namespace hopolo {

namespace {

template <typename Window>
Manager::DialogFactory Make()
{
    // Captures nothing: each call builds a new window of that type for the given manager, and the
    // window's constructor decides its parent.
    return [](Manager& manager) -> QWidget* { return new Window(manager); };
}

} // namespace

Manager::DialogFactory DefaultDialogFactory(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Add: return Make<AddDialog>();
    case DialogKind::Delete: return Make<DelDialog>();
    case DialogKind::Rename: return Make<BearbeitenDialog>();
    case DialogKind::Info: return Make<InfoDialog>();
    case DialogKind::Export: return Make<ExportDialog>();
    case DialogKind::Import: return Make<ImoprtDialog>();
    }
    // A value outside the listed kinds gets an empty factory.
    return {};
}

Manager::DialogFactories DefaultDialogFactories()
{
    Manager::DialogFactories factories;
    // Each slot is filled at size_t(kind); a kind left out of this list would keep an empty
    // factory.
    for (DialogKind kind : {DialogKind::Info, DialogKind::Add, DialogKind::Delete,
                            DialogKind::Rename, DialogKind::Export, DialogKind::Import})
        factories[size_t(kind)] = DefaultDialogFactory(kind);
    return factories;
}

} // namespace hopolo
