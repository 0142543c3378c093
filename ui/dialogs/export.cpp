#include "ui/dialogs/export.h"

#include "platform/twips.h"
#include "store/list_exchange.h"
#include "ui/manager/manager.h"

#include <QFile>
#include <QRadioButton>

namespace hopolo {

ExportDialog::ExportDialog(Manager& manager)
    : DialogWindow(manager, "export", QStringLiteral("Export"), 3990, 720)
{
    // Option2 and Command2 reach a pixel below the client area, cut off at its edge.
    option1_ = AddOption("Option1", QStringLiteral("Als Textdatei Exportieren"),
                         TwipsRect(120, 0, 2175, 255));
    option2_ = AddOption("Option2", QStringLiteral("Als Kiv Format Exportieren"),
                         TwipsRect(120, 480, 2415, 255));
    AddCommands(QStringLiteral("Export"), TwipsRect(2640, 0, 1335, 375),
                TwipsRect(2640, 360, 1335, 375));
    SetTabOrder({option1_, option2_, command1(), command2()});
    // Neither option is chosen beforehand: Option1 becomes the chosen one as it takes the focus.
    option1_->setFocus();
}

void ExportDialog::Work()
{
    const std::filesystem::path& home = manager().services().places.home;
    const files::Folder target = ExportFolder(home);
    if (option1_->isChecked())
        ExportText(manager().Store(), target);
    else if (option2_->isChecked())
        ExportListFormat(manager().Store(), target);
    else
        return;
    // The message names the folder the files are in, so the user can find them.
    Tell(QStringLiteral("Die Liste ist erfolgreich nach ( %1 ) hin exportiert!")
             .arg(QFile::decodeName(home.c_str())),
         MessageIcon::Information);
    CloseAndShowManager();
}

} // namespace hopolo
