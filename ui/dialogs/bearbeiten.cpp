#include "ui/dialogs/bearbeiten.h"

#include "platform/codepage.h"
#include "platform/twips.h"
#include "ui/manager/manager.h"
#include "ui/names_list.h"

#include <QItemSelectionModel>
#include <QLineEdit>

namespace hopolo {

BearbeitenDialog::BearbeitenDialog(Manager& manager)
    : DialogWindow(manager, "bearbeiten", QStringLiteral("Beartbeiten"), 5895, 3555)
{
    list1_ = AddNamesList("List1", TwipsRect(120, 0, 5655, 1620));
    text1_ = AddTextInFrame("Frame1", QStringLiteral("Name Jetzt:"), TwipsRect(120, 1680, 5655, 615),
                            "Text1", TwipsRect(120, 240, 5415, 285));
    text2_ = AddTextInFrame("Frame2", QString::fromUtf8("Verändern in:"),
                            TwipsRect(120, 2400, 5655, 615), "Text2", TwipsRect(120, 240, 5415, 285));
    AddCommands(QString::fromUtf8("Name Ändern"), TwipsRect(120, 3120, 2775, 375),
                TwipsRect(3000, 3120, 2775, 375));
    SetTabOrder({command2(), command1(), list1_, text1_, text2_});
    command2()->setFocus();

    Run([this] { list1_->SetList(this->manager().Store().ReadList()); });
    // Choosing a name, by mouse or by keys, puts it into "Name Jetzt:"; so does a click on the
    // name already chosen, after "Name Jetzt:" was typed over.
    connect(list1_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BearbeitenDialog::CopySelectedName);
    connect(list1_, &NamesList::clicked, this, &BearbeitenDialog::CopySelectedName);
}

void BearbeitenDialog::CopySelectedName()
{
    if (list1_->SelectedRow() < 0)
        return;
    chosen_ = list1_->SelectedBytes();
    text1_->setText(list1_->SelectedText());
}

void BearbeitenDialog::Work()
{
    // While "Name Jetzt:" holds the name chosen from the list, that name is renamed by the
    // bytes its lines hold, so that a name with a lone LF in it (which the list files keep as
    // part of the line; an imported list may bring one) can be renamed like any other. A name
    // typed into the box is taken as typed, in the form of the names file the list was read
    // from, and refused if it holds a line break. The new name is taken in the list's form, as
    // the add takes it. Both texts are checked before the question, so that a text that cannot
    // be stored is never confirmed first.
    std::optional<std::string> oldName;
    if (chosen_ && text1_->text() == codepage::Decode(*chosen_, list1_->Form()))
        oldName = chosen_;
    else
        oldName = StorableLine(text1_, QStringLiteral("Name Jetzt:"), list1_->Form());
    if (!oldName)
        return;
    const TextForm newForm = manager().Store().ListTextForm();
    const std::optional<std::string> newName =
        StorableLine(text2_, QString::fromUtf8("Verändern in:"), newForm);
    if (!newName)
        return;
    if (!Ask(QString::fromUtf8("Wollen sie den Namen ( %1 ) in den Namen ( %2 ) ändern?")
                 .arg(text1_->text(), text2_->text())))
        return;
    manager().Store().RenameEntry(*oldName, *newName, list1_->Form(), newForm);
    manager().ReloadNames();
    CloseAndShowManager();
}

} // namespace hopolo
