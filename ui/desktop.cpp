#include "ui/desktop.h"

#include "resources/program_icon.h"
#include "ui/look.h"

#include <QApplication>
#include <QTranslator>

namespace hopolo {

QString ApplicationId()
{
    return QStringLiteral(HOPOLO_APP_ID);
}

bool InstallQtTranslations(QCoreApplication& app, const QString& folder)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_de"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

void SetUpApplication(QApplication& app)
{
    // The application name is the class of the windows' WM_CLASS on X11, which the desktop
    // entry's StartupWMClass names.
    QApplication::setApplicationName(QStringLiteral("Hopolo"));
    QApplication::setOrganizationName(QStringLiteral("Kiv-Soft"));
    QApplication::setApplicationVersion(QStringLiteral(HOPOLO_VERSION));
    InstallQtTranslations(app);
    // The windows set the program font themselves; this gives it to the windows Qt makes on
    // its own (menus, pop-up menus, message boxes) in place of the desktop's fonts for them.
    QApplication::setFont(ProgramFont());
    ShowFocusMarks();
    QGuiApplication::setDesktopFileName(ApplicationId());
    QApplication::setWindowIcon(ProgramIcon());
}

} // namespace hopolo
