// The window "Morvane.Pc´s Software (Info)": its place and look, its keys, and the hand-over
// of the maker's web page.

#include "dialog_fixture.h"

#include "store/list_store.h"
#include "ui/desktop.h"

#include <QFontInfo>
#include <QPushButton>
#include <QScreen>

using namespace hopolo;
using namespace hopolo::test;

class InfoTest : public QObject {
    Q_OBJECT

private:
    // A new fixture for each test function, made in init and dropped in cleanup, so no window and
    // no recorded hand-over carries over from one test into the next.
    std::unique_ptr<DialogFixture> f_;

    // Starts the program on a one-entry list, the name "a" with a scheme-less link, and opens the
    // Info window over it; every test function that calls this gets a window from its own fresh
    // fixture.
    QWidget* OpenInfo()
    {
        f_->Start("a\r\n", "www.a.example\r\n");
        return f_->Open(DialogKind::Info);
    }

private slots:
    // The windows as the program shows them, after its own start-up.
    void initTestCase() { SetUpApplication(*qApp); }

    void init() { f_ = std::make_unique<DialogFixture>(); }
    void cleanup()
    {
        // Every test must leave the pointer as it found it; a busy pointer still set here means a
        // hand-over did not put it back.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        f_.reset();
    }

    void window()
    {
        QWidget* info = OpenInfo();
        QCOMPARE(info->windowTitle(), QString::fromUtf8("Morvane.Pc´s Software (Info)"));
        QCOMPARE(info->size(), QSize(382, 237));
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(info->minimumSize(), info->maximumSize());
        // Owned by the main window: no task-bar entry of its own.
        QCOMPARE(info->windowType(), Qt::Dialog);
        QCOMPARE(info->windowHandle()->transientParent(), f_->manager->windowHandle());
        // The place is measured from the screen's corner, not from the main window's: 156 pixels
        // right and 129 down.
        QCOMPARE(info->geometry().topLeft(), info->screen()->geometry().topLeft() + QPoint(156, 129));

        const QString notice = info->findChild<QLabel*>("lblDisclaimer")->text();
        // Two line breaks, so the notice stands on three lines, the last of them ending with the
        // maker's link.
        QCOMPARE(notice.count('\n'), 2);
        QVERIFY(notice.contains(QString::fromUtf8("Morvane.Pc´s Software")));
        QVERIFY(notice.endsWith(QString::fromLatin1(MakerLink)));
        // The notice's accessible name is its whole text, line breaks included.
        QCOMPARE(AccessibleName(info->findChild<QLabel*>("lblDisclaimer")), notice);

        // Command1, whose caption is "Kiv-Soft", comes first and so has the focus as the window
        // opens; the keys rows count their Tab presses from it.
        QCOMPARE(TabChain(info), (QStringList{"Command1", "Picture1", "Command2"}));
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("announced"); // null: the caption

        // Twips to pixels: (twips + 7) / 15. The version line is announced with the title above
        // it: as the window opens, a screen reader reads no label of a single word.
        QTest::newRow("lblTitle") << "lblTitle" << QRect(8, 16, 259, 32) << "Hopolo" << QString();
        QTest::newRow("lblVersion") << "lblVersion" << QRect(8, 52, 259, 15) << "Version : 3.01"
                                    << "Hopolo Version : 3.01";
        QTest::newRow("lblDescription")
            << "lblDescription" << QRect(8, 75, 259, 78)
            << "Hopolo ist ein Tool zum verwalten der Webseiten, die man so im Alltag braucht! " << QString();
        QTest::newRow("Picture1") << "Picture1" << QRect(336, 8, 36, 36) << "Hopolo" << QString();
        // Together the two lines form the rule: a one-pixel line at y 163 over a two-pixel line at
        // y 164 that starts one pixel further right; fontsAndColours reads their pixels back.
        QTest::newRow("Line1(1)") << "Line1(1)" << QRect(6, 163, 371, 1) << QString() << QString();
        QTest::newRow("Line1(0)") << "Line1(0)" << QRect(7, 164, 370, 2) << QString() << QString();
        QTest::newRow("lblDisclaimer") << "lblDisclaimer" << QRect(16, 176, 258, 55) << QString() << QString();
        // OK and Kiv-Soft are both 84 by 23, one above the other, 32 pixels apart at the same x.
        QTest::newRow("Command2") << "Command2" << QRect(288, 176, 84, 23) << "OK" << QString();
        QTest::newRow("Command1") << "Command1" << QRect(288, 208, 84, 23) << "Kiv-Soft" << QString();
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);
        QFETCH(QString, announced);
        // Each row checks one control, found by object name, against its place, its caption and,
        // where the row gives one, what a screen reader announces.
        CheckControl(OpenInfo(), name, place, caption, announced);
    }

    void fontsAndColours()
    {
        QWidget* info = OpenInfo();
        const QColor black(Qt::black);
        for (const char* name : {"lblTitle", "lblVersion", "lblDescription", "lblDisclaimer"}) {
            auto* label = info->findChild<QLabel*>(name);
            QCOMPARE(label->font().pointSizeF(), 9.75);
            // QFontInfo reports the font as actually resolved, so boldness and proportional
            // spacing are checked as drawn, not merely as asked for.
            QVERIFY2(QFontInfo(label->font()).bold(), name);
            QVERIFY2(!QFontInfo(label->font()).fixedPitch(), name);
            const QColor text = label->palette().color(QPalette::WindowText);
            QCOMPARE(text, black);
        }
        for (const char* name : {"Command1", "Command2"}) {
            auto* button = info->findChild<QPushButton*>(name);
            QCOMPARE(button->font().pointSizeF(), 8.25);
            QVERIFY2(QFontInfo(button->font()).bold(), name);
        }

        const QImage shot = info->grab().toImage();
        const QRgb blue = QColor(37, 153, 231).rgb();
        // Worked from the rows of controls_data: lblDescription spans x 8 to 266 and y 75 to 152,
        // so (260, 150) lies inside it beyond its text; the rule gives grey at y 163 and white at
        // y 164 and 165.
        QCOMPARE(shot.pixel(260, 150), blue);                   // inside lblDescription, past its text
        QCOMPARE(shot.pixel(200, 162), blue);                   // above the rule
        QCOMPARE(shot.pixel(200, 163), QColor(128, 128, 128).rgb());
        QCOMPARE(shot.pixel(200, 164), QColor(Qt::white).rgb());
        QCOMPARE(shot.pixel(200, 165), QColor(Qt::white).rgb());
        QCOMPARE(shot.pixel(200, 166), blue);                   // below the rule
        // (294, 187) lies inside OK's rectangle 288,176,84,23, and (294, 219) lies inside
        // Kiv-Soft's rectangle 288,208,84,23.
        QCOMPARE(shot.pixel(294, 187), QColor(45, 236, 236).rgb()); // the face of "OK"
        QCOMPARE(shot.pixel(294, 219), QColor(45, 236, 236).rgb()); // the face of "Kiv-Soft"
    }

    void keys_data()
    {
        QTest::addColumn<int>("tabs"); // Tab presses after opening, from "Kiv-Soft"
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");

        // Along the tab chain Kiv-Soft, Picture1, OK: zero presses leave the focus on Kiv-Soft,
        // one on the picture, two on OK.
        QTest::newRow("Esc right after opening") << 0 << int(Qt::Key_Escape) << true;
        QTest::newRow("Enter right after opening presses Kiv-Soft") << 0 << int(Qt::Key_Return) << false;
        QTest::newRow("keypad Enter presses Kiv-Soft") << 0 << int(Qt::Key_Enter) << false;
        QTest::newRow("Enter on the picture presses OK") << 1 << int(Qt::Key_Return) << true;
        QTest::newRow("Esc on the picture") << 1 << int(Qt::Key_Escape) << true;
        QTest::newRow("Enter on OK") << 2 << int(Qt::Key_Return) << true;
        QTest::newRow("Space on OK") << 2 << int(Qt::Key_Space) << true;
    }

    void keys()
    {
        QFETCH(int, tabs);
        QFETCH(int, key);
        QFETCH(bool, closes);

        QPointer<QWidget> info = OpenInfo();
        // The main window is hidden first, so the last check can show that neither closing Info
        // nor pressing Kiv-Soft brings it back.
        f_->manager->hide();
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(info->windowHandle(), Qt::Key_Tab);
        QTest::keyClick(info->windowHandle(), Qt::Key(key));

        if (closes) {
            // QTRY, because the window is gone only after events run; the QPointer turns null once
            // it is destroyed.
            QTRY_VERIFY(info.isNull());
            // No key that closes the window hands anything over.
            QVERIFY(f_->fake.shell.calls.empty());
        } else {
            QVERIFY(info->isVisible());
            const std::vector<HandOver>& calls = f_->fake.shell.calls;
            // The maker's page alone, from the program's folder, under the busy pointer.
            QCOMPARE(calls.size(), size_t(1));
            QCOMPARE(calls[0].target, QString::fromLatin1(MakerLink));
            // The maker's page is handed over with the program's folder as working folder, while
            // links from the list go with an empty one.
            QCOMPARE(calls[0].workingDir, f_->program.path());
            QCOMPARE(calls[0].pointer, Qt::WaitCursor);
        }
        // The main window stays as it was.
        QVERIFY(f_->manager->isHidden());
        // No key here ends the program.
        QVERIFY(f_->fake.end.statuses.empty());
    }
};

// QTEST_MAIN makes the application object and runs each private slot as a test function, each
// data-driven one once per row.
QTEST_MAIN(InfoTest)
#include "info_test.moc"
