// The program among the desktop's others, after its own start-up: Qt's texts in German, the
// program font in the menus, pop-up menus and message boxes, the window icon at every size,
// and the desktop entry and metainfo that name what the running program calls itself.

#include "dialog_fixture.h"

#include "platform/messages.h"
#include "resources/program_icon.h"
#include "ui/desktop.h"
#include "ui/look.h"

#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

using namespace hopolo;
using namespace hopolo::test;

namespace {

// A right-click in the text box as the window system delivers it, and the pop-up menu it
// opens (null when none opens).
QMenu* RightClick(QLineEdit* box)
{
    QWidget* window = box->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {},
                      box->mapTo(window, box->rect().center()));
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Each entry of menu as it reads: its text without the accelerator marks, then a tab and its
// key when it has one; separators are "-".
QStringList Entries(const QMenu* menu)
{
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            entries << QStringLiteral("-");
            continue;
        }
        QString entry = QString(action->text()).remove(QLatin1Char('&'));
        if (!action->shortcut().isEmpty())
            entry += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::NativeText);
        entries << entry;
    }
    return entries;
}

QStringList EnglishEntries()
{
    return {"Undo\tCtrl+Z",  "Redo\tCtrl+Y", "-",         "Cut\tCtrl+X",
            "Copy\tCtrl+C",  "Paste\tCtrl+V",      "Delete",    "-",
            "Select All\tCtrl+A"};
}

// The name box of the Add dialog, opened from a main window over a fresh list.
QLineEdit* AddDialogNameBox(DialogFixture& f)
{
    f.Start("a\r\n", "www.a.example\r\n");
    QWidget* add = f.Open(DialogKind::Add);
    return add ? add->findChild<QLineEdit*>("Text1") : nullptr;
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Before the start-up: without Qt's translation file nothing is installed and a text
        // box's menu stays in Qt's English.
        QTemporaryDir empty;
        QVERIFY(!InstallQtTranslations(*qApp, empty.path()));
        {
            DialogFixture f;
            QLineEdit* box = AddDialogNameBox(f);
            QVERIFY(box);
            QMenu* menu = RightClick(box);
            QVERIFY(menu);
            QCOMPARE(Entries(menu), EnglishEntries());
            menu->close();
        }

        SetUpApplication(*qApp);
    }

    void textBoxMenuIsGerman()
    {
        const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(translations + "/qtbase_de.qm")) {
            const QString missing = "no qtbase_de.qm in " + translations +
                                    " (Debian package qt6-translations-l10n)";
            // CI installs everything the tests use, so there a missing file is a fault.
            if (qgetenv("CI") == "true")
                QFAIL(qPrintable(missing));
            QSKIP(qPrintable(missing));
        }
        DialogFixture f;
        QLineEdit* box = AddDialogNameBox(f);
        QVERIFY(box);
        box->setText("www.a.example");
        box->selectAll();
        QMenu* menu = RightClick(box);
        QVERIFY(menu);
        QCOMPARE(Entries(menu),
                 (QStringList{Utf8("Rückgängig\tStrg+Z"), "Wiederherstellen\tStrg+Y", "-",
                              "Ausschneiden\tStrg+X", "Kopieren\tStrg+C", Utf8("Einfügen\tStrg+V"),
                              Utf8("Löschen"), "-", Utf8("Alles auswählen\tStrg+A")}));
        // The German entries still do their work: "Löschen" empties the box.
        for (QAction* action : menu->actions())
            if (action->text() == Utf8("Löschen"))
                action->trigger();
        menu->close();
        QCOMPARE(box->text(), QString());
    }

    void programFontEverywhere_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("Extra menu") << "extra";
        QTest::newRow("text box's pop-up menu") << "context";
        QTest::newRow("message box") << "box";
    }

    // Each shows in exactly the font the main window and its menu bar have.
    void programFontEverywhere()
    {
        QFETCH(QString, what);
        DialogFixture f;
        QLineEdit* box = AddDialogNameBox(f);
        QVERIFY(box);
        QMenuBar* bar = f.manager->menuBar();
        QCOMPARE(bar->font(), ProgramFont());

        QFont shown;
        QString family;
        if (what == "extra") {
            auto* extra = f.manager->findChild<QMenu*>("mnuextra");
            QVERIFY(extra);
            QTest::mouseClick(bar, Qt::LeftButton, {},
                              bar->actionGeometry(extra->menuAction()).center());
            QTRY_COMPARE(QApplication::activePopupWidget(), extra);
            shown = extra->font();
            family = QFontInfo(extra->font()).family();
            extra->close();
        } else if (what == "context") {
            QMenu* menu = RightClick(box);
            QVERIFY(menu);
            shown = menu->font();
            family = QFontInfo(menu->font()).family();
            menu->close();
        } else {
            // Read from inside the box's own loop, once it shows.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* shownBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!shownBox)
                    return;
                poll.stop();
                const auto* label = shownBox->findChild<QLabel*>("qt_msgbox_label");
                if (label && label->text() == Utf8("Sie müssen einen Namen angeben!")) {
                    shown = label->font();
                    family = QFontInfo(label->font()).family();
                }
                QTest::keyClick(shownBox, Qt::Key_Escape);
            });
            poll.start(5);
            QtMessageBoxes boxes;
            boxes.Show(box->window(), Utf8("Sie müssen einen Namen angeben!"), MessageButtons::Ok,
                       MessageIcon::None);
        }
        QCOMPARE(shown, f.manager->font());
        QCOMPARE(family, QStringLiteral("Liberation Sans"));
    }

    // Every size the desktop may ask for is there, drawn at that size, not enlarged or
    // reduced from another.
    void windowIconAtEverySize()
    {
        const QIcon icon = QApplication::windowIcon();
        QList<QSize> sizes;
        for (int size : IconSizes)
            sizes << QSize(size, size);
        QCOMPARE(icon.availableSizes(), sizes);
        for (int size : IconSizes) {
            QCOMPARE(icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_RGB32),
                     DrawProgramIcon(size));
        }
    }

    // The desktop finds the running program's entry by the name it gives (Wayland's app_id)
    // and by its windows' WM_CLASS class (X11), which is the application name; the entry's
    // icon and the metainfo's component carry the same name.
    void desktopEntryNamesTheRunningProgram()
    {
        const QString id = QGuiApplication::desktopFileName();
        QCOMPARE(QFileInfo(HOPOLO_DESKTOP_FILE).fileName(), id + ".desktop");

        QSettings entry(HOPOLO_DESKTOP_FILE, QSettings::IniFormat);
        entry.beginGroup("Desktop Entry");
        QCOMPARE(entry.value("StartupWMClass").toString(), QApplication::applicationName());
        QCOMPARE(entry.value("Icon").toString(), id);
        QCOMPARE(entry.value("Exec").toString(), QStringLiteral("hopolo") /* the starter on the PATH */);
        for (int size : IconSizes)
            QVERIFY(QFile::exists(QStringLiteral("%1/%2x%2/apps/%3.png")
                                      .arg(HOPOLO_ICON_FOLDER).arg(size).arg(id)));

        QCOMPARE(QFileInfo(HOPOLO_METAINFO_FILE).fileName(), id + ".metainfo.xml");
        const QByteArray metainfo = ReadFile(QFileInfo(HOPOLO_METAINFO_FILE).path(),
                                             QFileInfo(HOPOLO_METAINFO_FILE).fileName());
        QVERIFY(metainfo.contains("<id>" + id.toUtf8() + "</id>"));
        QVERIFY(metainfo.contains("<launchable type=\"desktop-id\">" + id.toUtf8() +
                                  ".desktop</launchable>"));
        QVERIFY(metainfo.contains("<release version=\"" +
                                  QApplication::applicationVersion().toUtf8() + "\""));
    }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
