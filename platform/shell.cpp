#include "platform/shell.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>

namespace hopolo {

QString HandlerArgument(const QString& target)
{
    // Any target that begins with "www." is taken as scheme-less: no scheme is spelled so.
    if (target.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        return QStringLiteral("http://") + target;
    if (target.startsWith(QLatin1Char('-')))
        return QStringLiteral("./") + target;
    return target;
}

void XdgShell::Execute(const QString& target, const QString& workingDir)
{
    // QProcess passes each argument to the new process unchanged, as one entry of its argv,
    // in the locale's encoding (UTF-8 here); no shell ever sees the text. The handler's
    // result is of no interest, so a handler that cannot be started is not reported either.
    QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{HandlerArgument(target)},
                            workingDir);
}

BusyPointer::BusyPointer()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyPointer::~BusyPointer()
{
    QGuiApplication::restoreOverrideCursor();
}

void ShellOpen(Shell& shell, const QString& target)
{
    BusyPointer busy;
    shell.Execute(target, QString());
}

} // namespace hopolo
