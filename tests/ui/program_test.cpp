// The program's whole run, from its start in a folder to its exit status: a start that fails
// ends with status 1 and the reason told, and no main window is ever shown. Each case makes
// and ends an application of its own, as main() does.

#include "fakes.h"
#include "left_over_change.h"

#include "ui/program.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>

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
