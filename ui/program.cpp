#include "ui/program.h"

#include "files/memory.h"
#include "platform/end_signals.h"
#include "platform/messages.h"
#include "platform/places.h"
#include "platform/program_end.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "platform/wait_pointer.h"
#include "ui/desktop.h"
#include "ui/dialogs/dialogs.h"
#include "ui/manager/manager.h"

#include <QApplication>

#include <filesystem>
#include <system_error>

namespace hopolo {

QString FolderFailedMessage(const QString& folder, const QString& reason)
{
    return QStringLiteral("Der Ordner für die Liste ( %1 ) lässt sich nicht anlegen oder nicht "
                          "benutzen:\n%2\n\nHopolo wird beendet.")
        .arg(folder, reason);
}

int RunProgram(int argc, char** argv, const std::function<void(QApplication&)>& started,
               const ServicesFor& servicesFor)
{
    memory::KeepFreedMemory();
    QApplication app(argc, argv);
    SetUpApplication(app);
    if (started)
        started(app);

    QtMessageBoxes messages;
    XdgShell shell;
    QtProgramEnd end;
    WaitPointer waiting;
    Services services =
        servicesFor ? servicesFor(end) : Services{messages, shell, end, SystemPlaces(), waiting};

    // The starter could not make or enter the list's folder: the user is told why, and the
    // program ends before it touches any list.
    if (qEnvironmentVariableIsSet(FolderFailedVariable)) {
        services.messages.Show(nullptr,
                               FolderFailedMessage(qEnvironmentVariable(FolderFailedVariable),
                                                   qEnvironmentVariable(FolderReasonVariable)),
                               MessageButtons::Ok, MessageIcon::Critical);
        return 1;
    }

    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (error)
        folder = ".";

    // A signal ends the program once the action under way is over, as "Beenden" does.
    const EndSignals endSignals(services.end);
    Manager manager(folder, services, DefaultDialogFactories());
    if (end.Requested())
        return *end.Requested();
    manager.show();
    const int status = QApplication::exec();
    return end.Requested().value_or(status);
}

} // namespace hopolo
