// The windows "Export" and "Liste Importieren": how they look, what they write and read, what
// they tell the user, and a list carried out and brought back in.

#include "dialog_fixture.h"
#include "transit_time.h"

#include "store/list_store.h"
#include "ui/desktop.h"
#include "ui/dialogs/export.h"
#include "ui/dialogs/inexport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <filesystem>
#include <optional>

using namespace hopolo;
using namespace hopolo::test;

// Declaring DialogKind and Answer as meta types lets them serve as QTest data columns and be read
// back with QFETCH; addColumn<DialogKind> and addColumn<Answer> need this.
Q_DECLARE_METATYPE(hopolo::DialogKind)
Q_DECLARE_METATYPE(hopolo::Answer)

namespace {

// Names with an empty line and Western bytes, links without a scheme and with one.
const QByteArray ThreeNames = "Alpha\r\n\r\nB\xE4r\xB4s\r\n";
// One link line per name in ThreeNames, so the pair has equal line counts. Most tests start the
// list from this pair, and refused imports are checked against it.
const QByteArray ThreeLinks = "www.alpha.example\r\nhttp://leer.example/\r\nftp://b\xE4r.example/\r\n";
// The fixture's name view should show exactly these entries for ThreeNames. The empty second line
// stays an entry of its own, so three names are shown, not two.
const QStringList ThreeNamesShown{"Alpha", "", QString::fromUtf8("Bär´s")};

// Three ASCII link lines, used as a single-file source for Option3, whose import puts the same
// bytes into both list files.
const QByteArray ThreeLinksOnly = "www.a.example\r\nhttp://b.example/\r\nftp://c.example/\r\n";

// The expected failure text for the two-file format. Both %1 markers take file, since arg fills
// every lowest-numbered marker. So Missing301(2) names kiv2.wtr as "Datei 2 von 2".
QString Missing301(int file)
{
    return QStringLiteral("Import Fehlgeschlagen! konnte die Datei ( kiv%1.wtr ) Datei %1 von 2 "
                          "konnte nicht gefunden werden!")
        .arg(file);
}

// Dates the files of folder as written seconds ago.
void Age(const QString& folder, const Files& files, int seconds)
{
    // The time comes from the clock file_time_type uses, so last_write_time takes it as is. A
    // seconds value of 0 dates the files to now.
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(seconds);
    // Only the keys (file names) of files are used. Each must already exist in folder, otherwise
    // std::filesystem::last_write_time throws.
    for (auto file = files.begin(); file != files.end(); ++file)
        std::filesystem::last_write_time(std::filesystem::path(folder.toStdString()) / file.key().toStdString(), when);
}

// Expected failure text for the one-file formats, which name only the single file looked for.
QString MissingOldVersion(const char* file)
{
    return QStringLiteral("Import Fehlgeschlagen! konnte die Datei ( %1 ) nicht finden!").arg(file);
}

} // namespace

// Each slot gets a fresh DialogFixture from init. It holds the list's folder (work), the home
// folder, the main window (manager), and fakes that record message boxes and program ends instead
// of showing them or exiting.
class ExchangeTest : public QObject {
    Q_OBJECT

private:
    // Made in init and destroyed in cleanup, so no window, file or recorded message carries over
    // from one slot or data row to the next.
    std::unique_ptr<DialogFixture> f_;

    // Work is the list's folder, holding dat1.kiv and dat2.kiv. Home is the folder the export
    // writes to and the import also searches.
    QString Work() const { return f_->work.path(); }
    QString Home() const { return f_->home.path(); }

    // An import that was refused: the list files and the names shown as they were, the dialog
    // still open, the program going on.
    void KeptAsItWas(QWidget* dialog)
    {
        // A refused import must leave the list files byte for byte as Start wrote them.
        QCOMPARE(ReadFile(Work(), "dat1.kiv"), ThreeNames);
        QCOMPARE(ReadFile(Work(), "dat2.kiv"), ThreeLinks);
        QCOMPARE(f_->ShownNames(), ThreeNamesShown);
        QVERIFY(dialog->isVisible());
        // An empty statuses vector means nothing asked the fake end to stop the program.
        QVERIFY(f_->fake.end.statuses.empty());
    }

    // Looks the control up by object name anywhere below window and clicks its centre with the
    // left button, so the control's own click handlers run as for a user. When no control has that
    // name, QVERIFY2 records the failure and returns from Click alone without clicking.
    static void Click(QWidget* window, const char* control)
    {
        auto* widget = window->findChild<QWidget*>(control);
        QVERIFY2(widget, control);
        QTest::mouseClick(widget, Qt::LeftButton);
    }

private slots:
    // The windows as the program shows them, after its own start-up.
    void initTestCase() { SetUpApplication(*qApp); }

    // Runs before every slot and every data row, so each row starts from an unstarted fixture.
    void init() { f_ = std::make_unique<DialogFixture>(); }
    void cleanup()
    {
        // This is checked before the fixture goes. A busy cursor left set by any path fails the
        // slot that set it.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        f_.reset();
    }

    // One row per dialog. client is the window size in pixels. chosen is the object name of the
    // option checked once the window is open, or empty when none may be.
    void windows_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QString>("chosen"); // the option chosen once the window is open

        QTest::newRow("export") << DialogKind::Export << "Export" << QSize(266, 48) << "Option1";
        // The import window opens with no option checked, unlike the export window.
        QTest::newRow("imoprt") << DialogKind::Import << "Liste Importieren" << QSize(312, 97)
                                << QString();
    }

    void windows()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QString, title);
        QFETCH(QSize, client);
        QFETCH(QString, chosen);

        // Start loads the list from these bytes before the dialog is opened over it.
        f_->Start(ThreeNames, ThreeLinks);
        QWidget* dialog = f_->Open(kind);
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->size(), client);
        // Equal minimum and maximum sizes keep the window at its fixed size.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(dialog->isWindow());
        QCOMPARE(dialog->parentWidget(), nullptr); // a task-bar entry of its own
        // Neither the minimize nor the maximize button flag may be set.
        QVERIFY(!(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        // The same window blue is checked again around each option caption in controls.
        QCOMPARE(dialog->palette().color(QPalette::Window), QColor(37, 153, 231));

        QString chosenNow;
        // Each option's accessible name must equal its caption. The loop also keeps the name of a
        // checked option, so at most one is expected to be checked.
        for (QRadioButton* option : dialog->findChildren<QRadioButton*>()) {
            QCOMPARE(AccessibleName(option), option->text());
            if (option->isChecked())
                chosenNow = option->objectName();
        }
        // An empty chosen passes only if no option was checked, since chosenNow stays empty then.
        QCOMPARE(chosenNow, chosen);
    }

    // Each row gives the dialog, the control's object name, its rectangle in pixels and its
    // caption.
    void controls_data()
    {
        AddControlColumns<DialogKind>();
        const auto row = AddControlRow<DialogKind>;
        // Twips to pixels: (twips + 7) / 15.
        row("export Option1", DialogKind::Export, "Option1", QRect(8, 0, 145, 17), "Als Textdatei Exportieren");
        // Pixel values round twips to the nearest pixel: a top of 32 fits any twips from 473 to
        // 487, since (473 + 7) / 15 = 32 and (488 + 7) / 15 = 33.
        row("export Option2", DialogKind::Export, "Option2", QRect(8, 32, 161, 17), "Als Kiv Format Exportieren");
        row("export Command1", DialogKind::Export, "Command1", QRect(176, 0, 89, 25), "Export");
        row("export Command2", DialogKind::Export, "Command2", QRect(176, 24, 89, 25), "Abbruch");
        row("imoprt Option1", DialogKind::Import, "Option1", QRect(0, 8, 201, 17), "Hopolo 3.01 Standart Format");
        row("imoprt Option2", DialogKind::Import, "Option2", QRect(0, 40, 201, 17), "Hopolo 2.01 Standart Format ");
        row("imoprt Option3", DialogKind::Import, "Option3", QRect(0, 72, 201, 17), "Hopolo 1.00 Standart Format ");
        row("imoprt Command1", DialogKind::Import, "Command1", QRect(208, 8, 89, 25), "Import");
        row("imoprt Command2", DialogKind::Import, "Command2", QRect(208, 64, 89, 25), "Abbruch");
    }

    void controls()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);

        f_->Start(ThreeNames, ThreeLinks);
        QWidget* dialog = f_->Open(kind);
        // CheckControl compares the named control with place and caption. The colour check below
        // applies only to options: findChild<QRadioButton*> yields null for the Command buttons.
        // It samples the right edge, one pixel down, where no caption text lies.
        CheckControl(dialog, name, place, caption);
        // Options show the window's blue around their caption.
        if (auto* option = dialog->findChild<QRadioButton*>(name))
            QCOMPARE(option->grab().toImage().pixel(place.width() - 1, 1), QColor(37, 153, 231).rgb());
    }

    // Files maps file names to contents. written is the whole expected content of the home folder
    // after the export.
    void exportWritesTheListAndTells_data()
    {
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QString>("option");
        QTest::addColumn<Files>("written");

        QTest::newRow("text, one entry: two lines")
            << QByteArray("Name\r\n") << QByteArray("http://x.example/\r\n") << "Option1"
            << Files{{"Kiv-List.txt", "Name\r\nhttp://x.example/\r\n"}};
        // An empty list still produces the text file, with no bytes in it.
        QTest::newRow("text, empty list") << QByteArray() << QByteArray() << "Option1"
                                          << Files{{"Kiv-List.txt", ""}};
        // Option2 copies the two list files under the names kiv1.wtr and kiv2.wtr without changing
        // a byte.
        QTest::newRow("list format: the list files byte for byte")
            << ThreeNames << ThreeLinks << "Option2"
            << Files{{"kiv1.wtr", ThreeNames}, {"kiv2.wtr", ThreeLinks}};
        QTest::newRow("list format, empty list") << QByteArray() << QByteArray() << "Option2"
                                                 << Files{{"kiv1.wtr", ""}, {"kiv2.wtr", ""}};
    }

    void exportWritesTheListAndTells()
    {
        QFETCH(QByteArray, names);
        QFETCH(QByteArray, links);
        QFETCH(QString, option);
        QFETCH(Files, written);

        f_->Start(names, links);
        QPointer<QWidget> dialog = f_->Open(DialogKind::Export);
        // Option1 is already checked once the window opens (see windows), so only another option
        // needs a click.
        if (option != "Option1")
            Click(dialog, qPrintable(option));
        // The main window is hidden first, so the checks below show that finishing the export
        // brings it back visible and active.
        f_->manager->hide();
        Click(dialog, "Command1");

        // FolderContents lists every file in the folder, so any extra file the export left in Home
        // fails this compare.
        QCOMPARE(FolderContents(Home()), written);
        // The export only reads the list: the files in Work keep the bytes Start was given.
        QCOMPARE(FolderContents(Work()), (Files{{"dat1.kiv", names}, {"dat2.kiv", links}}));
        const std::vector<ShownMessage>& shown = f_->fake.messages.shown;
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].text, QStringLiteral("Die Liste ist erfolgreich nach ( %1 ) hin exportiert!").arg(Home()));
        QCOMPARE(shown[0].icon, MessageIcon::Information);
        QCOMPARE(shown[0].buttons, MessageButtons::Ok);
        // The window goes away only once events run, so the check polls. The QPointer turns null
        // when the widget is destroyed.
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(f_->manager->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), f_->manager.get());
    }

    void exportWithNoOptionChosenDoesNothing()
    {
        // Option1 is chosen only as it takes the focus; until the window is first active,
        // neither option is.
        f_->Start(ThreeNames, ThreeLinks);
        // Made directly instead of through Open, so the window is never shown or activated and no
        // option gets checked.
        QPointer<QWidget> dialog = new ExportDialog(*f_->manager);
        Click(dialog, "Command1");
        // Delivering pending deferred deletions here means a window that closed and deleted itself
        // would show as a null pointer below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(!dialog.isNull());
        QCOMPARE(FolderContents(Home()), Files{});
        QVERIFY(f_->fake.messages.shown.empty());
        // The window outlived the click, so the test deletes it itself.
        delete dialog.data();
    }

    // The start settles an export the program or the machine cut short: here one whose journal
    // never reached the disk whole, so nothing of it had happened; its leftovers go.
    void anExportCutShortIsSettledAtTheStart()
    {
        // Home holds a finished older pair and a journal. It also has a file named after kiv2.wtr
        // with a number suffix, plus an unrelated dotfile the start must not touch.
        PutFiles(Home(), {{"kiv1.wtr", "a\r\n"}, {"kiv2.wtr", "1\r\n"}, {".kiv-export.journal", "hopolo-jour"},
                          {".kiv2.wtr.neu-77-0", "2\r\n"}, {".profile", "mine"}});
        f_->Start(ThreeNames, ThreeLinks);
        // Only the journal and the suffixed file are gone. The older pair keeps its bytes and
        // .profile stays.
        QCOMPARE(FolderContents(Home()),
                 (Files{{"kiv1.wtr", "a\r\n"}, {"kiv2.wtr", "1\r\n"}, {".profile", "mine"}}));
        // Settling shows no message.
        QVERIFY(f_->fake.messages.shown.empty());
    }

    void exportWithFewerLinksThanNamesEndsWithoutWriting()
    {
        const test::SettledPairs settled; // short for good, not on its way
        // Three names against two links make the pair uneven. Start offers to line it up, and the
        // fake declines.
        f_->Start("a\r\nb\r\nc\r\n", "1\r\n2\r\n");
        // The start's offer to line the pair up, declined.
        QCOMPARE(f_->fake.messages.shown.size(), size_t(1));
        // Clearing the record leaves only the export's own messages to count below.
        f_->fake.messages.shown.clear();
        // A text export left from before must survive the failed export unchanged.
        PutFiles(Home(), {{"Kiv-List.txt", "alt\r\n"}});
        QWidget* dialog = f_->Open(DialogKind::Export);
        Click(dialog, "Command1");

        const std::vector<ShownMessage>& shown = f_->fake.messages.shown;
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].icon, MessageIcon::Critical);
        QVERIFY2(shown[0].text.contains("dat2.kiv"), qPrintable(shown[0].text));
        // The export ends the program with status 1, which the fake end records instead of
        // exiting.
        QCOMPARE(f_->fake.end.statuses, std::vector<int>{1});
        QCOMPARE(FolderContents(Home()), (Files{{"Kiv-List.txt", "alt\r\n"}}));
    }

    // sources go into the list's folder, and homeSources go into the home folder.
    void importWithASourceMissingTellsAndChangesNothing_data()
    {
        QTest::addColumn<QString>("option"); // empty: none chosen
        QTest::addColumn<Files>("sources");
        QTest::addColumn<Files>("homeSources");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<bool>("homeToo");    // the message names the home folder after the list's

        // A pair is taken whole from one folder: half a pair in each is none; the message names
        // every folder looked in.
        QTest::newRow("3.01, second file missing")
            << "Option1" << Files{{"kiv1.wtr", "x\r\n"}, {"hp.kiv", "x\r\n"}} << Files{} << Missing301(2) << true;
        // kiv1.wtr in Work and kiv2.wtr in Home are not combined, so the second file counts as
        // missing.
        QTest::newRow("3.01, half a pair in each folder")
            << "Option1" << Files{{"kiv1.wtr", "x\r\n"}} << Files{{"kiv2.wtr", "y\r\n"}} << Missing301(2) << true;
        // With neither kiv file present, the first one is reported.
        QTest::newRow("3.01, both files missing")
            << "Option1" << Files{{"inf.kiv", "x\r\n"}} << Files{} << Missing301(1) << true;
        QTest::newRow("2.01 missing") << "Option2" << Files{{"kiv1.wtr", "x\r\n"}, {"kiv2.wtr", "y\r\n"}}
                                      << Files{} << MissingOldVersion("inf.kiv") << true;
        QTest::newRow("1.00 missing") << "Option3" << Files{{"inf.kiv", "x\r\n"}} << Files{}
                                      << MissingOldVersion("hp.kiv") << true;
        // With no option chosen, clicking Import does nothing and shows no message. homeToo is not
        // read then.
        QTest::newRow("no option chosen") << QString() << Files{{"hp.kiv", "x\r\n"}} << Files{} << QString() << false;
    }

    void importWithASourceMissingTellsAndChangesNothing()
    {
        QFETCH(QString, option);
        QFETCH(Files, sources);
        QFETCH(Files, homeSources);
        QFETCH(QString, message);
        QFETCH(bool, homeToo);

        f_->Start(ThreeNames, ThreeLinks);
        PutFiles(Work(), sources);
        // A file in the home folder that is none of the sources.
        PutFiles(Home(), {{"kiv2.wtr.alt", "z\r\n"}});
        PutFiles(Home(), homeSources);
        // A snapshot taken after the sources are placed, so the compare at the end shows the
        // refused import wrote nothing in Work.
        const Files before = FolderContents(Work());
        QWidget* dialog = f_->Open(DialogKind::Import);
        if (!option.isEmpty())
            Click(dialog, qPrintable(option));
        Click(dialog, "Command1");

        const std::vector<ShownMessage>& shown = f_->fake.messages.shown;
        if (message.isEmpty()) {
            QVERIFY(shown.empty());
        } else {
            QCOMPARE(shown.size(), size_t(1));
            // For example, "3.01, second file missing" expects Missing301(2), then "\nGesucht in:
            // ", then Work, then " und ", then Home.
            QCOMPARE(shown[0].text, message + "\nGesucht in: " + Work() + (homeToo ? " und " + Home() : QString()));
            QCOMPARE(shown[0].icon, MessageIcon::Critical);
            QCOMPARE(shown[0].buttons, MessageButtons::Ok);
            // ImportOk reports 0 after this refused import, against 1 after a successful one.
            QCOMPARE(InExport::ImportOk(), std::optional<int>(0));
        }
        QCOMPARE(FolderContents(Work()), before);
        QCOMPARE(f_->ShownNames(), ThreeNamesShown);
        QVERIFY(dialog->isVisible());
        QVERIFY(f_->fake.end.statuses.empty());
    }

    void importReplacesTheListAndStaysOpen_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<Files>("sources");
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<Files>("homeSources"); // where the export writes
        // Work's sources are always dated 100 seconds back. So homeAge 10 makes Home's copy 90
        // seconds newer, and 1000 makes it 900 seconds older.
        QTest::addColumn<int>("homeAge");       // seconds since the home folder's sources were written
        QTest::addColumn<bool>("fromHome");     // the folder the success names

        const QStringList threeLinksShown{"www.a.example", "http://b.example/", "ftp://c.example/"};
        // The one source file hp.kiv becomes both list files, so names and links carry the same
        // bytes.
        QTest::newRow("1.00, three links") << "Option3" << Files{{"hp.kiv", ThreeLinksOnly}} << ThreeLinksOnly
                                           << ThreeLinksOnly << threeLinksShown << Files{} << 0 << false;
        // The upper-case name is found just the same.
        QTest::newRow("1.00, named HP.KIV") << "Option3" << Files{{"HP.KIV", ThreeLinksOnly}} << ThreeLinksOnly
                                            << ThreeLinksOnly << threeLinksShown << Files{} << 0 << false;
        QTest::newRow("2.01") << "Option2" << Files{{"inf.kiv", "www.x.example\r\n"}}
                              << QByteArray("www.x.example\r\n") << QByteArray("www.x.example\r\n")
                              << QStringList{"www.x.example"} << Files{} << 0 << false;
        QTest::newRow("3.01") << "Option1"
                              << Files{{"kiv1.wtr", "Eins\r\nZwei\r\n"}, {"kiv2.wtr", "www.1\r\nwww.2\r\n"}}
                              << QByteArray("Eins\r\nZwei\r\n") << QByteArray("www.1\r\nwww.2\r\n")
                              << QStringList{"Eins", "Zwei"} << Files{} << 0 << false;
        // An empty source leaves both list files empty and no names shown.
        QTest::newRow("empty source empties the list") << "Option2" << Files{{"inf.kiv", ""}} << QByteArray()
                                                       << QByteArray() << QStringList{} << Files{} << 0 << false;
        // The list's folder's sources were written 100 seconds ago.
        const Files pair{{"kiv1.wtr", "Eins\r\n"}, {"kiv2.wtr", "www.1\r\n"}};
        const Files olderPair{{"KIV1.WTR", "Zwei\r\n"}, {"kiv2.wtr", "www.2\r\n"}};
        // Work holds no sources, so the pair comes from Home and the success names Home.
        QTest::newRow("3.01 only in the home folder") << "Option1" << Files{} << QByteArray("Eins\r\n")
                                                      << QByteArray("www.1\r\n") << QStringList{"Eins"} << pair << 0
                                                      << true;
        // The same in both folders: nothing to choose, the newer named.
        QTest::newRow("3.01 the same in both folders: the home folder's newer")
            << "Option1" << pair << QByteArray("Eins\r\n") << QByteArray("www.1\r\n") << QStringList{"Eins"}
            << pair << 10 << true;
        // Work's copy (100 seconds old) is newer than Home's (1000 seconds old). KIV1.WTR and
        // kiv1.wtr with equal bytes count as the same pair, so no question is asked and Work is
        // named.
        QTest::newRow("3.01 the same in both folders: the list's newer")
            << "Option1" << Files{{"KIV1.WTR", "Eins\r\n"}, {"kiv2.wtr", "www.1\r\n"}} << QByteArray("Eins\r\n")
            << QByteArray("www.1\r\n") << QStringList{"Eins"} << pair << 1000 << false;
        // Work's lone kiv1.wtr is newer, but half a pair is none, so Home's whole pair is
        // imported.
        QTest::newRow("3.01 half a pair newer in the list's folder: the whole one")
            << "Option1" << Files{{"kiv1.wtr", "Zwei\r\n"}} << QByteArray("Eins\r\n") << QByteArray("www.1\r\n")
            << QStringList{"Eins"} << pair << 1000 << true;
        QTest::newRow("2.01 only in the home folder")
            << "Option2" << Files{} << QByteArray("www.x\r\n") << QByteArray("www.x\r\n") << QStringList{"www.x"}
            << Files{{"inf.kiv", "www.x\r\n"}} << 0 << true;
        // Equal bytes, with Home's file at 10 seconds against Work's 100, so Home is named as the
        // newer.
        QTest::newRow("1.00 the same in both folders: the home folder's newer")
            << "Option3" << Files{{"hp.kiv", "www.neu\r\n"}} << QByteArray("www.neu\r\n") << QByteArray("www.neu\r\n")
            << QStringList{"www.neu"} << Files{{"hp.kiv", "www.neu\r\n"}} << 10 << true;
        // Lists made on Linux come in as the Windows program wrote them.
        QTest::newRow("3.01 with LF line ends, UTF-8")
            << "Option1"
            << Files{{"kiv1.wtr", "S\xC3\xBC" "d\nGer\xC3\xA4te unter 100 \xE2\x82\xAC\n"}, {"kiv2.wtr", "www.s\nwww.g\n"}}
            << QByteArray("S\xFC" "d\r\nGer\xE4te unter 100 \x80\r\n") << QByteArray("www.s\r\nwww.g\r\n")
            << QStringList{QString::fromUtf8("Süd"), QString::fromUtf8("Geräte unter 100 €")} << Files{} << 0 << false;
    }

    // Every row clicks an option. The sources in both folders are put in place and dated before
    // the dialog opens, so the import sees these times.
    void importReplacesTheListAndStaysOpen()
    {
        QFETCH(QString, option);
        QFETCH(Files, sources);
        QFETCH(QByteArray, names);
        QFETCH(QByteArray, links);
        QFETCH(QStringList, shown);
        QFETCH(Files, homeSources);
        QFETCH(int, homeAge);
        QFETCH(bool, fromHome);

        f_->Start(ThreeNames, ThreeLinks);
        PutFiles(Work(), sources);
        PutFiles(Home(), homeSources);
        Age(Work(), sources, 100);
        Age(Home(), homeSources, homeAge);
        QWidget* dialog = f_->Open(DialogKind::Import);
        Click(dialog, qPrintable(option));
        Click(dialog, "Command1");

        QCOMPARE(f_->fake.messages.shown.size(), size_t(1));
        QCOMPARE(f_->fake.messages.shown[0].text,
                 "Import Erfolgreich!\nImportiert aus: " + (fromHome ? Home() : Work()));
        // Success is shown without an icon.
        QCOMPARE(f_->fake.messages.shown[0].icon, MessageIcon::None);
        QCOMPARE(InExport::ImportOk(), std::optional<int>(1));
        QCOMPARE(ReadFile(Work(), "dat1.kiv"), names);
        QCOMPARE(ReadFile(Work(), "dat2.kiv"), links);
        QCOMPARE(f_->ShownNames(), shown);
        QVERIFY(dialog->isVisible());
        // After a success the window stays open and the chosen option stays checked for another
        // import.
        QCOMPARE(dialog->findChild<QRadioButton*>(option)->isChecked(), true);
    }

    // Both folders hold the source and the two differ (a safety copy put back with its old
    // times, beside a later export): the user chooses, told both folders and when each was
    // written, whichever is newer; "Abbruch" imports nothing.
    void importFromTwoFoldersThatDifferAsks_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<Files>("sources");     // in the list's folder, written three days ago
        QTest::addColumn<Files>("homeSources"); // in the home folder, written two days ago
        QTest::addColumn<QString>("files");     // as the question names them
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QByteArray>("names"); // the list afterwards; null: as it was
        QTest::addColumn<QByteArray>("links");

        // Both pairs use the same file names with different contents, so each folder holds a
        // source that differs from the other.
        const Files putBack{{"kiv1.wtr", "Kopie\r\n"}, {"kiv2.wtr", "www.kopie\r\n"}};
        const Files exported{{"kiv1.wtr", "Export\r\n"}, {"kiv2.wtr", "www.export\r\n"}};
        QTest::newRow("3.01, the older copy in the list's folder chosen")
            << "Option1" << putBack << exported << "kiv1.wtr und kiv2.wtr" << Answer::ListFolder
            << QByteArray("Kopie\r\n") << QByteArray("www.kopie\r\n");
        QTest::newRow("3.01, the newer export chosen")
            << "Option1" << putBack << exported << "kiv1.wtr und kiv2.wtr" << Answer::HomeFolder
            << QByteArray("Export\r\n") << QByteArray("www.export\r\n");
        // A difference in only one file of the pair is enough to ask.
        QTest::newRow("3.01, only the links differ")
            << "Option1" << Files{{"kiv1.wtr", "Export\r\n"}, {"kiv2.wtr", "www.kopie\r\n"}} << exported
            << "kiv1.wtr und kiv2.wtr" << Answer::ListFolder << QByteArray("Export\r\n") << QByteArray("www.kopie\r\n");
        // Answer::No leaves names null, which makes the slot check that the list kept its bytes.
        QTest::newRow("3.01, Abbruch") << "Option1" << putBack << exported << "kiv1.wtr und kiv2.wtr" << Answer::No
                                       << QByteArray() << QByteArray();
        // The two files differ in name case as well as in content. The question names the source
        // as "hp.kiv".
        QTest::newRow("1.00, the list's folder chosen")
            << "Option3" << Files{{"hp.kiv", "www.alt\r\n"}} << Files{{"HP.KIV", "www.neu\r\n"}} << "hp.kiv"
            << Answer::ListFolder << QByteArray("www.alt\r\n") << QByteArray("www.alt\r\n");
    }

    void importFromTwoFoldersThatDifferAsks()
    {
        QFETCH(QString, option);
        QFETCH(Files, sources);
        QFETCH(Files, homeSources);
        QFETCH(QString, files);
        QFETCH(Answer, answer);
        QFETCH(QByteArray, names);
        QFETCH(QByteArray, links);

        f_->Start(ThreeNames, ThreeLinks);
        PutFiles(Work(), sources);
        PutFiles(Home(), homeSources);
        // 24 × 60 × 60 = 86400 seconds, so Work's files date 259200 seconds back and Home's
        // 172800.
        constexpr int Day = 24 * 60 * 60;
        Age(Work(), sources, 3 * Day);
        Age(Home(), homeSources, 2 * Day);
        QWidget* dialog = f_->Open(DialogKind::Import);
        Click(dialog, qPrintable(option));
        // The answer is set before the click, since the question is asked while the click is being
        // handled.
        f_->fake.messages.answers = {answer};
        Click(dialog, "Command1");

        // Gives the latest modification time among the pair's files, as day.month.year, then "um",
        // the time, and "Uhr". The question's wording is expected in that form.
        const auto writtenAt = [](const QString& folder, const Files& written) {
            QDateTime last;
            for (auto file = written.begin(); file != written.end(); ++file) {
                const QDateTime modified = QFileInfo(QDir(folder).filePath(file.key())).lastModified();
                // An invalid last means no file has been seen yet, so the first time is always
                // taken.
                if (!last.isValid() || modified > last)
                    last = modified;
            }
            return last.toString("dd.MM.yyyy 'um' HH:mm:ss 'Uhr'");
        };
        const std::vector<ShownMessage>& shown = f_->fake.messages.shown;
        QVERIFY(!shown.empty());
        // Utf8 builds the expected text from a UTF-8 literal, which the umlaut in "Persönlicher"
        // needs.
        QCOMPARE(shown[0].text, Utf8("Die Liste ( %1 ) liegt in beiden Ordnern, und die beiden sind verschieden:\n\n"
                                     "Ordner der Liste: %2\ngespeichert am %3\n\n"
                                     "Persönlicher Ordner: %4\ngespeichert am %5\n\n"
                                     "Welche soll importiert werden?")
                                    .arg(files, Work(), writtenAt(Work(), sources), Home(),
                                         writtenAt(Home(), homeSources)));
        QCOMPARE(shown[0].buttons, MessageButtons::ListFolderOrHome);
        // Only the Abbruch row has null names. Just the question is shown, and the list and window
        // stay as they were.
        if (names.isNull()) {
            QCOMPARE(shown.size(), size_t(1));
            KeptAsItWas(dialog);
            return;
        }
        // The question, then the success message.
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[1].text,
                 "Import Erfolgreich!\nImportiert aus: " + (answer == Answer::HomeFolder ? Home() : Work()));
        QCOMPARE(ReadFile(Work(), "dat1.kiv"), names);
        QCOMPARE(ReadFile(Work(), "dat2.kiv"), links);
        QVERIFY(dialog->isVisible());
    }

    // A pair as Notepad saves it (a byte-order mark before each file), holding a character
    // Windows-1252 lacks: the list comes in in UTF-8, every name as meant, and the user is told
    // once that it stays so.
    void importOfCharactersWindows1252LacksKeepsTheListInUtf8()
    {
        f_->Start(ThreeNames, ThreeLinks);
        // Each file starts with the three byte-order-mark bytes before its UTF-8 text.
        PutFiles(Home(), {{"kiv1.wtr", "\xEF\xBB\xBFPfeil \xE2\x86\x92 \xC3\xA4\xE2\x86\x92\r\nM\xC3\xBCller\r\n"},
                          {"kiv2.wtr", "\xEF\xBB\xBFwww.s\r\nwww.m\xC3\xBCller\r\n"}});
        QWidget* dialog = f_->Open(DialogKind::Import);
        Click(dialog, "Option1");
        Click(dialog, "Command1");

        // The list files keep the UTF-8 bytes, with the byte-order mark dropped.
        QCOMPARE(ReadFile(Work(), "dat1.kiv"), QByteArray("Pfeil \xE2\x86\x92 \xC3\xA4\xE2\x86\x92\r\nM\xC3\xBCller\r\n"));
        QCOMPARE(ReadFile(Work(), "dat2.kiv"), QByteArray("www.s\r\nwww.m\xC3\xBCller\r\n"));
        QCOMPARE(f_->ShownNames(), (QStringList{QString::fromUtf8("Pfeil → ä→"), QString::fromUtf8("Müller")}));
        const std::vector<ShownMessage>& shown = f_->fake.messages.shown;
        // Two messages: success first, then the notice about UTF-8.
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(shown[0].text, "Import Erfolgreich!\nImportiert aus: " + Home());
        // The notice names the first entry with such characters and lists the arrow once, though
        // it occurs twice in that entry.
        QCOMPARE(shown[1].text, QString::fromUtf8("Der Eintrag ( Pfeil → ä→ ) enthält Zeichen, die Windows-1252 "
                                                  "nicht kennt: →\nHopolo speichert diese Liste deshalb in UTF-8; "
                                                  "die Windows-Version von Hopolo zeigt sie so nicht richtig an."));
        QCOMPARE(shown[1].icon, MessageIcon::Information);
        QVERIFY(dialog->isVisible());
        QVERIFY(f_->fake.end.statuses.empty());
    }

    void importOpenedAgainKeepsTheChosenOption()
    {
        f_->Start(ThreeNames, ThreeLinks);
        QWidget* dialog = f_->Open(DialogKind::Import);
        Click(dialog, "Option3");
        // Activating the main window leaves the import window open but inactive before it is asked
        // for again.
        f_->manager->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), f_->manager.get());

        // The second Open returns the same window, not a new one.
        QCOMPARE(f_->Open(DialogKind::Import), dialog);
        // Only Option3, the one clicked before, is still checked.
        for (const char* option : {"Option1", "Option2", "Option3"})
            QCOMPARE(dialog->findChild<QRadioButton*>(option)->isChecked(), QString(option) == "Option3");
    }

    void exportedListComesBackByteForByte()
    {
        f_->Start(ThreeNames, ThreeLinks);
        QWidget* exporter = f_->Open(DialogKind::Export);
        // Option2 writes kiv1.wtr and kiv2.wtr into Home.
        Click(exporter, "Option2");
        Click(exporter, "Command1");

        // The import finds the pair where the export left it, however the list changed meanwhile.
        f_->manager->Store().AppendEntry("Neu", "www.neu.example");
        f_->manager->ReloadNames();

        QWidget* importer = f_->Open(DialogKind::Import);
        Click(importer, "Option1");
        Click(importer, "Command1");

        // The import brings back the exported pair, dropping "Neu".
        QCOMPARE(ReadFile(Work(), "dat1.kiv"), ThreeNames);
        QCOMPARE(ReadFile(Work(), "dat2.kiv"), ThreeLinks);
        QCOMPARE(f_->ShownNames(), ThreeNamesShown);
        QVERIFY(f_->fake.end.statuses.empty());

        // The list the import replaced is kept, and imported from there comes back.
        const QStringList copies = QDir(Work() + "/Sicherungen").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(copies.size(), 1);
        const QString copy = Work() + "/Sicherungen/" + copies[0];
        // The copy holds the list as it was before the import, "Neu" included.
        QCOMPARE(ReadFile(copy, "kiv1.wtr"), ThreeNames + "Neu\r\n");
        // QFile::copy refuses to overwrite an existing file, so each file is copied under a .neu
        // name, and the old one is removed before the rename.
        QFile::copy(copy + "/kiv1.wtr", Home() + "/kiv1.wtr.neu");
        QFile::copy(copy + "/kiv2.wtr", Home() + "/kiv2.wtr.neu");
        for (const char* file : {"kiv1.wtr", "kiv2.wtr"}) {
            QFile::remove(Home() + "/" + file);
            QFile::rename(Home() + "/" + file + ".neu", Home() + "/" + file);
        }
        // The import window is still open. Clicking Import again takes the pair just put into
        // Home.
        Click(importer, "Command1");
        QCOMPARE(f_->ShownNames(), ThreeNamesShown + QStringList{"Neu"});
        QCOMPARE(ReadFile(Work(), "dat2.kiv"), ThreeLinks + "www.neu.example\r\n");
    }

    // The list is kept before an import replaces it; where it cannot be, the import is not made,
    // and the program goes on.
    void importWhoseSafetyCopyCannotBeMadeTellsAndGoesOn()
    {
        f_->Start(ThreeNames, ThreeLinks);
        // A plain file named Sicherungen stands where the folder for the safety copy would go.
        PutFiles(Work(), {{"hp.kiv", ThreeLinksOnly}, {"Sicherungen", "eine Datei"}});
        QWidget* dialog = f_->Open(DialogKind::Import);
        Click(dialog, "Option3");
        Click(dialog, "Command1");

        const std::vector<ShownMessage>& shown = f_->fake.messages.shown;
        QCOMPARE(shown.size(), size_t(1));
        // The message names the path and the reason, and ends by saying nothing was changed.
        QCOMPARE(shown[0].text, "Die Sicherungskopie der Liste kann nicht angelegt werden ( " + Work()
                                    + "/Sicherungen ): Ordner kann nicht angelegt werden: Sicherungen (Ist kein "
                                      "Ordner)\nEs wurde nichts geändert.");
        QCOMPARE(shown[0].icon, MessageIcon::Information);
        KeptAsItWas(dialog);
    }
};

QTEST_MAIN(ExchangeTest)
#include "exchange_test.moc"
