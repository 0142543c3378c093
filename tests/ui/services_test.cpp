// The real services behind the windows: message boxes, the hand-over to xdg-open, the end
// of the program, the error guard, and the program icon.

#include "fakes.h"

#include "files/error.h"
#include "platform/messages.h"
#include "platform/program_end.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "resources/program_icon.h"
#include "ui/manager/manager.h"
#include "ui/names_list.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <signal.h>
#include <stdexcept>

using namespace hopolo;
using namespace hopolo::test;

// Registers the program's three enums with Qt's meta-type system so that QTest::addColumn and
// QFETCH can carry them as row data in messageBoxes_data and messageBoxes.
Q_DECLARE_METATYPE(hopolo::MessageButtons)
Q_DECLARE_METATYPE(hopolo::MessageIcon)
Q_DECLARE_METATYPE(hopolo::Answer)

namespace {

// Answers the next message box that shows through handle, from inside the box's own event
// loop. A box handle leaves open, or any dialog still open after five seconds without a
// message box, is closed, so that whoever waits for it returns; Problem() then says what went
// wrong.
class BoxAnswerer {
public:
    // Polling starts here, every 5 ms, and so does the five-second clock, so the answerer must be
    // built before the call that opens the box. It finds the box through the active modal widget,
    // not through any link to the caller.
    explicit BoxAnswerer(std::function<void(QMessageBox*)> handle) : handle_(std::move(handle))
    {
        poll_.setInterval(5);
        // The timer is also the connection's context object, so the connection ends with the
        // answerer and Poll cannot run after the answerer is gone.
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Poll(); });
        waited_.start();
        poll_.start();
    }

    // Empty once a message box showed and handle answered it.
    QString Problem() const
    {
        // There are three outcomes. After an answer with nothing left open, problem_ is empty. A
        // recorded problem is returned as it is. Before any answer and before the timeout, it
        // reports that no box showed.
        return answered_ || !problem_.isEmpty() ? problem_
                                                : QStringLiteral("no message box showed");
    }

private:
    // Runs from the timer inside whatever event loop the box's exec opened, so handle_ can click
    // buttons or send keys while the caller is still blocked in Show.
    void Poll()
    {
        // qobject_cast gives null both when nothing modal is active and when the active modal
        // widget is some other dialog; both count as still waiting.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (waited_.elapsed() < 5000)
                return;
            poll_.stop();
            problem_ = QStringLiteral("no message box showed within five seconds");
            // Each visible dialog is closed with result -1 so that its exec returns. The blocked
            // caller then comes back, and the test fails with the recorded problem instead of
            // hanging.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
                    dialog->done(-1);
            return;
        }
        // Stopped before handle_ runs, so that a modal widget the handler opens is not polled and
        // answered as a second box.
        poll_.stop();
        handle_(box);
        answered_ = true;
        // If the label to press matched no button, the box is still visible. Listing its real
        // labels tells the reader what could have been pressed. done(-1) then releases the caller.
        if (box->isVisible()) {
            QStringList labels;
            for (QAbstractButton* button : box->buttons())
                labels << button->text();
            problem_ = QStringLiteral("the box stayed open; its buttons: %1").arg(labels.join(", "));
            box->done(-1);
        }
    }

    std::function<void(QMessageBox*)> handle_;
    QTimer poll_;
    QElapsedTimer waited_;
    bool answered_ = false;
    QString problem_;
};

// Sample test on a colour, strongly blue with little red and green. For example, (30, 90, 200)
// passes, but (30, 120, 200) fails because green is above 110.
bool SaturatedBlue(QColor c)
{
    return c.blue() >= 180 && c.red() <= 60 && c.green() <= 110;
}

// Requires red above green above blue, with red at least 90 and at least 50 above blue. For
// example, (140, 90, 40) passes because 140 > 90 > 40 and 140 − 40 = 100.
bool Brown(QColor c)
{
    return c.red() >= 90 && c.red() > c.green() && c.green() > c.blue() && c.red() - c.blue() >= 50;
}

// All three channels are low, with blue allowed slightly more: (40, 40, 70) passes, and (40, 40,
// 71) does not.
bool Dark(QColor c)
{
    return c.red() <= 60 && c.green() <= 60 && c.blue() <= 70;
}

} // namespace

class ServicesTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the button set and icon passed to Show, the label to press, the expected
    // labels already in sorted order, the expected icon and answer, the text passed in, and the
    // text the box must display.
    void messageBoxes_data()
    {
        QTest::addColumn<MessageButtons>("buttons");
        QTest::addColumn<MessageIcon>("icon");
        QTest::addColumn<QString>("press"); // a button's label, or "Esc"
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QMessageBox::Icon>("shownIcon");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // the text as the box shows it

        const QString text = QString::fromUtf8("Wollen sie den Link ( Bär´s ) Wirklich Löswchen?");
        QTest::newRow("OK, no icon") << MessageButtons::Ok << MessageIcon::None << "OK"
                                     << QStringList{"OK"} << QMessageBox::NoIcon << Answer::Ok
                                     << text << text;
        QTest::newRow("Ja, information")
            << MessageButtons::YesNo << MessageIcon::Information << "Ja"
            << QStringList{"Ja", "Nein"} << QMessageBox::Information << Answer::Yes << text << text;
        QTest::newRow("Nein, critical")
            << MessageButtons::YesNo << MessageIcon::Critical << "Nein"
            << QStringList{"Ja", "Nein"} << QMessageBox::Critical << Answer::No << text << text;
        // Escape on a two-button box must give the same answer as pressing the second button.
        QTest::newRow("Esc is Nein") << MessageButtons::YesNo << MessageIcon::None << "Esc"
                                     << QStringList{"Ja", "Nein"} << QMessageBox::NoIcon
                                     << Answer::No << text << text;
        // The text passed in contains CR LF pairs; the box must show only LF, so no stray carriage
        // return reaches the label.
        QTest::newRow("CR LF breaks the line")
            << MessageButtons::Ok << MessageIcon::Information << "OK" << QStringList{"OK"}
            << QMessageBox::Information << Answer::Ok << QString("mit \r\nhttp:// \r\nBeginnen!")
            << QString("mit \nhttp:// \nBeginnen!");
        // Which of two folders: each button its own answer; Esc, as closing, none.
        const QStringList folders{"Abbruch", "Ordner der Liste", QString::fromUtf8("Persönlicher Ordner")};
        const QString which = QString::fromUtf8("Welche soll importiert werden?");
        QTest::newRow("Ordner der Liste") << MessageButtons::ListFolderOrHome << MessageIcon::None << "Ordner der Liste"
                                          << folders << QMessageBox::NoIcon << Answer::ListFolder << which << which;
        QTest::newRow("Persönlicher Ordner") << MessageButtons::ListFolderOrHome << MessageIcon::None
                                             << QString::fromUtf8("Persönlicher Ordner") << folders << QMessageBox::NoIcon
                                             << Answer::HomeFolder << which << which;
        // Pressing the cancel-like button and pressing Escape (next row) both give Answer::No. The
        // caller cannot tell the two apart, and neither picks a folder.
        QTest::newRow("Abbruch") << MessageButtons::ListFolderOrHome << MessageIcon::None << "Abbruch" << folders
                                 << QMessageBox::NoIcon << Answer::No << which << which;
        QTest::newRow("Esc is Abbruch") << MessageButtons::ListFolderOrHome << MessageIcon::None << "Esc" << folders
                                        << QMessageBox::NoIcon << Answer::No << which << which;
        const QString shortText = QString::fromUtf8("Sie müssen einen Namen angeben!");
        QTest::newRow("short text, whole title") << MessageButtons::Ok << MessageIcon::None << "OK"
                                                 << QStringList{"OK"} << QMessageBox::NoIcon
                                                 << Answer::Ok << shortText << shortText;
    }

    // The handler copies everything it checks before pressing anything, because after the click
    // the box closes and its state can no longer be read.
    void messageBoxes()
    {
        QFETCH(MessageButtons, buttons);
        QFETCH(MessageIcon, icon);
        QFETCH(QString, press);
        QFETCH(QStringList, labels);
        QFETCH(QMessageBox::Icon, shownIcon);
        QFETCH(Answer, answer);
        QFETCH(QString, text);
        QFETCH(QString, shown);

        QString title, shownText;
        QStringList shownLabels;
        QMessageBox::Icon iconShown = QMessageBox::NoIcon;
        bool modal = false;
        int width = 0;
        BoxAnswerer answerer([&](QMessageBox* box) {
            title = box->windowTitle();
            width = box->width();
            shownText = box->text();
            iconShown = box->icon();
            modal = box->isModal();
            for (QAbstractButton* button : box->buttons())
                shownLabels << button->text();
            if (press == "Esc") {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            // Only a button whose text equals press is clicked. If none matches, the box stays
            // open, and BoxAnswerer reports the labels it found.
            for (QAbstractButton* button : box->buttons())
                if (button->text() == press)
                    button->click();
        });

        QtMessageBoxes boxes;
        // Show blocks in the box's own event loop; the answerer acts from inside that loop and
        // answers the box there.
        const Answer given = boxes.Show(nullptr, text, buttons, icon);
        // Checked before the answer, so a box that never appeared is reported as that rather than
        // as a wrong answer.
        QVERIFY2(answerer.Problem().isEmpty(), qPrintable(answerer.Problem()));
        QCOMPARE(given, answer);
        QCOMPARE(title, QString("Kiv-Soft Hopolo 3.01"));
        // Room for the whole title in a bold title bar, with the window's icon and three
        // buttons beside it.
        QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        titleFont.setBold(true);
        const QFontMetrics titleMetrics(titleFont);
        // The width must fit the bold title plus four line heights, one for the window icon and
        // three for the title-bar buttons. For example, a 200-pixel title at a line height of 20
        // needs at least 280 pixels.
        QVERIFY2(width >= titleMetrics.horizontalAdvance(title) + 4 * titleMetrics.height(),
                 qPrintable(QStringLiteral("the box is %1 pixels wide").arg(width)));
        QCOMPARE(shownText, shown);
        QCOMPARE(iconShown, shownIcon);
        QVERIFY(modal);
        // Sorted because the order of buttons() follows the box's layout; the expected lists are
        // written in sorted order.
        shownLabels.sort();
        QCOMPARE(shownLabels, labels);
    }

    // The stand-in xdg-open writes its folder, its argument count and each argument
    // (NUL-ended) to a file, so that exactly what xdg-open would receive can be compared.
    void realHandOverPassesOneArgument_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("argument");
        // If this ever passed through a shell, the command substitutions, pipe and redirection
        // would create files in the working folder. The final entryList check only allows the
        // record file.
        const QString metachars = "http://x/?a=1&b=$(touch pwned);c `touch pwned2` | >pwned3";
        QTest::newRow("shell metacharacters") << metachars << metachars.toUtf8();
        QTest::newRow("about:blank") << "about:blank" << QByteArray("about:blank");
        QTest::newRow("www. without scheme") << "www.example.de/a b"
                                             << QByteArray("http://www.example.de/a b");
        // A leading dash gets ./ in front, so xdg-open receives it as a path and not as an option.
        QTest::newRow("leading dash") << "--help" << QByteArray("./--help");
        QTest::newRow("Western letters as UTF-8")
            << QString::fromUtf8("http://bär.example/´") << QByteArray("http://b\xC3\xA4r.example/\xC2\xB4");
    }

    void realHandOverPassesOneArgument()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, argument);

        QTemporaryDir bin;
        QTemporaryDir work;
        QVERIFY(bin.isValid() && work.isValid());
        const QString record = work.filePath("record");
        // The script records pwd, then $#, then each argument ended by a NUL. It writes to a .part
        // file and renames it, so once record exists its contents are complete.
        WriteFile(bin.path(), "xdg-open",
                  "#!/bin/sh\n"
                  "{ pwd; echo \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; }"
                  " > \"$HOPOLO_TEST_RECORD.part\"\n"
                  "mv \"$HOPOLO_TEST_RECORD.part\" \"$HOPOLO_TEST_RECORD\"\n");
        QVERIFY(QFile::setPermissions(bin.filePath("xdg-open"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray oldPath = qgetenv("PATH");
        // The temporary bin goes first on PATH so that its xdg-open is found. PATH is restored as
        // soon as Execute returns, so the test expects the program to be found and started within
        // that call.
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
        qputenv("HOPOLO_TEST_RECORD", QFile::encodeName(record));

        XdgShell shell;
        shell.Execute(target, work.path(), {});
        qputenv("PATH", oldPath);

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        const QByteArray recorded = ReadFile(work.path(), "record");
        const QList<QByteArray> lines = recorded.split('\n');
        QVERIFY(lines.size() >= 3);
        // Compared as canonical paths because a temporary path may pass through symbolic links.
        // The first line shows that the folder argument becomes the child's working directory.
        QCOMPARE(QFileInfo(QString::fromLocal8Bit(lines[0])).canonicalFilePath(),
                 QFileInfo(work.path()).canonicalFilePath());
        QCOMPARE(lines[1], QByteArray("1"));
        // The arguments start after two lines and their two newlines. For example, pwd "/tmp/w" (6
        // bytes) and count "1" (1 byte) give a start of 6 + 1 + 2 = 9.
        const qsizetype start = lines[0].size() + lines[1].size() + 2;
        QCOMPARE(recorded.mid(start), argument + '\0');
        QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList{"record"});
    }

    // xdg-open ends with the error of the program it hands the target to, or with its own when
    // it finds none; with no xdg-open at all, nothing can be started.
    void realHandOverTellsFailure_data()
    {
        // The script first creates a file next to itself, named after $0 plus ".ran", so the test
        // can tell that it actually ran.
        QTest::addColumn<QByteArray>("standIn"); // the script; empty: no xdg-open anywhere
        QTest::addColumn<bool>("fails");
        QTest::newRow("taken") << QByteArray("exit 0") << false;
        QTest::newRow("no program for it") << QByteArray("exit 3") << true;
        QTest::newRow("no xdg-open") << QByteArray() << true;
    }

    void realHandOverTellsFailure()
    {
        QFETCH(QByteArray, standIn);
        QFETCH(bool, fails);

        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        if (!standIn.isEmpty()) {
            WriteFile(bin.path(), "xdg-open", QByteArray("#!/bin/sh\n: > \"$0.ran\"\n") + standIn + "\n");
            QVERIFY(QFile::setPermissions(bin.filePath("xdg-open"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        const QByteArray oldPath = qgetenv("PATH");
        // Here PATH holds only the temporary folder, so the row without a script finds no xdg-open
        // at all.
        qputenv("PATH", QFile::encodeName(bin.path()));

        int failures = 0;
        bool inside = true;
        XdgShell shell;
        // The failure report must come later, from the event loop. The inside flag is still true
        // only while Execute runs, which catches a report made synchronously.
        shell.Execute("http://x.example/", QString(), [&](Shell::Failure failure) {
            QVERIFY2(!inside, "told from within Execute");
            QCOMPARE(failure, Shell::Failure::NotTaken);
            ++failures;
        });
        inside = false;
        qputenv("PATH", oldPath);

        // On success the test waits until the script has run, then 300 ms more for any late
        // failure report. The final 50 ms lets a second report in the failing case show up before
        // the count is compared.
        if (fails) {
            QTRY_COMPARE_WITH_TIMEOUT(failures, 1, 10000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bin.filePath("xdg-open.ran")), 10000);
            QTest::qWait(300);
        }
        QTest::qWait(50);
        QCOMPARE(failures, fails ? 1 : 0);
    }

    // A browser that never answers keeps xdg-open waiting: Enter held to the list over and over
    // starts no more than the bound of hand-overs, each press beyond it is told, and the end of
    // the program ends those under way.
    void handOversUnderWayAreBounded()
    {
        // Each xdg-open leaves an empty file named after its PID in started. exec keeps that PID
        // for the sleep, so kill can probe the process that keeps waiting.
        QTemporaryDir bin, work, started;
        QVERIFY(bin.isValid() && work.isValid() && started.isValid());
        WriteFile(bin.path(), "xdg-open", "#!/bin/sh\n: > \"$HOPOLO_TEST_STARTED/$$\"\nexec sleep 600\n");
        QVERIFY(QFile::setPermissions(bin.filePath("xdg-open"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        WriteFile(work.path(), "dat1.kiv", "Alpha\r\n");
        WriteFile(work.path(), "dat2.kiv", "http://alpha.example/\r\n");
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
        qputenv("HOPOLO_TEST_STARTED", QFile::encodeName(started.path()));

        FakeServices fake;
        QStringList pids;
        {
            XdgShell shell;
            // Uses the real XdgShell, while messages, program end and waiting come from the fakes,
            // so refusals are counted instead of shown.
            Services services{fake.messages, shell, fake.end, {}, fake.waiting};
            Manager manager(QFile::encodeName(work.path()).toStdString(), services);
            manager.show();
            QVERIFY(QTest::qWaitForWindowActive(&manager));
            auto* htt = manager.findChild<NamesList*>("htt");
            QVERIFY(htt);
            constexpr int Presses = 20;
            // All twenty presses are queued before any hand-over can end, since every xdg-open
            // sleeps. Every press beyond XdgShell::MaxUnderWay must be refused with a message.
            for (int press = 0; press < Presses; ++press)
                QTest::keyClick(htt, Qt::Key_Return);
            // Restored once the presses are made; the hand-overs that were started have already
            // found the script.
            qputenv("PATH", oldPath);

            QTRY_COMPARE(fake.messages.shown.size(), size_t(Presses - XdgShell::MaxUnderWay));
            for (const ShownMessage& shown : fake.messages.shown)
                QCOMPARE(shown.text, Utf8("Der Link ( http://alpha.example/ ) konnte nicht "
                                          "geöffnet werden!\nDer Webbrowser antwortet nicht."));
            auto startedNow = [&] { return QDir(started.path()).entryList(QDir::Files); };
            QTRY_COMPARE_WITH_TIMEOUT(startedNow().size(), XdgShell::MaxUnderWay, 10000);
            // The extra 200 ms lets a late surplus start appear before the second count, which
            // must still equal the bound.
            QTest::qWait(200);
            pids = startedNow();
            QCOMPARE(pids.size(), XdgShell::MaxUnderWay);
            for (const QString& pid : pids)
                QVERIFY2(::kill(pid.toInt(), 0) == 0, qPrintable(pid + " is not running"));
        }
        // Once the block ends, the Manager and XdgShell are destroyed. Every recorded process must
        // be gone by then, and no end status may have been requested along the way.
        for (const QString& pid : pids)
            QVERIFY2(::kill(pid.toInt(), 0) != 0, qPrintable(pid + " outlived the program"));
        QVERIFY(fake.end.statuses.empty());
    }

    // ShellOpen must show the wait pointer during the shell call and restore the arrow afterwards.
    // With failOnCall set to 2, the second call throws Error, and the override pointer must still
    // be cleared on that path.
    void busyPointerLastsForTheHandOver()
    {
        RecordingShell shell;
        ShellOpen(shell, "about:blank", QString(), {});
        QCOMPARE(shell.calls.size(), size_t(1));
        QCOMPARE(shell.calls[0].pointer, Qt::WaitCursor);
        QCOMPARE(PointerShape(), Qt::ArrowCursor);

        shell.failOnCall = 2;
        QVERIFY_THROWS_EXCEPTION(Error, ShellOpen(shell, "x", QString(), {}));
        QCOMPARE(shell.calls[1].pointer, Qt::WaitCursor);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void guardReportsAndEnds_data()
    {
        // The code selects what the action throws: nothing, the program's Error, a standard
        // exception, or a plain int.
        QTest::addColumn<int>("thrown"); // 0 nothing, 1 the program's error, 2 std, 3 other
        QTest::addColumn<QString>("named");
        QTest::newRow("no error") << 0 << QString();
        QTest::newRow("program error") << 1 << "Datei nicht gefunden: dat2.kiv";
        QTest::newRow("standard exception") << 2 << "vector::at";
        QTest::newRow("anything else") << 3 << "Unbekannter Fehler";
    }

    void guardReportsAndEnds()
    {
        QFETCH(int, thrown);
        QFETCH(QString, named);
        FakeServices fake;
        bool after = false;
        // Any exception leads to exactly one critical message with an OK button naming the error,
        // and to a program end with status 1. With no exception, the action runs to its end and
        // nothing is shown or ended.
        Guard(fake.services, nullptr, [&] {
            if (thrown == 1)
                throw Error("Datei nicht gefunden: dat2.kiv");
            if (thrown == 2)
                throw std::out_of_range("vector::at");
            if (thrown == 3)
                throw 42;
            after = true;
        });
        if (thrown == 0) {
            QVERIFY(after);
            QVERIFY(fake.messages.shown.empty());
            QVERIFY(fake.end.statuses.empty());
            return;
        }
        QCOMPARE(fake.messages.shown.size(), size_t(1));
        QCOMPARE(fake.messages.shown[0].icon, MessageIcon::Critical);
        QCOMPARE(fake.messages.shown[0].buttons, MessageButtons::Ok);
        QVERIFY2(fake.messages.shown[0].text.contains(named),
                 qPrintable(fake.messages.shown[0].text));
        QCOMPARE(fake.end.statuses, std::vector<int>{1});
    }

    void guardTellsABusyListAndGoesOn()
    {
        FakeServices fake;
        // FolderBusy is handled apart from other errors: its two texts are joined with one space
        // and shown as information, and the program goes on without any end status.
        Guard(fake.services, nullptr, [&] {
            throw FolderBusy("Ein anderes Programm ändert gerade die Liste (/tmp/liste).",
                             "Es wurde nichts geändert; bitte versuchen Sie es gleich noch einmal.");
        });
        QCOMPARE(fake.messages.shown.size(), size_t(1));
        QCOMPARE(fake.messages.shown[0].text,
                 Utf8("Ein anderes Programm ändert gerade die Liste (/tmp/liste). Es wurde nichts "
                      "geändert; bitte versuchen Sie es gleich noch einmal."));
        QCOMPARE(fake.messages.shown[0].icon, MessageIcon::Information);
        QCOMPARE(fake.messages.shown[0].buttons, MessageButtons::Ok);
        QVERIFY(fake.end.statuses.empty());
    }

    void realEndStopsEveryLoop()
    {
        // End(3) is called from inside a nested loop. It must stop that loop, make a loop started
        // afterwards return at once, hide the window, and make QApplication::exec return 3.
        QtProgramEnd end;
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // As from an action run while a message box or menu has its own loop open.
        bool nestedReturned = false;
        bool laterLoopReturned = false;
        // A zero-delay shot only runs once QApplication::exec below is running, so the nested loop
        // really sits inside the main loop.
        QTimer::singleShot(0, &window, [&] {
            QEventLoop nested;
            QTimer::singleShot(0, &window, [&] { end.End(3); });
            nested.exec();
            nestedReturned = true;
            // A loop started after the end returns at once.
            QEventLoop later;
            later.exec();
            laterLoopReturned = true;
        });
        // Should a loop run on, it is stopped here, so that the test fails at once.
        bool stuck = false;
        // A safety shot: if any loop keeps running, it forces the main loop out with −1, and the
        // stuck flag turns that into a failure.
        QTimer::singleShot(5000, &window, [&] {
            stuck = true;
            QCoreApplication::exit(-1);
        });
        const int status = QApplication::exec();
        QVERIFY2(!stuck, "an event loop still ran five seconds after the end");
        QCOMPARE(status, 3);
        QVERIFY(nestedReturned);
        QVERIFY(laterLoopReturned);
        QVERIFY(!window.isVisible());
        QCOMPARE(end.Requested(), std::optional<int>(3));
    }

    void programIcon_data()
    {
        QTest::addColumn<int>("size");
        // One row for each entry of IconSizes, named like "32x32".
        for (int size : IconSizes)
            QTest::addRow("%dx%d", size, size) << size;
    }

    void programIcon()
    {
        QFETCH(int, size);
        const QImage icon = DrawProgramIcon(size);
        QCOMPARE(icon.size(), QSize(size, size));
        int blue = 0, brown = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QColor c = icon.pixelColor(x, y);
                // Every pixel must be fully opaque.
                QCOMPARE(c.alpha(), 255);
                blue += SaturatedBlue(c);
                brown += Brown(c);
            }
        }
        // Shares of the picture as at 32 × 32: at least 200 and 40 of its 1024 pixels.
        const int pixels = size * size;
        // The shares are scaled from the 32 × 32 counts. At 64 × 64 (4096 pixels), blue needs at
        // least 800 pixels and brown at least 160.
        QVERIFY2(blue * 1024 >= 200 * pixels, qPrintable(QString::number(blue)));
        QVERIFY2(brown * 1024 >= 40 * pixels, qPrintable(QString::number(brown)));
        // The square shows at the corners without nodes; the nodes sit at top right and
        // bottom left (looked at just below and right of their centres, past the highlight).
        auto at = [size](qreal x32, qreal y32) {
            // Maps a point on the 32-unit grid to this size, truncating. At size 48, (27.8, 5.8)
            // becomes (41, 8).
            return QPoint(int(x32 * size / 32), int(y32 * size / 32));
        };
        QVERIFY(SaturatedBlue(icon.pixelColor(at(3, 3))));
        QVERIFY(SaturatedBlue(icon.pixelColor(at(28, 28))));
        QVERIFY(Dark(icon.pixelColor(at(27.8, 5.8))));
        QVERIFY(Dark(icon.pixelColor(at(5.8, 27.8))));

        // The icon of the windows and the Info dialog is the picture it has always been.
        if (size == 32) {
            QImage golden;
            QVERIFY(golden.load(QStringLiteral(HOPOLO_GOLDEN_ICON)));
            // Only the 32-pixel drawing is checked against the stored reference image, after
            // converting that image to RGB32.
            QCOMPARE(golden.convertToFormat(QImage::Format_RGB32), icon);
        }

        // The file the package installs holds the same picture in 24-bit colour.
        QImage file;
        QVERIFY(file.load(QStringLiteral("%1/%2x%2/apps/%3.png")
                              .arg(HOPOLO_ICON_FOLDER).arg(size).arg(HOPOLO_APP_ID)));
        // The installed file must have no alpha channel, yet after conversion it must equal the
        // opaque drawn icon pixel for pixel.
        QVERIFY(!file.hasAlphaChannel());
        QCOMPARE(file.depth(), 32); // Qt reads 24-bit PNG as RGB32
        QCOMPARE(file.convertToFormat(QImage::Format_RGB32), icon);
    }
};

// QTEST_MAIN creates the QApplication that the widgets, pointers and event loops need. Including
// the moc output is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(ServicesTest)
#include "services_test.moc"
