#include "ui/dialogs/del.h"

#include "platform/twips.h"
#include "ui/manager/manager.h"
#include "ui/names_list.h"

namespace hopolo {

DelDialog::DelDialog(Manager& manager)
    : DialogWindow(manager, "del", QString::fromUtf8("Löschen"), 5895, 2430)
{
    list1_ = AddNamesList("List1", TwipsRect(120, 120, 5655, 1620));
    AddCommands(QString::fromUtf8("Löschen"), TwipsRect(120, 1920, 2775, 375),
                TwipsRect(3000, 1920, 2775, 375));
    SetTabOrder({list1_, command1(), command2()});
    list1_->setFocus();
    // Filled once: the list is not refreshed while the dialog stays open.
    Run([this] { list1_->SetList(this->manager().Store().ReadList()); });
}

void DelDialog::Work()
{
    // An item that is an empty line counts as no choice, as its text is empty.
    const QString name = list1_->SelectedText();
    if (name.isEmpty()) {
        Tell(QString::fromUtf8("Sie müssen eine Auswahl treffen!"), MessageIcon::Information);
        return;
    }
    if (!Ask(QString::fromUtf8("Wollen sie den Link ( %1 ) Wirklich Löswchen?").arg(name)))
        return;
    // The name and the link as the files held them, not the text shown turned back into bytes:
    // only that entry goes, wherever other programs have moved it since the list was filled.
    // One they have deleted, or given another link, is no longer there, and nothing goes.
    manager().Store().DeleteEntry(*list1_->SelectedEntry());
    manager().ReloadNames();
    CloseAndShowManager();
}

} // namespace hopolo
