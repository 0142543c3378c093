// Hopolo: the program. It keeps its list in the folder it is started in.

#include "platform/memory.h"
#include "platform/messages.h"
#include "platform/places.h"
#include "platform/program_end.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "resources/program_icon.h"
#include "ui/main/manager.h"

#include <QApplication>

#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    hopolo::memory::KeepFreedMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Hopolo"));
    QApplication::setOrganizationName(QStringLiteral("Kiv-Soft"));
    QApplication::setApplicationVersion(QStringLiteral(HOPOLO_VERSION));
    QApplication::setWindowIcon(hopolo::ProgramIcon());

    hopolo::QtMessageBoxes messages;
    hopolo::XdgShell shell;
    hopolo::QtProgramEnd end;
    hopolo::Services services{messages, shell, end, hopolo::SystemPlaces()};

    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (error)
        folder = ".";

    hopolo::Manager manager(folder, services);
    if (end.Requested())
        return *end.Requested();
    manager.show();
    const int status = QApplication::exec();
    return end.Requested().value_or(status);
}
