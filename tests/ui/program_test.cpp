// The program's whole run, from its start in a folder to its exit status: a start that fails
// ends with status 1 and the reason told, and no main window is ever shown. Each case makes
// and ends an application of its own, as main() does.

#include "fakes.h"

#include "ui/program.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <filesystem>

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

        QTest::newRow("fresh folder: the main window until Beenden")
            << QString() << 0 << QStringList{"Manager"} << QString() << MessageIcon::None;
        QTest::newRow("unreadable journal")
            << ".kiv.journal" << 1 << QStringList{} << ".kiv.journal" << MessageIcon::Critical;
        QTest::newRow("names file that cannot be seeded")
            << "dat1.kiv" << 1 << QStringList{}
            << QString::fromUtf8("Windows gibt nicht genügend Ressourcen frei, damit Hopolo "
                                 "weiterhin Funktionieren kann!")
            << MessageIcon::Information;
    }

    void startEndsWithStatus()
    {
        QFETCH(QString, folderInTheWay);
        QFETCH(int, status);
        QFETCH(QStringList, windows);
        QFETCH(QString, message);
        QFETCH(MessageIcon, icon);

        QTemporaryDir work, home, program;
        QVERIFY(work.isValid() && home.isValid() && program.isValid());
        if (!folderInTheWay.isEmpty())
            QVERIFY(QDir(work.path()).mkdir(folderInTheWay));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));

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
                                {QFile::encodeName(home.path()).toStdString(),
                                 QFile::encodeName(program.path()).toStdString()},
                                waiting};
            });
        QDir::setCurrent(before);

        QVERIFY2(shown.names == windows,
                 qPrintable("windows shown: " + (shown.names.isEmpty() ? "none" : shown.names.join(", "))));
        QCOMPARE(exitStatus, status);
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
};

QTEST_APPLESS_MAIN(ProgramTest)
#include "program_test.moc"
