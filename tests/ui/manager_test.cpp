// The main window: start-up, the names shown, geometry, menus and pop-up, the link launcher,
// the factory reset and the error rule, each in a folder of its own.

#include "fakes.h"
#include "held_elsewhere.h"
#include "left_over_change.h"
#include "transit_time.h"
#include "window_checks.h"

#include "ui/desktop.h"
#include "ui/dialogs/dialog_window.h"
#include "ui/dialogs/dialogs.h"
#include "ui/look.h"
#include "ui/manager/manager.h"
#include "ui/names_list.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <chrono>
#include <thread>
#include <filesystem>
#include <memory>

using namespace hopolo;
using namespace hopolo::test;

// Registered so that QTest data columns and QFETCH can carry these enum types.
Q_DECLARE_METATYPE(hopolo::DialogKind)
Q_DECLARE_METATYPE(hopolo::Answer)

namespace {

// Reads the list's own selected row; -1 means nothing is chosen, which the tests compare against.
int SelectedRow(NamesList* list)
{
    return list->SelectedRow();
}

// Three entries: a name, an empty line, a name with a link of Western bytes.
const QByteArray ThreeNames = "Alpha\r\n\r\nBeta\r\n";
// Each line pairs by position with the same line of ThreeNames, so the empty name at row 1 still
// has a link, and Beta's link holds one Western byte.
const QByteArray ThreeLinks = "http://alpha.example/\r\nhttp://empty.example/\r\nhttp://b\xE4ta.example/\r\n";

// How another program changes a file.
enum class Change { RenamedOver, KeptAndRenamedOver, WrittenInPlace, RemovedAndCreated };

// Changes the file at path the way a given outside program would, so the watch tests can check
// that each way is followed; in every case path ends up holding exactly bytes.
void ChangeFile(Change how, const QString& path, const QByteArray& bytes)
{
    const QFileInfo file(path);
    switch (how) {
    case Change::KeptAndRenamedOver: // the file as it was stays, under another name
        // The hard link made first keeps the old file alive under the .alt name, so the rename
        // below replaces only the directory entry while the old file's data stays.
        std::filesystem::create_hard_link(QFile::encodeName(path).toStdString(),
                                          QFile::encodeName(path + ".alt").toStdString());
        [[fallthrough]];
    case Change::RenamedOver:
        // Written beside the target under a .neu name and then renamed over it, so path never
        // holds a half-written file.
        WriteFile(file.path(), file.fileName() + ".neu", bytes);
        std::filesystem::rename(QFile::encodeName(path + ".neu").toStdString(),
                                QFile::encodeName(path).toStdString());
        break;
    case Change::WrittenInPlace: // the same file, emptied and written
        WriteFile(file.path(), file.fileName(), bytes);
        break;
    case Change::RemovedAndCreated:
        // Long enough apart for the window to look at the folder without the file.
        if (!QFile::remove(path))
            qFatal("cannot remove %s", qPrintable(path));
        // Twice the window's follow delay, so its watch sees the folder without the file before
        // the new one appears.
        QTest::qWait(Manager::FollowDelayMs * 2);
        WriteFile(file.path(), file.fileName(), bytes);
        break;
    }
}

// A dialog of the program's pattern: a text box and an "Abbruch" that leads back.
class TestDialog : public DialogWindow {
public:
    // The name, title and two numbers go to DialogWindow unchanged; the text box gives the tests
    // something to type into, so a reused window can be told from a new one.
    explicit TestDialog(Manager& manager) : DialogWindow(manager, "test", "Test", 3000, 1500)
    {
        new QLineEdit(this);
        // "Los" captions the first command; the second, at x 90, is the one the tests click as
        // Command2 to close the dialog.
        AddCommands("Los", QRect(0, 40, 80, 25), QRect(90, 40, 80, 25));
    }

private:
    // Does nothing, so pressing the first command never changes the list.
    void Work() override {}
};

} // namespace

// Registered so the followsChangesMadeElsewhere rows can carry a Change.
Q_DECLARE_METATYPE(Change)

// What another copy of the program, or a sync tool, does to a list of Forum (f1), Wetter,
// Forum (f2) while the second Forum is chosen in the window.
enum class Meanwhile { DeletesTheOtherAndAddsOne, AddsOne, DeletesTheChosen, SwapsTheirOrder, ChangesTheChosensLink };

// Registered so the chosenOfEqualNamesAfterAnotherCopysChange rows can carry a Meanwhile.
Q_DECLARE_METATYPE(Meanwhile)

class ManagerTest : public QObject {
    Q_OBJECT

private:
    // A new temporary folder for each test, made in init; its files are the list under test.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<FakeServices> fake_;
    // Each dialog kind the window asked a factory for, in order; when the window brings an open
    // dialog forward instead of making one, nothing is added.
    std::vector<DialogKind> opened_;
    // The last TestDialog made; being a QPointer, it turns null once that window is destroyed.
    QPointer<QWidget> lastDialog_;

    QString Folder() const { return dir_->path(); }

    // A main window for the test's folder, whose dialog kinds each open a plain window that
    // the test can see opened.
    std::unique_ptr<Manager> MakeManagerWithThreeEntries()
    {
        // Written before the window is made, so its start reads Alpha, an empty line and Beta.
        WriteFile(Folder(), "dat1.kiv", ThreeNames);
        WriteFile(Folder(), "dat2.kiv", ThreeLinks);
        return MakeManager();
    }

    std::unique_ptr<Manager> MakeManager()
    {
        // The window gets the fake services: message boxes answer from the script, and hand-overs
        // are only recorded.
        auto manager = std::make_unique<Manager>(Folder().toStdString(), fake_->services);
        for (DialogKind kind : {DialogKind::Info, DialogKind::Add, DialogKind::Delete,
                                DialogKind::Rename, DialogKind::Export, DialogKind::Import}) {
            // Replaces the factory of each of the six kinds; each call records its kind and makes
            // a TestDialog owned by the window passed in, which the window then shows.
            manager->SetDialogFactory(kind, [this, kind](Manager& owner) {
                opened_.push_back(kind);
                lastDialog_ = new TestDialog(owner);
                return lastDialog_.data();
            });
        }
        return manager;
    }

    static void ShowActive(QWidget& window)
    {
        window.show();
        // Waits until the window system makes the window active, so focus and key tests start from
        // the main window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    // The names list is found by its object name "htt".
    static NamesList* Htt(Manager& manager) { return manager.findChild<NamesList*>("htt"); }

    static QPoint RowCentre(NamesList* list, int row)
    {
        // The centre of a row's rectangle in viewport coordinates, used as the click point; the
        // row must already be laid out for its rectangle to be valid.
        return list->RowRect(row).center();
    }

    // A double-click as the window system delivers it: press, release, press, release.
    static void DoubleClick(NamesList* list, Qt::MouseButton button, QPoint at)
    {
        // Sent to the top-level window's handle, with the point mapped from the viewport into
        // window coordinates, so Qt routes the clicks down to the list's viewport.
        QWidget* window = list->window();
        QTest::mouseDClick(window->windowHandle(), button, {},
                           list->viewport()->mapTo(window, at));
    }

private slots:
    // The windows as the program shows them, after its own start-up.
    void initTestCase() { SetUpApplication(*qApp); }

    void init()
    {
        // A fresh folder for each test; if it cannot be made, the test stops before any window
        // reads it.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        fake_ = std::make_unique<FakeServices>();
        opened_.clear();
    }

    void cleanup()
    {
        // No test may end with the busy pointer still set.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // Dialogs marked to delete themselves on close are closed here, and their deferred
        // deletions run at once, so none of them lingers into the next test.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->testAttribute(Qt::WA_DeleteOnClose))
                window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // With no list files at all, the window seeds dat1.kiv with the default entry, shows it with
    // nothing chosen and the list focused, and tells nothing.
    void freshFolderShowsTheDefaultEntry()
    {
        auto manager = MakeManager();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        QCOMPARE(ListedNames(htt), QStringList{Utf8("Morvane.Pc´s Software")});
        // The stored name is the Western byte form of the shown one, ended with CR LF.
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"), QByteArray("Morvane.Pc\xB4s Software\r\n"));
        QCOMPARE(manager->windowTitle(), Utf8("Kiv-Soft ( Hopolo Version 3.01 )"));
        QCOMPARE(QApplication::focusWidget(), htt);
        QCOMPARE(SelectedRow(htt), -1);
        QVERIFY(fake_->messages.shown.empty());
        QVERIFY(fake_->end.statuses.empty());
    }

    void namesAppearInFileOrder()
    {
        // Duplicates, an empty line, Western bytes (E4, B4), a last line without CR LF.
        WriteFile(Folder(), "dat1.kiv", "B\xE4r\r\n\r\nB\xE4r\r\nZ\xB4z\r\nletzte");
        // Five links for the five names keep the pair even, so the start asks nothing, and the
        // links file must stay byte for byte as written.
        WriteFile(Folder(), "dat2.kiv", "1\r\n2\r\n3\r\n4\r\n5\r\n");
        auto manager = MakeManager();
        QCOMPARE(ListedNames(Htt(*manager)),
                 (QStringList{Utf8("Bär"), "", Utf8("Bär"), Utf8("Z´z"), "letzte"}));
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"), QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n"));
    }

    void failedSeedingEndsTheProgram()
    {
        // A folder in place of the names file can neither be read nor written.
        QVERIFY(QDir(Folder()).mkdir("dat1.kiv"));
        // The names file cannot be read, so seeding fails: one message tells the error, and the
        // end is noted with status 1; the window, still made, shows no names.
        auto manager = MakeManager();
        QCOMPARE(fake_->messages.shown.size(), size_t(1));
        // The program's words, and on a line of their own the folder and what the system says.
        QCOMPARE(fake_->messages.shown[0].text,
                 Utf8("Windows gibt nicht genügend Ressourcen frei, damit Hopolo weiterhin "
                      "Funktionieren kann!\nOrdner ") + Folder() +
                     ": Datei kann nicht gelesen werden: dat1.kiv (Ist ein Ordner)");
        QCOMPARE(fake_->messages.shown[0].icon, MessageIcon::Information);
        QCOMPARE(fake_->messages.shown[0].buttons, MessageButtons::Ok);
        QCOMPARE(fake_->end.statuses, std::vector<int>{1});
        QCOMPARE(Htt(*manager)->count(), 0);
    }

    void foreignJournalIsSetAsideAndToldOnce_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a link to a file of the user's") << true;
        QTest::newRow("a folder") << false;
    }

    void foreignJournalIsSetAsideAndToldOnce()
    {
        // Not the program's to apply: the start goes on with the list as it is, and says once
        // where the stranger was put.
        QFETCH(bool, link);
        // A file outside the program's folder that the link row points the journal at; it must
        // come through unchanged.
        QTemporaryDir outside;
        WriteFile(outside.path(), "thesis.odt", "mine");
        WriteFile(Folder(), "dat1.kiv", "a\r\n");
        WriteFile(Folder(), "dat2.kiv", "1\r\n");
        // The journal's file name as the program names its own; a link or a folder under that name
        // is not one it will apply.
        const QString name = QString::fromStdString(OwnJournal());
        const QString journal = QDir(Folder()).filePath(name);
        QVERIFY(link ? QFile::link(QDir(outside.path()).filePath("thesis.odt"), journal) : QDir(Folder()).mkdir(name));
        auto manager = MakeManager();
        // Runs posted events, for a message the start may show after the window's constructor has
        // returned.
        QCoreApplication::processEvents();
        QCOMPARE(fake_->messages.shown.size(), size_t(1));
        const QString text = fake_->messages.shown[0].text;
        // The message names where the stranger was moved: the journal's path with a ".fremd-"
        // suffix and more after it.
        QVERIFY2(text.startsWith(Utf8("Ein fremdes Änderungsprotokoll (") + journal + ".fremd-"), qPrintable(text));
        QVERIFY2(text.endsWith(Utf8(") wurde beiseitegelegt; die Liste blieb unverändert.")), qPrintable(text));
        QCOMPARE(fake_->messages.shown[0].icon, MessageIcon::Information);
        QVERIFY(fake_->end.statuses.empty());
        QCOMPARE(ListedNames(Htt(*manager)), QStringList{"a"});
        QCOMPARE(ReadFile(outside.path(), "thesis.odt"), QByteArray("mine"));
        // The journal's name is left free: neither a file nor a dangling link remains under it.
        QVERIFY(!QFileInfo::exists(journal) && !QFileInfo(journal).isSymLink());
    }

    // A list whose files have stood uneven: the start asks once whether to line it up, naming
    // how many lines each holds; agreed, the shorter file gets empty lines, every entry as it was.
    void unevenListIsLinedUpAtTheStartWhenTheUserAgrees()
    {
        const SettledPairs settled;
        WriteFile(Folder(), "dat1.kiv", "Erster\r\nZweiter\r\nDritter\r\n");
        WriteFile(Folder(), "dat2.kiv", "http://erster.example/\r\n");
        // The one scripted answer agrees to line the pair up; without it, the YesNo box would
        // answer No.
        fake_->messages.answers = {Answer::Yes};
        auto manager = MakeManager();
        QCOMPARE(fake_->messages.shown.size(), size_t(1));
        QCOMPARE(fake_->messages.shown[0].buttons, MessageButtons::YesNo);
        QVERIFY2(fake_->messages.shown[0].text.contains(
                     Utf8("Die Namensdatei dat1.kiv hat 3 Zeilen, die Linkdatei dat2.kiv 1 Zeile.")),
                 qPrintable(fake_->messages.shown[0].text));
        // Worked: the names file holds 3 lines and the links file 1, so two empty lines bring the
        // links file to 3, while the names file stays as it was.
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"), QByteArray("http://erster.example/\r\n\r\n\r\n"));
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"), QByteArray("Erster\r\nZweiter\r\nDritter\r\n"));
        QVERIFY(fake_->end.statuses.empty());
    }

    // A change of this machine's copy was stopped between its two swaps, then an editor saved
    // the names file: the start keeps the edit, finishes the links beside it, and says so.
    void changeStoppedAndEditedElsewhereIsSettledAndTold()
    {
        // LeftOverChange gives the files, by name and bytes, that a change stopped between its
        // swaps leaves behind for names "a" and links "1"; each is written into the folder as
        // given.
        for (const auto& [name, bytes] : LeftOverChange("", "dat1.kiv", "dat2.kiv", "a\r\n", "1\r\n"))
            WriteFile(Folder(), QString::fromStdString(name), QByteArray::fromStdString(bytes));
        // Then the names file is overwritten, standing in for the editor's save after the stop.
        WriteFile(Folder(), "dat1.kiv", "y\r\n");
        auto manager = MakeManager();
        // The message comes from the event loop after construction, so posted events are run
        // first.
        QCoreApplication::processEvents();
        QCOMPARE(fake_->messages.shown.size(), size_t(1));
        QCOMPARE(fake_->messages.shown[0].text,
                 Utf8("Eine unterbrochene Änderung der Liste wurde zu Ende geführt, ohne die Datei ")
                     + QDir(Folder()).filePath("dat1.kiv")
                     + Utf8(" zu ändern, die inzwischen ein anderes Programm geändert hat. Bitte prüfen Sie, ob jeder "
                            "Name neben seinem Link steht."));
        // The names file keeps the editor's content; the links file holds what the finished change
        // put beside it.
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"), QByteArray("y\r\n"));
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"), QByteArray("9\r\n"));
        QCOMPARE(ListedNames(Htt(*manager)), QStringList{"y"});
    }

    void geometryInPixels()
    {
        auto manager = MakeManager();
        ShowActive(*manager);
        QWidget* client = manager->centralWidget();
        // The client area starts below the menu bar, so the window's height is the client's 336
        // plus the menu bar's.
        const int menuHeight = manager->menuBar()->height();
        QCOMPARE(client->geometry(), QRect(0, menuHeight, 505, 336));
        QCOMPARE(manager->size(), QSize(505, 336 + menuHeight));
        QCOMPARE(manager->minimumSize(), manager->maximumSize());
        // Minimising is offered and maximising is not, matching the fixed size.
        QVERIFY(manager->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(manager->windowFlags() & Qt::WindowMaximizeButtonHint));

        NamesList* htt = Htt(*manager);
        CheckControl(manager.get(), "htt", QRect(16, 16, 473, 303), QString());
        // Frame2 stands at 8,0 and is 489 by 329; the list inside it stands at 16,16 and is 473 by
        // 303.
        CheckControl(manager.get(), "Frame2", QRect(8, 0, 489, 329), QString());

        // Blue around and between, the list's own colour on top of the frame.
        const QImage shot = client->grab().toImage();
        const QRgb blue = ProgramBlue().rgb();
        // Worked: x 3 is left of the frame, which starts at 8; x 12 is inside the frame but left
        // of the list, which starts at 16; y 332 is below the frame, which ends at 329.
        QCOMPARE(shot.pixel(3, 200), blue);     // window, left of the frame
        QCOMPARE(shot.pixel(12, 200), blue);    // frame, left of the list
        QCOMPARE(shot.pixel(250, 332), blue);   // window, below the frame
        // Inside the list the pixel takes the list's base colour, which must differ from the blue.
        QCOMPARE(shot.pixel(250, 200), htt->palette().color(QPalette::Base).rgb());
        QVERIFY(shot.pixel(250, 200) != blue);
    }

    void popUpRule_data()
    {
        QTest::addColumn<int>("selected");   // row selected first, -1 for none
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("popUp");
        QTest::addColumn<int>("selectedAfter");

        // The press is always on "Beta" (row 2).
        QTest::newRow("nothing selected, right") << -1 << Qt::RightButton << false << -1;
        // Rows are Alpha (0), the empty line (1) and Beta (2). With a name chosen, a right press
        // pops up the menu at the press point and keeps the choice; a left press chooses Beta;
        // every other case changes nothing.
        QTest::newRow("name selected, right") << 0 << Qt::RightButton << true << 0;
        QTest::newRow("empty line selected, right") << 1 << Qt::RightButton << false << 1;
        QTest::newRow("name selected, left") << 0 << Qt::LeftButton << false << 2;
        QTest::newRow("name selected, middle") << 0 << Qt::MiddleButton << false << 0;
        QTest::newRow("nothing selected, middle") << -1 << Qt::MiddleButton << false << -1;
    }

    void popUpRule()
    {
        QFETCH(int, selected);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, popUp);
        QFETCH(int, selectedAfter);

        auto manager = MakeManagerWithThreeEntries();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        auto* menu = manager->findChild<QMenu*>("mnubearbeiten");
        if (selected >= 0)
            QTest::mouseClick(htt->viewport(), Qt::LeftButton, {}, RowCentre(htt, selected));
        QCOMPARE(SelectedRow(htt), selected);

        const QPoint at = RowCentre(htt, 2);
        QTest::mousePress(htt->viewport(), button, {}, at);
        QCOMPARE(menu->isVisible(), popUp);
        if (popUp) {
            // The pop-up's top-left corner is the press point in global coordinates.
            QCOMPARE(menu->pos(), htt->viewport()->mapToGlobal(at));
            menu->hide();
        } else {
            // With no pop-up, the press is ended with its release, as a real click would be.
            QTest::mouseRelease(htt->viewport(), button, {}, at);
        }
        QCOMPARE(SelectedRow(htt), selectedAfter);
        // No press in any row opens a dialog or hands a link over.
        QVERIFY(opened_.empty());
        QVERIFY(fake_->shell.calls.empty());
    }

    void popUpMenuRunsTheEditCommands_data()
    {
        QTest::addColumn<int>("downs");
        QTest::addColumn<DialogKind>("kind");
        // Down presses from the top of the pop-up: one reaches Hinzufügen, two Löschen, three
        // Bearbeiten.
        QTest::newRow("Hinzufügen") << 1 << DialogKind::Add;
        QTest::newRow("Löschen") << 2 << DialogKind::Delete;
        QTest::newRow("Bearbeiten") << 3 << DialogKind::Rename;
    }

    void popUpMenuRunsTheEditCommands()
    {
        QFETCH(int, downs);
        QFETCH(DialogKind, kind);
        auto manager = MakeManagerWithThreeEntries();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        auto* menu = manager->findChild<QMenu*>("mnubearbeiten");
        // Alpha is chosen first, since a right press pops up the menu only while a name is chosen.
        QTest::mouseClick(htt->viewport(), Qt::LeftButton, {}, RowCentre(htt, 0));
        QTest::mousePress(htt->viewport(), Qt::RightButton, {}, RowCentre(htt, 0));
        QVERIFY(menu->isVisible());
        // The entry is chosen with the keys: on Qt 6.8's offscreen platform a made-up click into
        // a pop-up menu (any QMenu) closes it as a click outside would, while on a real display
        // the mouse chooses the entry as it should.
        for (int i = 0; i < downs; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        // The menu closes once the chosen entry runs, so the test waits for that.
        QTRY_VERIFY(!menu->isVisible());
        // Exactly one dialog opened, of the row's kind.
        QCOMPARE(opened_, std::vector<DialogKind>{kind});
    }

    void functionKeysOpenTheEditDialogs_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<DialogKind>("kind");
        QTest::newRow("F1") << int(Qt::Key_F1) << DialogKind::Add;
        QTest::newRow("F2") << int(Qt::Key_F2) << DialogKind::Delete;
        QTest::newRow("F3") << int(Qt::Key_F3) << DialogKind::Rename;
    }

    void functionKeysOpenTheEditDialogs()
    {
        QFETCH(int, key);
        QFETCH(DialogKind, kind);
        auto manager = MakeManager();
        ShowActive(*manager);
        // Sent to the focused list; the fresh folder's default entry is its only row.
        QTest::keyClick(Htt(*manager), Qt::Key(key));
        QCOMPARE(opened_, std::vector<DialogKind>{kind});
    }

    void menuCommands_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("menuCaption");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<DialogKind>("kind");

        QTest::newRow("Info") << "mnu" << Utf8("&Menü") << "mnuinf" << "&Info"
                              << QKeySequence() << DialogKind::Info;
        QTest::newRow("Hinzufügen") << "mnubearbeiten" << "&Bearbeiten" << "mnuadd"
                                    << Utf8("Hinzufügen") << QKeySequence(Qt::Key_F1)
                                    << DialogKind::Add;
        QTest::newRow("Löschen") << "mnubearbeiten" << "&Bearbeiten" << "mnudel"
                                 << Utf8("Löschen") << QKeySequence(Qt::Key_F2)
                                 << DialogKind::Delete;
        QTest::newRow("Bearbeiten") << "mnubearbeiten" << "&Bearbeiten" << "mnubearbei"
                                    << "&Bearbeiten" << QKeySequence(Qt::Key_F3)
                                    << DialogKind::Rename;
        QTest::newRow("Exportieren") << "mnuextra" << "&Extra" << "mnuexpor"
                                     << "Liste Exportieren" << QKeySequence()
                                     << DialogKind::Export;
        QTest::newRow("Importieren") << "mnuextra" << "&Extra" << "mnuimport"
                                     << "Liste Importieren" << QKeySequence()
                                     << DialogKind::Import;
    }

    void menuCommands()
    {
        QFETCH(QString, menu);
        QFETCH(QString, menuCaption);
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        QFETCH(DialogKind, kind);

        auto manager = MakeManager();
        // The menu is found by object name and its caption and place in the menu bar are checked;
        // then the item is looked for among that menu's own actions only.
        auto* owner = manager->findChild<QMenu*>(menu);
        QVERIFY(owner);
        QCOMPARE(owner->title(), menuCaption);
        QVERIFY(manager->menuBar()->actions().contains(owner->menuAction()));
        QAction* action = nullptr;
        for (QAction* candidate : owner->actions())
            if (candidate->objectName() == item)
                action = candidate;
        QVERIFY2(action, "the item is not in its menu");
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->shortcut(), shortcut);

        // Triggering the action opens exactly one dialog, of its kind, through the test factory.
        action->trigger();
        QCOMPARE(opened_, std::vector<DialogKind>{kind});
    }

    void dialogsOpenOnceAndAfreshAfterClosing()
    {
        auto manager = MakeManager();
        ShowActive(*manager);
        auto* add = manager->findChild<QAction*>("mnuadd");

        // The first opening makes one TestDialog and makes it the active window.
        add->trigger();
        QCOMPARE(opened_.size(), size_t(1));
        QPointer<QWidget> first = lastDialog_;
        QTRY_COMPARE(QApplication::activeWindow(), first.data());
        // Typed into the first window, so a later opening can show whether the same window came
        // back.
        first->findChild<QLineEdit*>()->setText("angefangen");

        // Opened again while open: the same window, with what the user typed, in front.
        manager->activateWindow();
        // The main window is made active first, so the next opening has to bring the dialog
        // forward again.
        QTRY_COMPARE(QApplication::activeWindow(), manager.get());
        add->trigger();
        // Still one factory call: the open window is reused.
        QCOMPARE(opened_.size(), size_t(1));
        QTRY_COMPARE(QApplication::activeWindow(), first.data());
        QCOMPARE(first->findChild<QLineEdit*>()->text(), QString("angefangen"));

        // Closed: destroyed, and the next opening starts afresh.
        first->close();
        // Closing destroys the dialog, so its QPointer turns null; QTRY waits for the deferred
        // deletion.
        QTRY_VERIFY(first.isNull());
        add->trigger();
        QCOMPARE(opened_.size(), size_t(2));
        QPointer<QWidget> second = lastDialog_;
        // A second factory call makes a new window with an empty text box.
        QVERIFY(second != first);
        QTRY_COMPARE(QApplication::activeWindow(), second.data());
        QCOMPARE(second->findChild<QLineEdit*>()->text(), QString());

        // Its "Abbruch" closes it and brings the main window back.
        manager->hide();
        // Command2 is the TestDialog's second command; the main window was hidden just before.
        QTest::mouseClick(second->findChild<QPushButton*>("Command2"), Qt::LeftButton);
        QTRY_VERIFY(second.isNull());
        // Once the dialog is gone, the main window shows again even though it was hidden.
        QVERIFY(manager->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), manager.get());

        // A kind with no window yet: nothing opens, nothing fails.
        manager->SetDialogFactory(DialogKind::Export, {});
        // With an empty factory for Export, OpenDialog returns null and the end is not noted.
        QCOMPARE(manager->OpenDialog(DialogKind::Export), nullptr);
        QVERIFY(fake_->end.statuses.empty());
    }

    void doubleClickOpensTheLink_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("link");
        // Names: "Bär´s", then "Dreimal" three times, each with a link of its own.
        QTest::newRow("Western bytes and metacharacters as stored")
            << 0 << Utf8("http://s\xC3\xA4ite.example/?a=1&b=$(x);c\xC2\xB4");
        QTest::newRow("scheme-less link as stored, the first of equal names") << 1 << "www.first.example";
        QTest::newRow("the second of equal names opens its own link") << 2 << "www.second.example";
        QTest::newRow("the third of equal names opens its own link") << 3 << "www.third.example";
    }

    void doubleClickOpensTheLink()
    {
        QFETCH(int, row);
        QFETCH(QString, link);
        // The first name holds Western bytes; its link holds a Western byte, a query string and
        // shell metacharacters, and must reach the shell as exactly the characters those bytes
        // stand for.
        WriteFile(Folder(), "dat1.kiv", "B\xE4r\xB4s\r\nDreimal\r\nDreimal\r\nDreimal\r\n");
        WriteFile(Folder(), "dat2.kiv",
                  "http://s\xE4ite.example/?a=1&b=$(x);c\xB4\r\nwww.first.example\r\n"
                  "www.second.example\r\nwww.third.example\r\n");
        auto manager = MakeManager();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);

        // Three ways to open the same row: the double-click, then Return and keypad Enter after
        // Home and Down presses; each must hand over the same link.
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, row));
        // Chosen by the keys from the top, Enter opens it the same way, and keypad Enter too.
        QTest::keyClick(htt, Qt::Key_Home);
        // Home chooses row 0, and each Down moves one row, so row presses of Down reach the row
        // under test.
        QCOMPARE(htt->SelectedRow(), 0);
        for (int down = 0; down < row; ++down)
            QTest::keyClick(htt, Qt::Key_Down);
        QTest::keyClick(htt, Qt::Key_Return);
        QTest::keyClick(htt, Qt::Key_Enter, Qt::KeypadModifier);

        // One hand-over for each of the three ways.
        QCOMPARE(fake_->shell.calls.size(), size_t(3));
        for (const HandOver& call : fake_->shell.calls) {
            QCOMPARE(call.target, link);
            QCOMPARE(call.pointer, Qt::WaitCursor);
            // Links from the list are handed over with an empty working folder, each under the
            // busy pointer.
            QCOMPARE(call.workingDir, QString());
        }
        // After all three hand-overs the pointer is back to the arrow.
        QCOMPARE(PointerShape(), Qt::ArrowCursor);
        QVERIFY(fake_->messages.shown.empty());
        QVERIFY(fake_->end.statuses.empty());
    }

    // No program takes the link: the user is told which, and the program runs on. An entry
    // without a link hands nothing over, and says so.
    void linkThatCannotBeOpenedIsTold_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("handedOver");
        QTest::addColumn<QString>("told");
        // Alpha's link is handed over and then refused; Leer's empty link line means nothing is
        // handed over at all.
        QTest::newRow("refused") << 0 << QStringList{"http://alpha.example/"}
                                 << Utf8("Der Link ( http://alpha.example/ ) konnte nicht geöffnet werden!");
        QTest::newRow("no link") << 1 << QStringList{}
                                 << Utf8("Zum Namen ( Leer ) ist kein Link gespeichert!");
    }

    void linkThatCannotBeOpenedIsTold()
    {
        QFETCH(int, row);
        QFETCH(QStringList, handedOver);
        QFETCH(QString, told);
        WriteFile(Folder(), "dat1.kiv", "Alpha\r\nLeer\r\n");
        WriteFile(Folder(), "dat2.kiv", "http://alpha.example/\r\n\r\n");
        auto manager = MakeManager();
        ShowActive(*manager);
        // Set after the start, so that from here every hand-over fails later, from the event loop,
        // with NotTaken.
        fake_->shell.refused = true;
        NamesList* htt = Htt(*manager);

        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, row));

        QStringList handed;
        for (const HandOver& call : fake_->shell.calls)
            handed << call.target;
        QCOMPARE(handed, handedOver);
        // The refusal reaches the window from a zero-length timer, so the test waits for the
        // message.
        QTRY_COMPARE(fake_->messages.shown.size(), size_t(1));
        QCOMPARE(fake_->messages.shown[0].text, told);
        QCOMPARE(fake_->messages.shown[0].icon, MessageIcon::Information);
        // A short wait, to show that the failure is told only once.
        QTest::qWait(50);
        QCOMPARE(fake_->messages.shown.size(), size_t(1));
        QVERIFY(fake_->end.statuses.empty());
        QCOMPARE(PointerShape(), Qt::ArrowCursor);
    }

    // A names file longer than its links file: a name whose line has no link opens nothing and
    // says so, whatever was opened before; never another entry's link.
    void nameWithoutALinkLineOpensNothing()
    {
        const SettledPairs settled; // uneven for good, not on its way
        WriteFile(Folder(), "dat1.kiv", "Erster\r\nZweiter\r\nDritter\r\n");
        WriteFile(Folder(), "dat2.kiv", "http://erster.example/\r\n");
        // The names file has 3 lines and the links file 1, so only Erster has a link line.
        auto manager = MakeManager();
        // The start offers to line the pair up; declined, the lines both files hold work.
        QCOMPARE(fake_->messages.shown.size(), size_t(1));
        QCOMPARE(fake_->messages.shown[0].buttons, MessageButtons::YesNo);
        // The start's question is cleared, so the counts below hold only the messages of the
        // opening attempts.
        fake_->messages.shown.clear();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);

        // Row 0 opens its link; row 2, Dritter, has no link line and is told; Return then tries
        // the focused name, still Dritter, and is told again.
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 0));
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 2));
        QTest::keyClick(htt, Qt::Key_Return);

        // One hand-over and two messages, both naming Dritter.
        QCOMPARE(fake_->shell.calls.size(), size_t(1));
        QCOMPARE(fake_->shell.calls[0].target, QString("http://erster.example/"));
        QCOMPARE(fake_->messages.shown.size(), size_t(2));
        for (const ShownMessage& message : fake_->messages.shown) {
            QCOMPARE(message.text, Utf8("Zum Namen ( Dritter ) ist kein Link gespeichert!"));
            QCOMPARE(message.icon, MessageIcon::Information);
        }
        QVERIFY(fake_->end.statuses.empty());
    }

    // Enter opens the link of the name with the focus frame, chosen or not: right after the
    // start, with nothing chosen, the first name's. Held down, it opens it once.
    void enterOpensTheFocusedName_data()
    {
        QTest::addColumn<QString>("before"); // what the user did before Enter
        QTest::addColumn<QString>("link");
        QTest::newRow("right after the start") << "" << "http://alpha.example/";
        QTest::newRow("chosen by the keys") << "keys" << Utf8("http://b\xC3\xA4ta.example/");
        QTest::newRow("chosen by a click") << "click" << Utf8("http://b\xC3\xA4ta.example/");
    }

    void enterOpensTheFocusedName()
    {
        QFETCH(QString, before);
        QFETCH(QString, link);
        auto manager = MakeManagerWithThreeEntries();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        QCOMPARE(SelectedRow(htt), -1); // nothing chosen at the start
        if (before == "keys") {
            // Two Down presses from the focus on the first name reach row 2, Beta.
            QTest::keyClick(htt, Qt::Key_Down);
            QTest::keyClick(htt, Qt::Key_Down);
        } else if (before == "click") {
            QTest::mouseClick(htt->viewport(), Qt::LeftButton, {}, RowCentre(htt, 2));
        }

        QTest::keyClick(htt, Qt::Key_Return);
        // A second key press with auto-repeat set, as a held-down Enter sends; it must hand
        // nothing more over.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
        QApplication::sendEvent(htt, &repeat);

        QCOMPARE(fake_->shell.calls.size(), size_t(1));
        QCOMPARE(fake_->shell.calls[0].target, link);
        QVERIFY(fake_->messages.shown.empty());
    }

    // However the list was filled (the start, a change made in the window, a change made
    // elsewhere), a name wider than the list is cut short within it, with no scroll bar, and
    // shows whole as a tool tip; a name that fits has none.
    void longNameShowsOneWay()
    {
        // 120 W characters, wider than the list.
        const QString longName = QString(120, QChar('W'));
        WriteFile(Folder(), "dat1.kiv", "Kurz\r\n" + longName.toLatin1() + "\r\n");
        WriteFile(Folder(), "dat2.kiv", "1\r\n2\r\n");
        auto manager = MakeManager();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);

        // For the long name's row: it is laid out, no horizontal scroll bar shows, and the row
        // fits inside the viewport; then a tool tip event on every row must show the full name on
        // the long row and no tip anywhere else.
        auto check = [&](const char* how) {
            const int row = ListedNames(htt).indexOf(longName);
            QVERIFY2(row >= 0, how);
            QTRY_VERIFY2(htt->RowRect(row).isValid(), how);
            QVERIFY2(!htt->horizontalScrollBar()->isVisible(), how);
            QVERIFY2(htt->RowRect(row).width() <= htt->viewport()->width(), how);
            for (int r = 0; r < htt->count(); ++r) {
                const QPoint at = RowCentre(htt, r);
                QHelpEvent help(QEvent::ToolTip, at, htt->viewport()->mapToGlobal(at));
                QApplication::sendEvent(htt->viewport(), &help);
                if (r == row)
                    QTRY_COMPARE(QToolTip::text(), longName);
                else
                    QTRY_VERIFY2(!QToolTip::isVisible(), how);
            }
        };
        check("at the start");
        // The long name first: the rows used to take their width from the first one.
        WriteFile(Folder(), "dat1.kiv", longName.toLatin1() + "\r\nKurz\r\n");
        // The window's own reload, as after a change made through it.
        manager->ReloadNames();
        check("after a change in the window");
        // Renamed over from outside; the window follows on its own, which shows as the count
        // reaching three.
        ChangeFile(Change::RenamedOver, QDir(Folder()).filePath("dat1.kiv"),
                   "A\r\n" + longName.toLatin1() + "\r\nB\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(htt->count(), 3, 1000);
        check("after a change elsewhere");
    }

    void doubleClickBesideTheNamesOpensNothing()
    {
        auto manager = MakeManagerWithThreeEntries();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        // Five pixels above the bottom of the viewport, well below the three rows, so no name is
        // hit.
        DoubleClick(htt, Qt::LeftButton, QPoint(50, htt->viewport()->height() - 5));
        // The middle button on Alpha opens nothing.
        DoubleClick(htt, Qt::MiddleButton, RowCentre(htt, 0));
        DoubleClick(htt, Qt::RightButton, RowCentre(htt, 2)); // nothing selected: no pop-up
        // None of the three double-clicks hands anything over.
        QVERIFY(fake_->shell.calls.empty());
    }

    void factoryReset_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("copyBlocked"); // a file where the safety copies go
        QTest::newRow("Ja") << Answer::Yes << false;
        QTest::newRow("Nein") << Answer::No << false;
        QTest::newRow("Ja, no safety copy possible") << Answer::Yes << true;
    }

    void factoryReset()
    {
        QFETCH(Answer, answer);
        QFETCH(bool, copyBlocked);
        auto manager = MakeManagerWithThreeEntries();
        // The reset's question gets the row's answer.
        fake_->messages.answers = {answer};
        // A plain file named Sicherungen stands where the backup folder would go, so making that
        // folder fails.
        if (copyBlocked)
            WriteFile(Folder(), "Sicherungen", "eine Datei");

        // The factory reset runs from the mnudelle action.
        manager->findChild<QAction*>("mnudelle")->trigger();

        const std::vector<ShownMessage>& shown = fake_->messages.shown;
        QVERIFY(!shown.empty());
        QCOMPARE(shown[0].text, Utf8("Möchten Sie Wirklich alles auf Werkseinstellungen setzen? "
                                     "Die Liste Wird Gelöscht!"));
        QCOMPARE(shown[0].buttons, MessageButtons::YesNo);
        QCOMPARE(shown[0].icon, MessageIcon::None);
        if (answer == Answer::Yes && copyBlocked) {
            // Told, nothing deleted, and the program goes on.
            QCOMPARE(shown.size(), size_t(2));
            QCOMPARE(shown[1].text, Utf8("Die Sicherungskopie der Liste kann nicht angelegt werden ( ") + Folder()
                                        + Utf8("/Sicherungen ): Ordner kann nicht angelegt werden: Sicherungen "
                                               "(Ist kein Ordner)\nEs wurde nichts geändert."));
            QCOMPARE(shown[1].icon, MessageIcon::Information);
            QCOMPARE(ReadFile(Folder(), "dat1.kiv"), ThreeNames);
            QCOMPARE(ReadFile(Folder(), "dat2.kiv"), ThreeLinks);
            QVERIFY(fake_->end.statuses.empty());
        } else if (answer == Answer::Yes) {
            QCOMPARE(shown.size(), size_t(2));
            QCOMPARE(shown[1].text, Utf8("Alles auf Werkseinstellungen zurück gestellt! Das "
                                         "Programm wird nun Beendet!"));
            QCOMPARE(shown[1].buttons, MessageButtons::Ok);
            QCOMPARE(shown[1].icon, MessageIcon::None);
            QVERIFY(!QFile::exists(QDir(Folder()).filePath("dat1.kiv")));
            QVERIFY(!QFile::exists(QDir(Folder()).filePath("dat2.kiv")));
            // Both list files are removed and the end is noted with status 0.
            QCOMPARE(fake_->end.statuses, std::vector<int>{0});
            // The list as it was, kept.
            const QStringList copies = QDir(Folder() + "/Sicherungen").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            // Exactly one copy folder under Sicherungen, holding the old names as kiv1.wtr and the
            // old links as kiv2.wtr, byte for byte.
            QCOMPARE(copies.size(), 1);
            QCOMPARE(ReadFile(Folder() + "/Sicherungen/" + copies[0], "kiv1.wtr"), ThreeNames);
            QCOMPARE(ReadFile(Folder() + "/Sicherungen/" + copies[0], "kiv2.wtr"), ThreeLinks);
        } else {
            // "No" changes nothing and says nothing more.
            QCOMPARE(shown.size(), size_t(1));
            QCOMPARE(ReadFile(Folder(), "dat1.kiv"), ThreeNames);
            QCOMPARE(ReadFile(Folder(), "dat2.kiv"), ThreeLinks);
            QVERIFY(fake_->end.statuses.empty());
        }
    }

    // Another copy keeps the list past the wait: the user is told, nothing is changed or
    // opened, and the program runs on.
    void busyListIsToldWithoutEnding_data()
    {
        QTest::addColumn<bool>("reset"); // else a double-click
        QTest::newRow("double-click") << false;
        QTest::newRow("factory reset") << true;
    }

    void busyListIsToldWithoutEnding()
    {
        QFETCH(bool, reset);
        auto manager = MakeManagerWithThreeEntries();
        ShowActive(*manager);
        {
            // The folder is held elsewhere, and the wait for it is cut to 100 ms; both end with
            // this block, before the checks.
            const HeldElsewhere other(QFile::encodeName(Folder()).toStdString(), true);
            const LockWaitFor wait(std::chrono::milliseconds(100));
            if (reset) {
                // The reset is agreed to, so it goes on to the point where it must wait for the
                // list.
                fake_->messages.answers = {Answer::Yes};
                manager->findChild<QAction*>("mnudelle")->trigger();
            } else {
                NamesList* htt = Htt(*manager);
                DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 2));
            }
        }
        const std::vector<ShownMessage>& shown = fake_->messages.shown;
        // The reset shows its question first, so its notice is the second message; for the
        // double-click the notice is the only message.
        QCOMPARE(shown.size(), size_t(reset ? 2 : 1));
        QCOMPARE(shown.back().text,
                 Utf8("Ein anderes Programm ändert gerade die Liste (") + Folder()
                     + (reset ? Utf8("). Es wurde nichts geändert; bitte versuchen Sie es gleich noch einmal.")
                              : Utf8("). Es wurde nichts geöffnet; bitte versuchen Sie es gleich noch einmal.")));
        QCOMPARE(shown.back().icon, MessageIcon::Information);
        // One wait, begun under the busy pointer and ended once.
        QCOMPARE(fake_->waiting.pointers, std::vector<Qt::CursorShape>{Qt::WaitCursor});
        QCOMPARE(fake_->waiting.ended, 1);
        QVERIFY(fake_->end.statuses.empty());
        QVERIFY(fake_->shell.calls.empty());
        QCOMPARE(PointerShape(), Qt::ArrowCursor);
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"), ThreeNames);
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"), ThreeLinks);
        QVERIFY(manager->isVisible());
    }

    // While another copy keeps the list, the busy pointer shows; once it lets go, the
    // double-click does its work and the pointer is back.
    void waitShowsTheBusyPointer()
    {
        auto manager = MakeManagerWithThreeEntries();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        // Held elsewhere from the start; a second thread releases it after 300 ms, while the
        // double-click waits on the test's own thread.
        HeldElsewhere other(QFile::encodeName(Folder()).toStdString(), true);
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            other.Release();
        });
        // The checks below do not wait, so the double-click itself must wait out the release and
        // hand over before returning; with no LockWaitFor set, the default wait has to outlast the
        // 300 ms.
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 0));
        // Joined after the double-click, so the release has happened before any check runs.
        release.join();

        QCOMPARE(fake_->waiting.pointers, std::vector<Qt::CursorShape>{Qt::WaitCursor});
        QCOMPARE(fake_->waiting.ended, 1);
        QCOMPARE(PointerShape(), Qt::ArrowCursor);
        // After the wait, Alpha's link is handed over once and nothing is told.
        QCOMPARE(fake_->shell.calls.size(), size_t(1));
        QCOMPARE(fake_->shell.calls[0].target, QString("http://alpha.example/"));
        QVERIFY(fake_->messages.shown.empty());
    }

    // A start cannot set right or show a list another copy keeps past the wait: it ends, saying
    // so, changing nothing. An export folder another copy is writing into is left to
    // that copy; the start goes on.
    void startWhileAnotherCopyHolds_data()
    {
        QTest::addColumn<bool>("list"); // else the export folder
        QTest::newRow("the list") << true;
        QTest::newRow("the export folder") << false;
    }

    void startWhileAnotherCopyHolds()
    {
        QFETCH(bool, list);
        // A home folder of the test's own, holding an export journal another copy left.
        QTemporaryDir home;
        fake_->services.places.home = QFile::encodeName(home.path()).toStdString();
        WriteFile(home.path(), ".kiv-export.journal", "another copy's");
        WriteFile(Folder(), "dat1.kiv", ThreeNames);
        WriteFile(Folder(), "dat2.kiv", ThreeLinks);
        // Either the list folder or the home folder is held elsewhere, as the row says, with the
        // wait cut to 100 ms.
        const HeldElsewhere other(QFile::encodeName(list ? Folder() : home.path()).toStdString(), true);
        const LockWaitFor wait(std::chrono::milliseconds(100));

        auto manager = MakeManager();

        if (list) {
            QCOMPARE(fake_->messages.shown.size(), size_t(1));
            QCOMPARE(fake_->messages.shown[0].text,
                     Utf8("Ein anderes Programm ändert gerade die Liste (") + Folder()
                         + Utf8("). Hopolo wird beendet und kann gleich wieder gestartet werden."));
            QCOMPARE(fake_->messages.shown[0].icon, MessageIcon::Information);
            // Status 1 and an empty list: the start gave up before showing any names.
            QCOMPARE(fake_->end.statuses, std::vector<int>{1});
            QCOMPARE(Htt(*manager)->count(), 0);
        } else {
            // Another copy holding the export folder does not stop the start: the list shows and
            // nothing is told.
            QVERIFY(fake_->messages.shown.empty());
            QVERIFY(fake_->end.statuses.empty());
            QCOMPARE(ListedNames(Htt(*manager)), (QStringList{"Alpha", "", "Beta"}));
        }
        // In both rows the list files and the other copy's journal stay byte for byte.
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"), ThreeNames);
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"), ThreeLinks);
        QCOMPARE(ReadFile(home.path(), ".kiv-export.journal"), QByteArray("another copy's"));
    }

    void beendenEndsAtOnce()
    {
        auto manager = MakeManager();
        // The action notes the end with status 0 at once and asks nothing.
        manager->findChild<QAction*>("mnuende")->trigger();
        QCOMPARE(fake_->end.statuses, std::vector<int>{0});
        QVERIFY(fake_->messages.shown.empty());
    }

    void errorInAnActionEndsTheProgram_data()
    {
        QTest::addColumn<bool>("deleteLinks");
        QTest::addColumn<int>("failingHandOver");
        QTest::addColumn<QString>("named");
        QTest::addColumn<int>("handOvers");
        // Two ways an action fails: the links file is gone before a double-click, and the message
        // names dat2.kiv; or the first hand-over throws, and the message holds the thrown text.
        QTest::newRow("links file deleted") << true << 0 << "dat2.kiv" << 0;
        QTest::newRow("hand-over fails") << false << 1 << Utf8("xdg-open ist gescheitert") << 1;
    }

    void errorInAnActionEndsTheProgram()
    {
        QFETCH(bool, deleteLinks);
        QFETCH(int, failingHandOver);
        QFETCH(QString, named);
        QFETCH(int, handOvers);
        const SettledPairs settled; // a links file gone for good, not on its way
        auto manager = MakeManagerWithThreeEntries();
        ShowActive(*manager);
        if (deleteLinks)
            QVERIFY(QFile::remove(QDir(Folder()).filePath("dat2.kiv")));
        // failOnCall is 0 in the first row, so no hand-over throws there.
        fake_->shell.failOnCall = failingHandOver;

        NamesList* htt = Htt(*manager);
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 0));

        // A Critical message and the end noted with status 1; the pointer is back to the arrow
        // even though the error rose from inside a hand-over.
        QCOMPARE(fake_->messages.shown.size(), size_t(1));
        QCOMPARE(fake_->messages.shown[0].icon, MessageIcon::Critical);
        QVERIFY2(fake_->messages.shown[0].text.contains(named),
                 qPrintable(fake_->messages.shown[0].text));
        QCOMPARE(fake_->end.statuses, std::vector<int>{1});
        // The throwing hand-over is still counted, since the fake records each call before it
        // throws.
        QCOMPARE(int(fake_->shell.calls.size()), handOvers);
        QCOMPARE(PointerShape(), Qt::ArrowCursor);
    }

    // A list made on Linux written outside while the window is open, as an editor writes it
    // (both files in two halves, some time apart) or as a script appends to it: the window
    // shows it and opens its links, never writes it, and the first change writes both files
    // whole in the list's form.
    void linuxListWrittenOutsideIsNeverRewritten_data()
    {
        QTest::addColumn<bool>("appended"); // else in two halves
        QTest::newRow("in two halves") << false;
        QTest::newRow("appended a line at a time") << true;
    }

    void linuxListWrittenOutsideIsNeverRewritten()
    {
        QFETCH(bool, appended);
        // The list as Linux tools write it, with LF line ends.
        WriteFile(Folder(), "dat1.kiv", "Alpha\n");
        WriteFile(Folder(), "dat2.kiv", "http://alpha.example/\n");
        auto manager = MakeManager();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);

        QByteArray names = "Alpha\n";
        QByteArray links = "http://alpha.example/\n";
        QStringList shown{"Alpha"};
        // Builds the expected state: each pair is added to the names and links held here, and the
        // name to what the list must show.
        const auto add = [&](const QByteArray& name, const QByteArray& link) {
            names += name + "\n";
            links += link + "\n";
            shown << QString::fromUtf8(name);
        };
        // Appends the bytes to the file whole; a failed open or short write fails the test.
        const auto append = [this](const char* file, const QByteArray& bytes) {
            QFile to(QDir(Folder()).filePath(file));
            QVERIFY(to.open(QIODevice::Append) && to.write(bytes) == bytes.size());
        };
        if (appended) {
            // Twenty lines added to each file, 50 ms apart.
            for (int i = 1; i <= 20; ++i) {
                const QByteArray name = "Gr\xC3\xBC\xC3\x9F" "e " + QByteArray::number(i);
                const QByteArray link = "http://" + QByteArray::number(i) + ".example/";
                append("dat1.kiv", name + "\n");
                append("dat2.kiv", link + "\n");
                add(name, link);
                QTest::qWait(50);
            }
        } else {
            // Thirty pairs in all; each file is first written with its first half, cut by byte
            // count mid-line, and whole 400 ms later.
            for (int i = 1; i <= 30; ++i)
                add("M\xC3\xBCller " + QByteArray::number(i), "http://m\xC3\xBCller.example/" + QByteArray::number(i));
            WriteFile(Folder(), "dat1.kiv", names.left(names.size() / 2));
            WriteFile(Folder(), "dat2.kiv", links.left(links.size() / 2));
            QTest::qWait(400);
            WriteFile(Folder(), "dat1.kiv", names);
            WriteFile(Folder(), "dat2.kiv", links);
        }
        // The window must end up showing every name within 2 s.
        QTRY_COMPARE_WITH_TIMEOUT(ListedNames(htt), shown, 2000);
        // Two more follow delays, so any write the window made would have happened before the
        // files are compared.
        QTest::qWait(Manager::FollowDelayMs * 2);
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"), names);
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"), links);

        const int last = int(shown.size()) - 1;
        htt->scrollToBottom();
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, last));
        QCOMPARE(fake_->shell.calls.size(), size_t(1));
        QCOMPARE(fake_->shell.calls[0].target, QString::fromUtf8(links.split('\n')[last]));

        // The first change through the store rewrites both files whole with CR LF ends; the names
        // are compared as Latin-1 bytes, the list's Western form.
        manager->Store().AppendEntry("Neu", "www.neu");
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"),
                 QString(shown.join("\r\n") + "\r\nNeu\r\n").toLatin1());
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"),
                 QString::fromUtf8(links).replace("\n", "\r\n").toLatin1() + "www.neu\r\n");
        QVERIFY(fake_->messages.shown.empty());
        QVERIFY(fake_->end.statuses.empty());
    }

    // A UTF-8 list holding characters Windows-1252 lacks in two entries: shown and opened as
    // meant, told once that it stays UTF-8, added to and changed in UTF-8, and written in
    // Windows-1252 once the last of those entries is gone.
    void utf8ListWithCharactersTheCodePageLacks()
    {
        // Two of the three names hold characters Windows-1252 lacks; the first name's characters
        // are all in it.
        const QByteArray names = "\xC3\x84pfel & Birnen\n\xC5\x81\xC3\xB3" "d\xC5\xBA\nGda\xC5\x84sk\n";
        const QByteArray links = "http://www.\xC3\xA4pfel.example/\nhttp://www.lodz.example/\nhttp://www.gdansk.example/\n";
        WriteFile(Folder(), "dat1.kiv", names);
        WriteFile(Folder(), "dat2.kiv", links);
        auto manager = MakeManager();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        const QStringList meant{Utf8("Äpfel & Birnen"), Utf8("Łódź"), Utf8("Gdańsk")};
        QCOMPARE(ListedNames(htt), meant);
        // The one message names both entries and the characters the code page lacks.
        QCOMPARE(fake_->messages.shown.size(), size_t(1));
        QCOMPARE(fake_->messages.shown[0].text,
                 Utf8("Die Einträge ( Łódź ), ( Gdańsk ) enthalten Zeichen, die Windows-1252 nicht kennt: Łźń\n"
                      "Hopolo speichert diese Liste deshalb in UTF-8; die Windows-Version von Hopolo zeigt sie so "
                      "nicht richtig an."));

        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 0));
        QCOMPARE(fake_->shell.calls.size(), size_t(1));
        QCOMPARE(fake_->shell.calls[0].target, Utf8("http://www.äpfel.example/"));

        // Changed outside: shown, not told again, not written.
        WriteFile(Folder(), "dat1.kiv", names + "Neu\n");
        // Written outside with LF ends and one entry more; the window shows it, the message count
        // stays at one, and the file is not rewritten.
        WriteFile(Folder(), "dat2.kiv", links + "www.neu\n");
        QTRY_COMPARE_WITH_TIMEOUT(ListedNames(htt), meant + QStringList{"Neu"}, 1000);
        QCOMPARE(fake_->messages.shown.size(), size_t(1));
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"), names + "Neu\n");

        // An append through the store writes the list in UTF-8 with CR LF ends, since two entries
        // still need UTF-8.
        manager->Store().AppendEntry("Noch", "www.noch");
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"),
                 QByteArray("\xC3\x84pfel & Birnen\r\n\xC5\x81\xC3\xB3" "d\xC5\xBA\r\nGda\xC5\x84sk\r\nNeu\r\nNoch\r\n"));
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"),
                 QByteArray("http://www.\xC3\xA4pfel.example/\r\nhttp://www.lodz.example/\r\n"
                            "http://www.gdansk.example/\r\nwww.neu\r\nwww.noch\r\n"));
        // Reloaded so the rows match the files before the next click chooses a row.
        manager->ReloadNames();

        // Either of the two deleted: the other keeps the list in UTF-8.
        QTest::mouseClick(htt->viewport(), Qt::LeftButton, {}, RowCentre(htt, 2));
        // Row 2 is Gdańsk; deleting it leaves Łódź, so the names file stays UTF-8.
        manager->Store().DeleteEntry(*htt->SelectedEntry());
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"),
                 QByteArray("\xC3\x84pfel & Birnen\r\n\xC5\x81\xC3\xB3" "d\xC5\xBA\r\nNeu\r\nNoch\r\n"));
        manager->ReloadNames();
        // Row 1 is now Łódź; with it gone no entry needs UTF-8, so both files are written in
        // Windows-1252.
        QTest::mouseClick(htt->viewport(), Qt::LeftButton, {}, RowCentre(htt, 1));
        manager->Store().DeleteEntry(*htt->SelectedEntry());
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"), QByteArray("\xC4pfel & Birnen\r\nNeu\r\nNoch\r\n"));
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"), QByteArray("http://www.\xE4pfel.example/\r\nwww.neu\r\nwww.noch\r\n"));
        manager->ReloadNames();
        QCOMPARE(ListedNames(htt), (QStringList{Utf8("Äpfel & Birnen"), "Neu", "Noch"}));
        // After the change of form, the first entry's link still opens as the same characters, and
        // no second message came.
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 0));
        QCOMPARE(fake_->shell.calls.size(), size_t(2));
        QCOMPARE(fake_->shell.calls[1].target, Utf8("http://www.äpfel.example/"));
        QCOMPARE(fake_->messages.shown.size(), size_t(1));
        QVERIFY(fake_->end.statuses.empty());
    }

    // Lists as users have them, each shown and opened as its writer meant it, and so after an add.
    void listsShownAsMeant_data()
    {
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("opened");

        QTest::newRow("UTF-8 with an emoji first")
            << QByteArray("\xF0\x9F\x8E\xB5 Musik\nM\xC3\xBCller\nB\xC3\xA4" "cker\n")
            << QByteArray("http://musik.example/\nhttp://m\xC3\xBCller.example/\nhttp://b.example/\n")
            << QStringList{Utf8("🎵 Musik"), Utf8("Müller"), Utf8("Bäcker")}
            << QStringList{"http://musik.example/", Utf8("http://müller.example/"), "http://b.example/"};
        QTest::newRow("UTF-8 Russian with CR LF")
            << QByteArray("\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\r\nKiew\r\n")
            << QByteArray("http://moskva.example/\r\nhttp://kiew.example/\r\n")
            << QStringList{Utf8("Москва"), "Kiew"} << QStringList{"http://moskva.example/", "http://kiew.example/"};
        QTest::newRow("UTF-8 from Notepad, with a mark")
            << QByteArray("\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F" "e\r\nB\r\n")
            << QByteArray("\xEF\xBB\xBFhttp://gr\xC3\xB6\xC3\x9F" "e.example/\r\nhttp://b.example/\r\n")
            << QStringList{Utf8("Größe"), "B"} << QStringList{Utf8("http://größe.example/"), "http://b.example/"};
        // The expected names hold the Windows-1252 reading of these bytes, not the UTF-8 one.
        QTest::newRow("Windows, valid as UTF-8 by accident")
            << QByteArray("CAF\xC9\x85\r\nT\xDCV\xAE\r\n\xD6KO\x96Test\r\n")
            << QByteArray("http://cafe.example/\r\nhttp://tuev.example/\r\nhttp://oeko.example/\r\n")
            << QStringList{Utf8("CAFÉ…"), Utf8("TÜV®"), Utf8("ÖKO–Test")}
            << QStringList{"http://cafe.example/", "http://tuev.example/", "http://oeko.example/"};
    }

    void listsShownAsMeant()
    {
        QFETCH(QByteArray, names);
        QFETCH(QByteArray, links);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, opened);
        WriteFile(Folder(), "dat1.kiv", names);
        WriteFile(Folder(), "dat2.kiv", links);
        auto manager = MakeManager();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        QCOMPARE(ListedNames(htt), shown);
        // Each row is double-clicked in turn, so the hand-overs must come in the same order.
        for (int row = 0; row < shown.size(); ++row)
            DoubleClick(htt, Qt::LeftButton, RowCentre(htt, row));
        QCOMPARE(fake_->shell.calls.size(), size_t(opened.size()));
        for (int row = 0; row < opened.size(); ++row)
            QCOMPARE(fake_->shell.calls[size_t(row)].target, opened[row]);

        // After an add and a reload the list shows one name more, and row 0 still opens the same
        // link, so the write kept the list's form.
        manager->Store().AppendEntry("Neu", "http://neu.example/");
        manager->ReloadNames();
        QCOMPARE(ListedNames(htt), shown + QStringList{"Neu"});
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 0));
        QCOMPARE(fake_->shell.calls.back().target, opened[0]);
        QVERIFY(fake_->end.statuses.empty());
    }

    // The links file rewritten in UTF-8 while the window is open: the entry's link has changed,
    // so it is another entry, and the double-click opens nothing before the list is read anew;
    // the lookup then reads the file in its form. An entry whose link stays is found in its form.
    void linksRewrittenInUtf8WhileOpen()
    {
        WriteFile(Folder(), "dat1.kiv", "M\xFCller\r\nBeta\r\n");
        WriteFile(Folder(), "dat2.kiv", "http://www.m\xFCller.example/\r\nhttp://beta.example/\r\n");
        auto manager = MakeManager();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        // The first double-click opens the link as first read.
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 0));
        // Row 0's link is now different, and the file is UTF-8 with LF ends.
        WriteFile(Folder(), "dat2.kiv", "http://www.m\xC3\xBCller-neu.example/\nhttp://beta.example/\n");
        // With its link changed, the entry shown is no longer in the files: nothing opens.
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 0));
        QCOMPARE(fake_->shell.calls.size(), size_t(1));
        // The list read anew, row 0 opens its new link, decoded in the file's new form.
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 0));
        QCOMPARE(fake_->shell.calls.size(), size_t(2));
        QCOMPARE(fake_->shell.calls[0].target, Utf8("http://www.müller.example/"));
        QCOMPARE(fake_->shell.calls[1].target, Utf8("http://www.müller-neu.example/"));
        QVERIFY(fake_->messages.shown.empty());
    }

    void followsChangesMadeElsewhere_data()
    {
        QTest::addColumn<Change>("how");
        QTest::addColumn<bool>("linked"); // the names file is a link into another folder
        QTest::newRow("renamed over") << Change::RenamedOver << false;
        QTest::newRow("renamed over, the old file kept") << Change::KeptAndRenamedOver << false;
        QTest::newRow("written in place") << Change::WrittenInPlace << false;
        QTest::newRow("removed and created again") << Change::RemovedAndCreated << false;
        QTest::newRow("link, renamed over") << Change::RenamedOver << true;
        QTest::newRow("link, written in place") << Change::WrittenInPlace << true;
        QTest::newRow("link, removed and created again") << Change::RemovedAndCreated << true;
    }

    void followsChangesMadeElsewhere()
    {
        QFETCH(Change, how);
        QFETCH(bool, linked);
        QString names = QDir(Folder()).filePath("dat1.kiv");
        if (linked) {
            // In the link rows the names live in synced/names, and dat1.kiv is a relative symbolic
            // link to it; each change goes to the target.
            QVERIFY(QDir(Folder()).mkdir("synced"));
            names = QDir(Folder()).filePath("synced/names");
            std::filesystem::create_symlink("synced/names",
                                            QFile::encodeName(Folder() + "/dat1.kiv").toStdString());
        }
        WriteFile(QFileInfo(names).path(), QFileInfo(names).fileName(), "Alpha\r\nBeta\r\nGamma\r\n");
        WriteFile(Folder(), "dat2.kiv", "1\r\n2\r\n3\r\n");
        auto manager = MakeManager();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        // Beta is chosen, at row 1.
        QTest::mouseClick(htt->viewport(), Qt::LeftButton, {}, RowCentre(htt, 1));
        QCOMPARE(htt->SelectedText(), QString("Beta"));

        ChangeFile(how, names, "Neu\r\nAlpha\r\nBeta\r\nGamma\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(ListedNames(htt), (QStringList{"Neu", "Alpha", "Beta", "Gamma"}), 1000);
        // The choice follows Beta: one name inserted above it moves it from row 1 to row 2.
        QCOMPARE(htt->SelectedRow(), 2);

        // Once more, in place: the watch has followed the file now under the name.
        ChangeFile(Change::WrittenInPlace, names, "Neu\r\nBeta\r\n");
        // The second change, to the same path, must show as well.
        QTRY_COMPARE_WITH_TIMEOUT(ListedNames(htt), (QStringList{"Neu", "Beta"}), 1000);
        // With Alpha gone, Beta is chosen at row 1.
        QCOMPARE(htt->SelectedRow(), 1);

        QVERIFY(fake_->messages.shown.empty());
        QVERIFY(fake_->end.statuses.empty());
        // Following a change tells nothing and hands nothing over.
        QVERIFY(fake_->shell.calls.empty());
    }

    void followKeepsTheNameAtTheTop()
    {
        // Longer than one batch of the view's layout.
        QByteArray names;
        // 5000 names, with the same lines used as links.
        for (int i = 0; i < 5000; ++i)
            names += QByteArray("Name ") + QByteArray::number(i) + "\r\n";
        WriteFile(Folder(), "dat1.kiv", names);
        WriteFile(Folder(), "dat2.kiv", names);
        auto manager = MakeManager();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        // Waits until the last row is laid out.
        QTRY_VERIFY(htt->RowRect(4999).isValid());
        // Row 3000 is scrolled to the top, and row 3002, Name 3002, is chosen.
        htt->scrollTo(htt->model()->index(3000, 0), QAbstractItemView::PositionAtTop);
        QCOMPARE(htt->indexAt(QPoint(0, 0)).row(), 3000);
        QTest::mouseClick(htt->viewport(), Qt::LeftButton, {}, RowCentre(htt, 3002));
        QCOMPARE(htt->SelectedText(), QString("Name 3002"));

        // Two names are put in front of all the others, renamed over from outside.
        ChangeFile(Change::RenamedOver, QDir(Folder()).filePath("dat1.kiv"), "Neu\r\nNeu\r\n" + names);
        QTRY_COMPARE_WITH_TIMEOUT(htt->count(), 5002, 1000);
        // Worked: every row shifts down by two, so the top row becomes 3002, which now holds Name
        // 3000, and Name 3002 stays chosen at row 3004.
        QTRY_COMPARE(htt->indexAt(QPoint(0, 0)).row(), 3002);
        QCOMPARE(htt->Text(3002), QString("Name 3000"));
        QCOMPARE(htt->SelectedText(), QString("Name 3002"));
        QCOMPARE(htt->SelectedRow(), 3004);
    }

    void changeThroughTheWindowRefillsOnce()
    {
        WriteFile(Folder(), "dat1.kiv", ThreeNames);
        WriteFile(Folder(), "dat2.kiv", ThreeLinks);
        // The real dialog factories here, so the Add dialog's own text boxes and first command do
        // the work.
        Manager manager(Folder().toStdString(), fake_->services, DefaultDialogFactories());
        ShowActive(manager);
        NamesList* htt = Htt(manager);
        // Counts the list model's resets, one for each refill.
        QSignalSpy refills(htt->model(), &QAbstractItemModel::modelReset);

        QWidget* add = manager.OpenDialog(DialogKind::Add);
        add->findChild<QLineEdit*>("Text1")->setText("Delta");
        add->findChild<QLineEdit*>("Text2")->setText("http://delta.example/");
        // Command1 adds Delta through the window; the list shows it at once, after one refill.
        QTest::mouseClick(add->findChild<QPushButton*>("Command1"), Qt::LeftButton);
        QCOMPARE(ListedNames(htt), (QStringList{"Alpha", "", "Beta", "Delta"}));
        QCOMPARE(refills.count(), 1);
        // Three follow delays later the count is still one: the window does not refill again for
        // its own write.
        QTest::qWait(Manager::FollowDelayMs * 3);
        QCOMPARE(refills.count(), 1);

        // The window still follows changes made elsewhere.
        ChangeFile(Change::WrittenInPlace, QDir(Folder()).filePath("dat1.kiv"), "Alpha\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(ListedNames(htt), QStringList{"Alpha"}, 1000);
        // An outside change still refills the list, for two refills in all.
        QCOMPARE(refills.count(), 2);
        QVERIFY(fake_->messages.shown.empty());
    }

    void doubleClickOnANameChangedElsewhere_data()
    {
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QStringList>("handedOver");
        QTest::addColumn<QStringList>("shownAfter");
        QTest::addColumn<bool>("byEnter"); // else a double-click
        // "Alpha" is opened in the list as first shown: Alpha, "", Beta.
        for (bool byEnter : {false, true}) {
            QTest::addRow("gone: nothing opens, the list is refilled (%s)", byEnter ? "Enter" : "double-click")
                << QByteArray("Beta\r\n") << QByteArray("http://beta.example/\r\n") << QStringList{}
                << QStringList{"Beta"} << byEnter;
            // A null names array marks the reset rows: the list is reset through a second store
            // instead of being written.
            QTest::addRow("reset: nothing opens, the list is made anew (%s)", byEnter ? "Enter" : "double-click")
                << QByteArray() << QByteArray() << QStringList{} << QStringList{Utf8("Morvane.Pc\u00B4s Software")}
                << byEnter;
            // Alpha, moved to row 1, keeps its link, so it is found and handed over, and the list
            // as shown stays as it was.
            QTest::addRow("moved: its own link opens (%s)", byEnter ? "Enter" : "double-click")
                << QByteArray("Neu\r\nAlpha\r\n") << QByteArray("http://neu.example/\r\nhttp://alpha.example/\r\n")
                << QStringList{"http://alpha.example/"} << QStringList{"Alpha", "", "Beta"} << byEnter;
        }
    }

    void doubleClickOnANameChangedElsewhere()
    {
        QFETCH(QByteArray, names);
        QFETCH(QByteArray, links);
        QFETCH(QStringList, handedOver);
        QFETCH(QStringList, shownAfter);
        QFETCH(bool, byEnter);
        auto manager = MakeManagerWithThreeEntries();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        if (byEnter) { // "Alpha", chosen
            // Down then Up leaves row 0, Alpha, chosen.
            QTest::keyClick(htt, Qt::Key_Down);
            QTest::keyClick(htt, Qt::Key_Up);
        }

        // Changed elsewhere, and opened before the window has looked.
        if (names.isNull()) {
            // A second ListStore on the same folder stands in for another copy.
            ListStore(Folder().toStdString()).ResetList();
        } else {
            WriteFile(Folder(), "dat1.kiv", names);
            WriteFile(Folder(), "dat2.kiv", links);
        }
        // The window has not yet followed the change when the entry is opened.
        QCOMPARE(ListedNames(htt), (QStringList{"Alpha", "", "Beta"}));
        if (byEnter)
            QTest::keyClick(htt, Qt::Key_Enter, Qt::KeypadModifier);
        else
            DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 0));

        QStringList handed;
        for (const HandOver& call : fake_->shell.calls)
            handed << call.target;
        QCOMPARE(handed, handedOver);
        // When the entry is missing the list is refilled from the files as they are; when it is
        // found the list stays as shown.
        QCOMPARE(ListedNames(htt), shownAfter);
        QCOMPARE(PointerShape(), Qt::ArrowCursor);
        QVERIFY(fake_->messages.shown.empty());
        QVERIFY(fake_->end.statuses.empty());
    }

    // The window has not yet looked at the change: the chosen entry alone opens, wherever it is
    // now, or nothing when it is gone or its link changed; never another.
    void chosenOfEqualNamesAfterAnotherCopysChange_data()
    {
        QTest::addColumn<Meanwhile>("meanwhile");
        QTest::addColumn<QStringList>("handedOver");
        QTest::newRow("the other deleted and one added") << Meanwhile::DeletesTheOtherAndAddsOne << QStringList{"f2"};
        QTest::newRow("one added") << Meanwhile::AddsOne << QStringList{"f2"};
        QTest::newRow("the chosen deleted") << Meanwhile::DeletesTheChosen << QStringList{};
        QTest::newRow("their order swapped by a sync tool") << Meanwhile::SwapsTheirOrder << QStringList{"f2"};
        QTest::newRow("the chosen one's link changed by a sync tool") << Meanwhile::ChangesTheChosensLink << QStringList{};
    }

    void chosenOfEqualNamesAfterAnotherCopysChange()
    {
        QFETCH(Meanwhile, meanwhile);
        QFETCH(QStringList, handedOver);
        // Two equal names with different links, with Wetter between them.
        WriteFile(Folder(), "dat1.kiv", "Forum\r\nWetter\r\nForum\r\n");
        WriteFile(Folder(), "dat2.kiv", "f1\r\nwetter\r\nf2\r\n");
        auto manager = MakeManager();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        // Row 2, the second Forum with link f2, is chosen.
        QTest::mouseClick(htt->viewport(), Qt::LeftButton, {}, RowCentre(htt, 2));

        // A second store on the folder stands in for the other copy; its changes reach the files
        // before the window has looked.
        ListStore other(Folder().toStdString());
        switch (meanwhile) {
        case Meanwhile::DeletesTheOtherAndAddsOne:
            other.DeleteEntry({"Forum", "f1"});
            other.AppendEntry("Forum", "f3");
            break;
        case Meanwhile::AddsOne: other.AppendEntry("Forum", "f3"); break;
        case Meanwhile::DeletesTheChosen: other.DeleteEntry({"Forum", "f2"}); break;
        case Meanwhile::SwapsTheirOrder: WriteFile(Folder(), "dat2.kiv", "f2\r\nwetter\r\nf1\r\n"); break;
        case Meanwhile::ChangesTheChosensLink: WriteFile(Folder(), "dat2.kiv", "f1\r\nwetter\r\nf2-neu\r\n"); break;
        }
        // The files are read after the change and compared again after Return, which shows that
        // opening writes nothing.
        const QByteArray names = ReadFile(Folder(), "dat1.kiv");
        const QByteArray links = ReadFile(Folder(), "dat2.kiv");
        // The entry is found by its name and link, not by its row: in the swap row f2 now stands
        // at row 0 and still opens.
        QTest::keyClick(htt, Qt::Key_Return);

        QStringList handed;
        for (const HandOver& call : fake_->shell.calls)
            handed << call.target;
        QCOMPARE(handed, handedOver);
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"), names);
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"), links);
        // Nothing opened: the list shows the files as they are now.
        if (handedOver.isEmpty())
            QCOMPARE(ListedNames(htt), QString::fromLatin1(names).split("\r\n", Qt::SkipEmptyParts));
        QVERIFY(fake_->messages.shown.empty());
        QVERIFY(fake_->end.statuses.empty());
    }

    // A change of the links file alone shows as well: the entries shown take their new links,
    // and the next double-click opens the new one at once.
    void followsAChangeOfTheLinksFileAlone()
    {
        auto manager = MakeManagerWithThreeEntries();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        QSignalSpy refills(htt->model(), &QAbstractItemModel::modelReset);

        // Only the links file changes, with Alpha's link new.
        ChangeFile(Change::RenamedOver, QDir(Folder()).filePath("dat2.kiv"),
                   "http://alpha-neu.example/\r\nhttp://empty.example/\r\nhttp://beta.example/\r\n");
        // One refill, though only the links file changed.
        QTRY_COMPARE_WITH_TIMEOUT(refills.count(), 1, 1000);
        DoubleClick(htt, Qt::LeftButton, RowCentre(htt, 0));
        QCOMPARE(fake_->shell.calls.size(), size_t(1));
        QCOMPARE(fake_->shell.calls[0].target, QString("http://alpha-neu.example/"));
        QVERIFY(fake_->messages.shown.empty());
    }

    // Another copy resets the list: this one shows what a start shows, the list made anew.
    void listResetElsewhereShowsTheDefaultEntry()
    {
        auto manager = MakeManagerWithThreeEntries();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);

        // Reset through a second store, standing in for another copy.
        ListStore(Folder().toStdString()).ResetList();

        QTRY_COMPARE_WITH_TIMEOUT(ListedNames(htt), QStringList{Utf8("Morvane.Pc\u00B4s Software")}, 1000);
        // The files hold the default entry, its name in the Western byte form and the maker's
        // link, each ended with CR LF.
        QCOMPARE(ReadFile(Folder(), "dat1.kiv"), QByteArray("Morvane.Pc\xB4s Software\r\n"));
        QCOMPARE(ReadFile(Folder(), "dat2.kiv"), QByteArray(MakerLink) + "\r\n");
        QVERIFY(fake_->messages.shown.empty());
        QVERIFY(fake_->end.statuses.empty());
    }

    void unreadableNamesFileLeavesTheList_data()
    {
        QTest::addColumn<bool>("folder"); // a folder takes the file's place
        QTest::newRow("removed") << false;
        QTest::newRow("a folder in its place") << true;
    }

    void unreadableNamesFileLeavesTheList()
    {
        QFETCH(bool, folder);
        auto manager = MakeManagerWithThreeEntries();
        ShowActive(*manager);
        NamesList* htt = Htt(*manager);
        QTest::mouseClick(htt->viewport(), Qt::LeftButton, {}, RowCentre(htt, 2));

        // The names file is removed, and in one row a folder then takes its name.
        QVERIFY(QFile::remove(QDir(Folder()).filePath("dat1.kiv")));
        if (folder)
            QVERIFY(QDir(Folder()).mkdir("dat1.kiv"));
        // Three follow delays give the window time to look; it keeps the list and the choice and
        // tells nothing.
        QTest::qWait(Manager::FollowDelayMs * 3);
        QCOMPARE(ListedNames(htt), (QStringList{"Alpha", "", "Beta"}));
        QCOMPARE(htt->SelectedText(), QString("Beta"));
        QVERIFY(fake_->messages.shown.empty());
        QVERIFY(fake_->end.statuses.empty());

        // A readable names file again: the next change shows.
        if (folder)
            QVERIFY(QDir(Folder()).rmdir("dat1.kiv"));
        // With a readable file back, the change shows and Beta stays chosen, now at row 0.
        WriteFile(Folder(), "dat1.kiv", "Beta\r\nGamma\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(ListedNames(htt), (QStringList{"Beta", "Gamma"}), 1000);
        QCOMPARE(htt->SelectedText(), QString("Beta"));
        QVERIFY(fake_->messages.shown.empty());
    }
};

// QTEST_MAIN makes the application object and runs each private slot as a test function, each
// data-driven one once per row.
QTEST_MAIN(ManagerTest)
#include "manager_test.moc"
