/*
 * Imports a saved list over the current one, in one of three formats picked by option buttons.
 * Work first checks through InExport::CheckImportFile that each source file can be found in the
 * folders from Folders, and that check records pass or fail in a shared flag read back with
 * ImportOk. ChooseSource then settles the folder, asking the user only when two folders hold
 * copies that differ. ImportList copies the files, and Imported reports the folder and reloads the
 * names. The window is not closed after an import.
 */
#include "ui/dialogs/imoprt.h"

#include "platform/twips.h"
#include "store/list_exchange.h"
#include "ui/dialogs/inexport.h"
#include "ui/manager/manager.h"

#include <QDateTime>
#include <QFile>
#include <QRadioButton>

#include <chrono>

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
    // The focus moves from the second button to the first, then through the options with Option2
    // ahead of Option1.
    SetTabOrder({command2(), command1(), option2_, option1_, option3_});
    // No option is chosen: the focus starts on a button.
    command2()->setFocus();
}

void ImoprtDialog::Work()
{
    // Each checked option is tried in turn by its own test, the 1.00 format first.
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
        // Holding 0 means the check just failed and has already told the user, so nothing is
        // copied.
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
        // This check does not set the flag, so a pass leaves the 1 set by the first check and a
        // failure turns it to 0.
        if (InExport::ImportOk() == 0)
            return;
        // The flag is not 0 here only when the second check found the pair, so from holds a
        // folder.
        const std::optional<std::filesystem::path> chosen = ChooseSource(*from, NamesExportFile, LinksExportFile);
        // No folder means the user chose neither copy, and nothing is imported.
        if (!chosen)
            return;
        // The names file and the links file both come from the one chosen folder.
        ImportList(manager().Store(), *chosen, NamesExportFile, LinksExportFile);
        Imported(*chosen);
    }
}

// Both checks and ChooseSource call this, so they all search the same folders.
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
    // This check sets the flag itself, so 0 here can only be its own failure.
    if (InExport::ImportOk() == 0)
        return;
    // The flag is not 0, so the check returned a folder and from holds it.
    const std::optional<std::filesystem::path> chosen = ChooseSource(*from, file);
    if (!chosen)
        return;
    // The one file of links is the source for both list files.
    ImportList(manager().Store(), *chosen, file, file);
    Imported(*chosen);
}

namespace {

// When a source was written, as the question names it: "11.03.2026 um 09:15:42 Uhr".
QString WrittenAt(std::filesystem::file_time_type written)
{
    // The write time is moved to the system clock and cut to whole seconds, which is what
    // fromSecsSinceEpoch takes.
    const auto time = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
    return QDateTime::fromSecsSinceEpoch(time.time_since_epoch().count())
        .toString(QStringLiteral("dd.MM.yyyy 'um' HH:mm:ss 'Uhr'"));
}

} // namespace

std::optional<std::filesystem::path> ImoprtDialog::ChooseSource(const std::filesystem::path& newest, const char* file,
                                                                const char* partner)
{
    // A copy put back with its old times (cp -p, a file manager) must not lose to a newer
    // export by its times alone: which of two that differ is meant only the user can tell.
    const std::vector<FoundSource> found = FindImportSources(Folders(), file, partner);
    // With fewer than two sources, or two that SameImportSources finds alike, there is nothing to
    // ask, and the newest one is used.
    if (found.size() < 2 || SameImportSources(found[0].folder, found[1].folder, file, partner))
        return newest;
    // An empty partner begins with its terminating zero, so only file is named; with a partner the
    // text reads "file und partner".
    const QString files = *partner ? QStringLiteral("%1 und %2").arg(QLatin1String(file), QLatin1String(partner))
                                   : QLatin1String(file);
    const QString question =
        QString::fromUtf8("Die Liste ( %1 ) liegt in beiden Ordnern, und die beiden sind verschieden:\n\n"
                          "Ordner der Liste: %2\ngespeichert am %3\n\n"
                          "Persönlicher Ordner: %4\ngespeichert am %5\n\n"
                          "Welche soll importiert werden?")
            .arg(files, QFile::decodeName(found[0].folder.c_str()), WrittenAt(found[0].written),
                 QFile::decodeName(found[1].folder.c_str()), WrittenAt(found[1].written));
    // found[0] is offered as the list's folder and found[1] as the personal folder, in the order
    // the question names them; any other answer imports nothing.
    switch (manager().services().messages.Show(this, question, MessageButtons::ListFolderOrHome, MessageIcon::None)) {
    case Answer::ListFolder: return found[0].folder;
    case Answer::HomeFolder: return found[1].folder;
    default: return std::nullopt;
    }
}

void ImoprtDialog::Imported(const std::filesystem::path& from)
{
    Tell(QStringLiteral("Import Erfolgreich!\nImportiert aus: %1").arg(QFile::decodeName(from.c_str())),
         MessageIcon::None);
    // The names are reloaded so the main window shows the imported list.
    manager().ReloadNames();
}

} // namespace hopolo
