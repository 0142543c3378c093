#include "platform/shell.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <utility>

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

XdgShell::~XdgShell()
{
    // xdg-open may wait for the browser it started until that ends. Only xdg-open itself is
    // stopped here; the browser runs on. Stopped and reaped before its watcher goes, it leaves
    // no note behind that it was cut short.
    for (QProcess* process : running_.findChildren<QProcess*>()) {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

void XdgShell::Execute(const QString& target, const QString& workingDir, Failed failed)
{
    int underWay = 0;
    for (const QProcess* process : running_.findChildren<QProcess*>())
        underWay += process->state() != QProcess::NotRunning;
    if (underWay >= MaxUnderWay) {
        QTimer::singleShot(0, &running_, [failed = std::move(failed)] {
            if (failed)
                failed(Failure::NotAnswering);
        });
        return;
    }

    // QProcess passes each argument to the new process unchanged, as one entry of its argv,
    // in the locale's encoding (UTF-8 here); no shell ever sees the text.
    auto* process = new QProcess(&running_);
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments(QStringList{HandlerArgument(target)});
    process->setWorkingDirectory(workingDir);
    // It reads nothing; what it writes goes where the program's own output goes, without a
    // pipe that the browser it starts could outlive.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);

    // Queued: the outcome is told from the event loop, even when start() already knows it.
    auto done = [process, failed = std::move(failed)](bool succeeded) {
        process->deleteLater();
        if (!succeeded && failed)
            failed(Failure::NotTaken);
    };
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [done](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                done(false);
        },
        Qt::QueuedConnection);
    QObject::connect(
        process, &QProcess::finished, process,
        [done](int code, QProcess::ExitStatus status) {
            done(status == QProcess::NormalExit && code == 0);
        },
        Qt::QueuedConnection);
    process->start();
}

BusyPointer::BusyPointer()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyPointer::~BusyPointer()
{
    QGuiApplication::restoreOverrideCursor();
}

void ShellOpen(Shell& shell, const QString& target, const QString& workingDir,
               Shell::Failed failed)
{
    BusyPointer busy;
    shell.Execute(target, workingDir, std::move(failed));
}

} // namespace hopolo
