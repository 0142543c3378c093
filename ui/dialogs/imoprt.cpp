#include "ui/dialogs/imoprt.h"

#include "platform/twips.h"
#include "store/list_exchange.h"
#include "ui/dialogs/inexport.h"
#include "ui/manager/manager.h"

#include <QFile>
#include <QRadioButton>

namespace hopolo {

ImoprtDialog::ImoprtDialog(Manager& manager)
    : DialogWindow(manager, "imoprt", QStringLiteral("Liste Importieren"), 4680, 1455)
{
    // The trailing blanks belong to the captions.
    option1_ = AddOption("Option1", QStringLiteral("Hopolo 3.01 Standart Format"),
                         TwipsRect(0, 120, 3015, 255));
    option2_ = AddOption("Option2", QStringLiteral("Hopolo 2.01 Standart Format "),
                         TwipsRect(0, 600, 3015, 255));
    option3_ = AddOption("Option3", QStringLiteral("Hopolo 1.00 Standart Format "),
                         TwipsRect(0, 1080, 3015, 255));
    AddCommands(QStringLiteral("Import"), TwipsRect(3120, 120, 1335, 375),
                TwipsRect(3120, 960, 1335, 375));
    SetTabOrder({command2(), command1(), option2_, option1_, option3_});
    // No option is chosen: the focus starts on a button.
    command2()->setFocus();
}

void ImoprtDialog::Work()
{
    if (option3_->isChecked())
        ImportOneFile(Version100File);
    if (option2_->isChecked())
        ImportOneFile(Version201File);
    if (option1_->isChecked()) {
        InExport::CheckImportFile(manager(), this, NamesExportFile,
                                  QStringLiteral("Import Fehlgeschlagen! konnte die Datei ( %1 ) "
                                                 "Datei 1 von 2 konnte nicht gefunden werden!")
                                      .arg(QLatin1String(NamesExportFile)),
                                  true, Folders());
        if (InExport::ImportOk() == 0)
            return;
        // The second check runs only after the first passed, and keeps the flag it set. The pair
        // comes whole from one folder: the newer, when both folders hold one.
        const std::optional<std::filesystem::path> from = InExport::CheckImportFile(
            manager(), this, LinksExportFile,
            QStringLiteral("Import Fehlgeschlagen! konnte die Datei ( %1 ) "
                           "Datei 2 von 2 konnte nicht gefunden werden!")
                .arg(QLatin1String(LinksExportFile)),
            false, Folders(), NamesExportFile);
        if (InExport::ImportOk() == 0)
            return;
        ImportList(manager().Store(), *from, NamesExportFile, LinksExportFile);
        Imported(*from);
    }
}

std::vector<std::filesystem::path> ImoprtDialog::Folders()
{
    return ImportFolders(manager().Store(), manager().services().places.home);
}

void ImoprtDialog::ImportOneFile(const char* file)
{
    const std::optional<std::filesystem::path> from = InExport::CheckImportFile(
        manager(), this, file,
        QStringLiteral("Import Fehlgeschlagen! konnte die Datei ( %1 ) nicht finden!")
            .arg(QLatin1String(file)),
        true, Folders());
    if (InExport::ImportOk() == 0)
        return;
    ImportList(manager().Store(), *from, file, file);
    Imported(*from);
}

void ImoprtDialog::Imported(const std::filesystem::path& from)
{
    Tell(QStringLiteral("Import Erfolgreich!\nImportiert aus: %1").arg(QFile::decodeName(from.c_str())),
         MessageIcon::None);
    manager().ReloadNames();
}

} // namespace hopolo
