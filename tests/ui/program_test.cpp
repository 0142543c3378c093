// The program's whole run, from its start in a folder to its exit status: a start that fails
// ends with status 1 and the reason told, and no main window is ever shown. Each case makes
// and ends an application of its own, as main() does.

#include "fakes.h"
#include "held_elsewhere.h"
#include "left_over_change.h"

#include "ui/manager/manager.h"
#include "ui/program.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hopolo;
using namespace hopolo::test;

Q_DECLARE_METATYPE(hopolo::MessageIcon)

namespace {

// Notes the object name of every window that shows.
class ShownWindows : public QObject {
public:
    QStringList names;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow())
                names << widget->objectName();
        }
        return false;
    }
};

// Once the program waits for the user, the user chooses "Beenden"; with no main window to
// choose it in, the loop is stopped with status 99.
void EndOnceWaiting(QApplication& app)
{
    QTimer::singleShot(0, &app, [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "Manager" && window->isVisible()) {
                if (auto* beenden = window->findChild<QAction*>("mnuende")) {
                    beenden->trigger();
                    return;
                }
            }
        }
        QCoreApplication::exit(99);
    });
}

// Whether process pid still runs: a zombie has ended.
bool Running(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// Waits up to ten seconds for done; false when it never was.
bool Within10s(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000; ++i) {
        if (done())
            return true;
        ::usleep(10000);
    }
    return false;
}

// The program, as main() runs it, in a child process in folder, with the home folder home; once
// its main window shows, shown is given it. Gives the child.
pid_t StartProgram(const QString& folder, const QString& home, const std::function<void(QWidget& manager)>& shown)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    int status = 99;
    if (::chdir(QFile::encodeName(folder).constData()) == 0 && ::setenv("HOME", QFile::encodeName(home).constData(), 1) == 0) {
        char name[] = "hopolo";
        char* argv[] = {name, nullptr};
        status = RunProgram(1, argv, [&](QApplication& app) {
            auto* look = new QTimer(&app);
            QObject::connect(look, &QTimer::timeout, [look, &shown] {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (window->objectName() == "Manager" && window->isVisible()) {
                        look->stop();
                        shown(*window);
                        return;
                    }
                }
            });
            look->start(20);
        });
    }
    ::_exit(status);
}

// The child's exit status once it has ended; -1 when it does not end on its own within ten
// seconds (it is killed then), or a signal ended it.
int ExitStatus(pid_t child)
{
    int status = 0;
    if (!Within10s([&] { return ::waitpid(child, &status, WNOHANG) == child; })) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int EndBySignal(pid_t child, int signal)
{
    if (child <= 0)
        return -1;
    ::kill(child, signal);
    return ExitStatus(child);
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void startEndsWithStatus_data()
    {
        QTest::addColumn<QString>("folderInTheWay"); // a folder where this file belongs
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("windows"); // the windows that ever showed
        QTest::addColumn<QString>("message");     // part of the one message told; empty: none
        QTest::addColumn<MessageIcon>("icon");
        QTest::addColumn<bool>("homeMissing"); // the home folder is not there
        QTest::addColumn<QString>("folderFailed"); // what the starter could not make; empty: none

        QTest::newRow("fresh folder: the main window until Beenden")
            << QString() << 0 << QStringList{"Manager"} << QString() << MessageIcon::None << false << QString();
        QTest::newRow("home folder missing: the main window until Beenden")
            << QString() << 0 << QStringList{"Manager"} << QString() << MessageIcon::None << true << QString();
        QTest::newRow("a folder where the journal belongs: set aside, and told")
            << QString::fromStdString(test::OwnJournal()) << 0 << QStringList{"Manager"}
            << QString::fromStdString(test::OwnJournal() + ".fremd-") << MessageIcon::Information
            << false << QString();
        QTest::newRow("names file that cannot be seeded")
            << "dat1.kiv" << 1 << QStringList{}
            << QString::fromUtf8("Windows gibt nicht genügend Ressourcen frei, damit Hopolo "
                                 "weiterhin Funktionieren kann!")
            << MessageIcon::Information << false << QString();
        // Told in the program's own box, and no list made where the program was started.
        QTest::newRow("list folder the starter could not make")
            << QString() << 1 << QStringList{}
            << QString::fromUtf8("Der Ordner für die Liste ( /home/x/.local/share/hopolo ) lässt "
                                 "sich nicht anlegen oder nicht benutzen:\n( /home/x/.local ) ist "
                                 "kein Ordner, sondern eine Datei.\n\nHopolo wird beendet.")
            << MessageIcon::Critical << false << "/home/x/.local/share/hopolo";
    }

    void startEndsWithStatus()
    {
        QFETCH(QString, folderInTheWay);
        QFETCH(int, status);
        QFETCH(QStringList, windows);
        QFETCH(QString, message);
        QFETCH(MessageIcon, icon);
        QFETCH(bool, homeMissing);
        QFETCH(QString, folderFailed);

        QTemporaryDir work, home, program;
        QVERIFY(work.isValid() && home.isValid() && program.isValid());
        if (!folderInTheWay.isEmpty())
            QVERIFY(QDir(work.path()).mkdir(folderInTheWay));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        if (!folderFailed.isEmpty()) {
            qputenv(FolderFailedVariable, folderFailed.toUtf8());
            qputenv(FolderReasonVariable, QString::fromUtf8("( /home/x/.local ) ist kein Ordner, sondern eine Datei.").toUtf8());
        }
        struct Unset {
            ~Unset()
            {
                qunsetenv(FolderFailedVariable);
                qunsetenv(FolderReasonVariable);
            }
        } unset;

        ScriptedMessages messages;
        RecordingShell shell;
        RecordingWaits waiting;
        ShownWindows shown;
        char name[] = "hopolo";
        char* argv[] = {name, nullptr};
        const int exitStatus = RunProgram(
            1, argv,
            [&](QApplication& app) {
                app.installEventFilter(&shown);
                EndOnceWaiting(app);
            },
            [&](ProgramEnd& end) {
                return Services{messages, shell, end,
                                {QFile::encodeName(home.path() + (homeMissing ? "/missing" : "")).toStdString(),
                                 QFile::encodeName(program.path()).toStdString()},
                                waiting};
            });
        QDir::setCurrent(before);

        QVERIFY2(shown.names == windows,
                 qPrintable("windows shown: " + (shown.names.isEmpty() ? "none" : shown.names.join(", "))));
        QCOMPARE(exitStatus, status);
        if (!folderFailed.isEmpty())
            QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{});
        QStringList told;
        for (const ShownMessage& shownMessage : messages.shown)
            told << shownMessage.text;
        if (message.isEmpty()) {
            QVERIFY2(told.isEmpty(), qPrintable("told: " + told.join(" | ")));
            return;
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(message), qPrintable(told[0]));
        QCOMPARE(messages.shown[0].icon, icon);
        QCOMPARE(messages.shown[0].buttons, MessageButtons::Ok);
    }

    // Ended by a signal (a logout, kill, the terminal gone, Ctrl+C) while four hand-overs wait
    // for a browser that does not answer: the program ends as "Beenden" ends it, with 128 + the
    // signal's number, and no hand-over outlives it.
    void endedBySignalEndsItsHandOvers_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void endedBySignalEndsItsHandOvers()
    {
        QFETCH(int, signal);
        QTemporaryDir work, home, bin, started;
        QVERIFY(work.isValid() && home.isValid() && bin.isValid() && started.isValid());
        WriteFile(bin.path(), "xdg-open", "#!/bin/sh\n: > \"$HOPOLO_TEST_STARTED/$$\"\nexec sleep 600\n");
        QVERIFY(QFile::setPermissions(bin.filePath("xdg-open"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        WriteFile(work.path(), "dat1.kiv", "Alpha\r\n");
        WriteFile(work.path(), "dat2.kiv", "http://alpha.example/\r\n");
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
        qputenv("HOPOLO_TEST_STARTED", QFile::encodeName(started.path()));

        const pid_t program = StartProgram(work.path(), home.path(), [](QWidget& manager) {
            auto* htt = manager.findChild<QAbstractItemView*>("htt");
            htt->setCurrentIndex(htt->model()->index(0, 0));
            for (int press = 0; press < XdgShell::MaxUnderWay; ++press)
                QTest::keyClick(htt, Qt::Key_Return);
        });
        qputenv("PATH", oldPath);
        QVERIFY(program > 0);
        const auto handOvers = [&] { return QDir(started.path()).entryList(QDir::Files); };
        const bool allStarted = Within10s([&] { return handOvers().size() == XdgShell::MaxUnderWay; });
        const QStringList pids = handOvers();
        const int status = EndBySignal(program, signal);
        QVERIFY2(allStarted, qPrintable(QString("%1 hand-overs started").arg(pids.size())));

        QCOMPARE(status, 128 + signal);
        for (const QString& pid : pids)
            QVERIFY2(!Running(pid.toInt()), qPrintable(pid + " outlived the program"));
    }

    // SIGTERM while a change waits for another copy to let go of the list: the change is made
    // whole first, then the program ends.
    void sigtermFinishesTheChangeUnderWay()
    {
        QTemporaryDir work, home, steps;
        QVERIFY(work.isValid() && home.isValid() && steps.isValid());
        WriteFile(work.path(), "dat1.kiv", "Alpha\r\n");
        WriteFile(work.path(), "dat2.kiv", "http://alpha.example/\r\n");
        const QString stepsPath = steps.path();
        const auto step = [stepsPath](const char* name) { return QFile::exists(QDir(stepsPath).filePath(name)); };

        const pid_t program = StartProgram(work.path(), home.path(), [stepsPath, step](QWidget& manager) {
            WriteFile(stepsPath, "shown", "");
            auto* go = new QTimer(&manager);
            QObject::connect(go, &QTimer::timeout, [go, &manager, stepsPath, step] {
                if (!step("go"))
                    return;
                go->stop();
                WriteFile(stepsPath, "changing", "");
                try {
                    static_cast<Manager&>(manager).Store().AppendEntry("Neu", "http://neu.example/");
                    WriteFile(stepsPath, "changed", "");
                } catch (const std::exception&) {
                }
            });
            go->start(20);
        });
        QVERIFY(program > 0);
        QVERIFY(Within10s([&] { return step("shown"); }));
        {
            HeldElsewhere otherCopy(QFile::encodeName(work.path()).toStdString(), true);
            WriteFile(stepsPath, "go", "");
            QVERIFY(Within10s([&] { return step("changing"); }));
            ::usleep(300000);
            ::kill(program, SIGTERM);
            ::usleep(300000);
            QVERIFY2(!step("changed") && ::waitpid(program, nullptr, WNOHANG) == 0, "not waiting for the list");
        }
        QCOMPARE(ExitStatus(program), 128 + SIGTERM);
        QVERIFY(step("changed"));
        QCOMPARE(ReadFile(work.path(), "dat1.kiv"), QByteArray("Alpha\r\nNeu\r\n"));
        QCOMPARE(ReadFile(work.path(), "dat2.kiv"), QByteArray("http://alpha.example/\r\nhttp://neu.example/\r\n"));
    }

    // Started in a folder it may not write to, the program cannot seed its list there: the
    // message names the folder and the system's reason on a line of its own. Root may write
    // anywhere, so the program runs in a child process that, as root, becomes nobody first.
    void seedingInAReadOnlyFolderNamesTheCause()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QByteArray folder = QFile::encodeName(work.path());
        constexpr uid_t Nobody = 65534;
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(::chown(folder.constData(), Nobody, Nobody), 0);
        QVERIFY(QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        int pipe[2];
        QCOMPARE(::pipe(pipe), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(pipe[0]);
            QByteArray result = "the child could not drop its rights";
            if ((!root || (::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0)) &&
                ::chdir(folder.constData()) == 0) {
                ScriptedMessages messages;
                RecordingShell shell;
                RecordingWaits waiting;
                char name[] = "hopolo";
                char* argv[] = {name, nullptr};
                const int status = RunProgram(1, argv, EndOnceWaiting, [&](ProgramEnd& end) {
                    return Services{messages, shell, end, {}, waiting};
                });
                result = QByteArray::number(status);
                for (const ShownMessage& shown : messages.shown)
                    result += '|' + shown.text.toUtf8();
            }
            const ssize_t written = ::write(pipe[1], result.constData(), size_t(result.size()));
            ::_exit(written == result.size() ? 0 : 1);
        }
        ::close(pipe[1]);
        QByteArray result;
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
            result.append(buffer, got);
        ::close(pipe[0]);
        int childStatus = 0;
        QCOMPARE(::waitpid(child, &childStatus, 0), child);
        QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QCOMPARE(QString::fromUtf8(result),
                 QString::fromUtf8("1|Windows gibt nicht genügend Ressourcen frei, damit Hopolo weiterhin "
                                   "Funktionieren kann!\nOrdner ") +
                     work.path() + ": Datei kann nicht angelegt werden: dat1.kiv (Zugriff verweigert)");
    }
};

QTEST_APPLESS_MAIN(ProgramTest)
#include "program_test.moc"
