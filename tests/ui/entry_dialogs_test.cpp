// The windows that change entries: "Hinzufügen", "Löschen" and "Beartbeiten", each checked on
// the list files' bytes and on the main window's list, in a folder of its own; and what every
// dialog shares: captions that fit, and Tab, Enter and Esc.

#include "dialog_fixture.h"
#include "held_elsewhere.h"
#include "transit_time.h"

#include "platform/codepage.h"
#include "ui/desktop.h"
#include "ui/look.h"
#include "ui/manager/manager.h"
#include "ui/names_list.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

using namespace hopolo;
using namespace hopolo::test;

// Registering DialogKind and MessageIcon as metatypes lets QTest::addColumn and QFETCH carry them
// as data columns. Without these lines the data-driven tests below do not compile.
Q_DECLARE_METATYPE(hopolo::DialogKind)
Q_DECLARE_METATYPE(hopolo::MessageIcon)

namespace {

// Four entries: a name with Western bytes (E4, B4), an empty line, and a name twice.
const QByteArray FourNames = "B\xE4r\xB4s\r\n\r\nDoppelt\r\nDoppelt\r\n";
const QByteArray FourLinks = "http://baer.example/\r\nhttp://leer.example/\r\nhttp://eins.example/\r\n"
                             "http://zwei.example/\r\n";

// The newlines inside this text are part of the expected message. It is kept as raw UTF-8 and
// passed through Utf8 where it is compared.
const char* const LinkBeginningMessage =
    "Sie müssen den Link mit \r\nhttp:// oder www. oder Ftp:// oder http://www \r\nBeginnen!";

} // namespace

// Each test function, and each row of its data, runs between init and cleanup. Every case
// therefore starts with a new main window over its own freshly written temporary folder.
class EntryDialogsTest : public QObject {
    Q_OBJECT

private:
    // init creates this before every row and cleanup destroys it afterwards. Its destructor closes
    // delete-on-close windows and drops the manager, so no window, selection or file carries over
    // to the next row.
    std::unique_ptr<DialogFixture> f_;

    // The folder holding dat1.kiv and dat2.kiv, which both the tests and the main window read and
    // write.
    QString Folder() const { return f_->work.path(); }
    // Read back as raw bytes, so that comparisons check the exact encoding and the CR LF line
    // ends, not just the decoded text.
    QByteArray NamesFile() const { return ReadFile(Folder(), "dat1.kiv"); }
    QByteArray LinksFile() const { return ReadFile(Folder(), "dat2.kiv"); }
    // The main window's list, found by its object name. The checks compare against it after every
    // edit.
    NamesList* Htt() const { return f_->manager->findChild<NamesList*>("htt"); }
    // The messages the program showed, in the order it showed them. The tests index [0] for the
    // first and back() for the last, so they first make sure the list is not empty.
    const std::vector<ShownMessage>& Shown() const { return f_->fake.messages.shown; }

    // The main window over the four entries, shown and active, with dialog kind open.
    QWidget* Open(DialogKind kind)
    {
        // Start waits until the main window is active before any dialog is opened from it. That is
        // why every test that uses this helper begins with the same four entries.
        f_->Start(FourNames, FourLinks);
        return f_->Open(kind);
    }

    // The contrast of two colours as the web's accessibility guidelines reckon it, 1 to 21.
    static double Contrast(const QColor& a, const QColor& b)
    {
        // Relative luminance: each sRGB channel is linearised, then weighted by how bright the eye
        // sees it, with green counting most.
        auto luminance = [](const QColor& c) {
            // Values up to 0.04045 lie on the linear part of the curve; above that the gamma curve
            // applies. For example, 0.5 gives (0.555 / 1.055)^2.4, about 0.214.
            auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        // Because max and min are used, the order of a and b does not matter.
        const double la = luminance(a), lb = luminance(b);
        // The lighter luminance plus 0.05 over the darker plus 0.05. White on black gives 1.05 /
        // 0.05 = 21, and two equal colours give 1.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    // Palettes as desktops give them: light text on dark grey, and Fusion's own light one.
    static QPalette DarkPalette()
    {
        // The QPalette(QColor) constructor derives every role from the button colour. The calls
        // below then override only the roles the checks read.
        QPalette dark(QColor(53, 53, 53)); // the button colour; the rest derives from it
        dark.setColor(QPalette::Window, QColor(36, 36, 36));
        // Grey 222 on grey 36 comes to about 11.5 : 1 by Contrast, so a control that keeps the
        // desktop's colours passes easily under this palette.
        dark.setColor(QPalette::WindowText, QColor(222, 222, 222));
        // Text boxes and lists draw on Base. Grey 222 on grey 30 gives about 12.4 : 1.
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Text, QColor(222, 222, 222));
        dark.setColor(QPalette::ButtonText, QColor(222, 222, 222));
        return dark;
    }
    // standardPalette depends on whatever style is set when this is called. initTestCase and the
    // Restore in focusedButtonShowsAMark both leave Fusion in place.
    static QPalette LightPalette() { return QApplication::style()->standardPalette(); }

    // The lookup by object name searches all descendants, including controls nested inside a frame
    // such as Text1 inside Frame1.
    template <typename Control>
    static Control* Child(QWidget* dialog, const char* name)
    {
        auto* child = dialog->findChild<Control*>(QString::fromLatin1(name));
        // A missing control stops the whole test program with qFatal rather than failing one row.
        // The callers use the pointer straight away, and a null one would crash them.
        if (!child)
            qFatal("no control %s", name);
        return child;
    }

    // Types text into the focused control, key by key, as a keyboard would.
    static void Type(const QString& text)
    {
        // Each character goes to whichever widget has the focus at that moment, with Key_unknown
        // as the key and the character as the text. A line edit inserts it, but nothing bound to a
        // key code fires, so the focus must already be in the intended field.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
    }

    // The button is pressed with a real mouse click, so clicked is emitted the way it is for a
    // user.
    static void Click(QWidget* dialog, const char* button)
    {
        QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
    }

    // The click lands at the centre of the rectangle that RowRect gives for row, on the list's
    // viewport. The dialog's own selection handling therefore runs; the rename dialog, for
    // example, fills Text1 from it.
    static void Choose(QWidget* dialog, int row)
    {
        auto* list = Child<NamesList>(dialog, "List1");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(row).center());
    }

    // An edit dialog as the user leaves it before its button: "Neu" with its link to add, or
    // the name in row chosen to delete, or to rename to "Einmal".
    static void FillIn(QWidget* dialog, DialogKind kind, int row)
    {
        // The add dialog has no list, so it only gets its two fields filled. Rows of "Neu" and the
        // link then show up at the ends of the files.
        if (kind == DialogKind::Add) {
            Child<QLineEdit>(dialog, "Text1")->setText("Neu");
            Child<QLineEdit>(dialog, "Text2")->setText("http://neu.example/");
            return;
        }
        // The delete and rename dialogs choose the row first. For rename, choosing fills Text1, so
        // the new name in Text2 has to be set after the choice.
        Choose(dialog, row);
        if (kind == DialogKind::Rename)
            Child<QLineEdit>(dialog, "Text2")->setText("Einmal");
    }

    // The dialog has closed and the main window is in front again; the program runs on.
    void VerifyClosedBackToManager(QPointer<QWidget> dialog)
    {
        // This polls while running the event loop until the QPointer becomes null. The dialog must
        // actually be deleted, through its deferred delete, not just hidden.
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(f_->manager->isVisible());
        // Activation passes through the window system and arrives later, so it is polled rather
        // than read once.
        QTRY_COMPARE(QApplication::activeWindow(), f_->manager.get());
        // The end service records each exit status asked for. An empty list means the program was
        // not told to end, in contrast to fileErrorEndsTheProgram, which expects {1}.
        QVERIFY(f_->fake.end.statuses.empty());
    }

private slots:
    // The windows as the program shows them, after its own start-up.
    void initTestCase() { SetUpApplication(*qApp); }

    // A new fixture per row means new temporary work, home and program folders, new recorded
    // messages and no manager until Start.
    void init() { f_ = std::make_unique<DialogFixture>(); }
    void cleanup() { f_.reset(); }

    // The client sizes are in pixels. Only add is sizable, and sizable also means it has the
    // minimize and maximize buttons.
    void windowsAsDrawn_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<bool>("sizable");

        // Utf8 turns the source's UTF-8 literal into a QString. A caption that is pure ASCII
        // converts implicitly without it.
        QTest::newRow("add") << DialogKind::Add << Utf8("Hinzufügen") << QSize(391, 104) << true;
        QTest::newRow("del") << DialogKind::Delete << Utf8("Löschen") << QSize(393, 162) << false;
        QTest::newRow("bearbeiten") << DialogKind::Rename << "Beartbeiten" << QSize(393, 237) << false;
    }

    void windowsAsDrawn()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QString, caption);
        QFETCH(QSize, client);
        QFETCH(bool, sizable);

        QWidget* dialog = Open(kind);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->size(), client);
        // A fixed window is one whose minimum and maximum sizes are equal. The sizable add dialog
        // must differ in those.
        QCOMPARE(dialog->minimumSize() == dialog->maximumSize(), !sizable);
        QCOMPARE(bool(dialog->windowFlags() & Qt::WindowMaximizeButtonHint), sizable);
        QCOMPARE(bool(dialog->windowFlags() & Qt::WindowMinimizeButtonHint), sizable);
        QVERIFY(!dialog->parentWidget()); // a window of its own, with its own task-bar entry

        // Blue window and frames; text boxes and lists keep the system's colours.
        const QImage shot = dialog->grab().toImage();
        // For example, in the add dialog (client 391 by 104) this reads pixel (2, 102). Its frames
        // end at y 97, so that pixel shows the window's own background.
        QCOMPARE(shot.pixel(2, client.height() - 2), qRgb(37, 153, 231));
        // Only dialogs that have a Frame1 get this check; delete has none. The pixel four in from
        // the left edge at half the height lies on the frame's own margin, not inside the text
        // box.
        if (auto* frame = dialog->findChild<QGroupBox*>("Frame1"))
            QCOMPARE(frame->grab().toImage().pixel(4, frame->height() / 2), qRgb(37, 153, 231));
    }

    void controls_data()
    {
        // The columns and the row helper come from the shared control checks. row is a pointer to
        // that helper, so each call below adds one named data row.
        AddControlColumns<DialogKind>();
        const auto row = AddControlRow<DialogKind>;
        // Twips to pixels: (twips + 7) / 15. A text box is announced by its frame's caption.
        row("add Frame1", DialogKind::Add, "Frame1", QRect(8, 8, 297, 41), "Name:");
        row("add Text1", DialogKind::Add, "Text1", QRect(8, 16, 281, 19), "Name:");
        row("add Frame2", DialogKind::Add, "Frame2", QRect(8, 56, 297, 41), "Internet Link");
        row("add Text2", DialogKind::Add, "Text2", QRect(8, 16, 281, 19), "Internet Link");
        row("add Command1", DialogKind::Add, "Command1", QRect(312, 16, 73, 33), Utf8("Hinzufügen"));
        row("add Command2", DialogKind::Add, "Command2", QRect(312, 64, 73, 33), "Abbruch");
        // A list has no caption of its own, so an empty QString is expected.
        row("del List1", DialogKind::Delete, "List1", QRect(8, 8, 377, 108), QString());
        row("del Command1", DialogKind::Delete, "Command1", QRect(8, 128, 185, 25), Utf8("Löschen"));
        row("del Command2", DialogKind::Delete, "Command2", QRect(200, 128, 185, 25), "Abbruch");
        row("bearbeiten List1", DialogKind::Rename, "List1", QRect(8, 0, 377, 108), QString());
        row("bearbeiten Frame1", DialogKind::Rename, "Frame1", QRect(8, 112, 377, 41), "Name Jetzt:");
        row("bearbeiten Text1", DialogKind::Rename, "Text1", QRect(8, 16, 361, 19), "Name Jetzt:");
        row("bearbeiten Frame2", DialogKind::Rename, "Frame2", QRect(8, 160, 377, 41), Utf8("Verändern in:"));
        row("bearbeiten Text2", DialogKind::Rename, "Text2", QRect(8, 16, 361, 19), Utf8("Verändern in:"));
        row("bearbeiten Command1", DialogKind::Rename, "Command1", QRect(8, 208, 185, 25), Utf8("Name Ändern"));
        row("bearbeiten Command2", DialogKind::Rename, "Command2", QRect(200, 208, 185, 25), "Abbruch");
    }

    void controls()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);

        QWidget* dialog = Open(kind);
        QVERIFY(dialog);
        CheckControl(dialog, name, place, caption);
        // Only a dialog whose minimum and maximum sizes differ can be resized, which by the data
        // above is the add dialog.
        if (dialog->minimumSize() != dialog->maximumSize()) {
            // Resized, every control keeps its place.
            const QSize doubled = dialog->size() * 2;
            dialog->resize(doubled);
            // A top-level resize is carried out through the window system, so the size is polled
            // until it arrives. After that every control must still hold the same rectangle:
            // nothing stretches with the window.
            QTRY_COMPARE(dialog->size(), doubled);
            CheckControl(dialog, name, place, caption);
        }
    }

    // A screen reader announces each dialog as a dialog window by its caption, over the main
    // window, and says what each list holds.
    void windowsAndListsAreAnnounced_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("add") << DialogKind::Add << Utf8("Hinzufügen");
        QTest::newRow("del") << DialogKind::Delete << Utf8("Löschen");
        QTest::newRow("bearbeiten") << DialogKind::Rename << "Beartbeiten";
        // Export, import and info are not entry dialogs, but they are announced the same way, so
        // they share this check.
        QTest::newRow("export") << DialogKind::Export << "Export";
        QTest::newRow("imoprt") << DialogKind::Import << "Liste Importieren";
        QTest::newRow("info") << DialogKind::Info << Utf8("Morvane.Pc\u00B4s Software (Info)");
    }

    void windowsAndListsAreAnnounced()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QString, caption);

        QWidget* dialog = Open(kind);
        QVERIFY(dialog);
        // Both the main window and the dialog must be a Dialog or a Window to a screen reader, and
        // their accessible name must equal their window title.
        for (QWidget* window : {static_cast<QWidget*>(f_->manager.get()), dialog}) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window);
            QVERIFY(accessible);
            const QAccessible::Role role = accessible->role();
            QVERIFY2(role == QAccessible::Dialog || role == QAccessible::Window,
                     qPrintable(QStringLiteral("%1 has role %2").arg(window->objectName()).arg(int(role))));
            QCOMPARE(AccessibleName(window), window->windowTitle());
            // Every NamesList in either window, including the main window's htt, must be announced
            // as a list named "Namen".
            for (NamesList* list : window->findChildren<NamesList*>()) {
                QAccessibleInterface* listAccessible = QAccessible::queryAccessibleInterface(list);
                QVERIFY(listAccessible);
                QCOMPARE(listAccessible->role(), QAccessible::List);
                QCOMPARE(AccessibleName(list), QStringLiteral("Namen"));
            }
        }
        // After the shared checks the dialog is held to more: its caption must match the data, and
        // its role must be exactly Dialog, not Window.
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog)->role(), QAccessible::Dialog);
    }

    void focusTabOrderAndKeysThatDoNothing_data()
    {
        QTest::addColumn<DialogKind>("kind");
        // The rename and import dialogs open with the focus on Command2, so their chains start
        // there.
        QTest::addColumn<QStringList>("tabChain"); // from the focus at opening, around once

        QTest::newRow("add") << DialogKind::Add
                             << QStringList{"Text1", "Text2", "Command1", "Command2"};
        QTest::newRow("del") << DialogKind::Delete << QStringList{"List1", "Command1", "Command2"};
        QTest::newRow("bearbeiten")
            << DialogKind::Rename << QStringList{"Command2", "Command1", "List1", "Text1", "Text2"};
        QTest::newRow("export") << DialogKind::Export
                                << QStringList{"Option1", "Command1", "Command2"};
        QTest::newRow("imoprt") << DialogKind::Import
                                << QStringList{"Command2", "Command1", "Option2"};
    }

    void focusTabOrderAndKeysThatDoNothing()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QStringList, tabChain);

        QPointer<QWidget> dialog = Open(kind);
        QVERIFY(dialog);
        // TabChain reads the order from the dialog itself. It has to match before the loop below,
        // which relies on the focus being on each listed control in turn.
        QCOMPARE(TabChain(dialog), tabChain);

        // Enter and Esc on every control but a button (Enter presses that, see below), Esc on
        // a button: no button pressed, nothing closed, nothing told.
        for (const QString& control : tabChain) {
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                // Return and Enter are skipped on a push button because they press it, which
                // enterPressesTheFocusedButton checks. Escape is sent on buttons too and must not
                // close the dialog either.
                if (key != Qt::Key_Escape && qobject_cast<QPushButton*>(QApplication::focusWidget()))
                    continue;
                // The key goes to the window, so Qt hands it to the focused control and to the
                // dialog's own key handling, just as a real key press would.
                QTest::keyClick(dialog->windowHandle(), key);
                const QString pressed =
                    QStringLiteral("%1 on %2").arg(QKeySequence(key).toString(), control);
                // The QPointer turns null if the key caused the dialog to be deleted, so it is
                // checked before isVisible.
                QVERIFY2(dialog && dialog->isVisible(), qPrintable(pressed + " closed the window"));
                // The message is built only when something was shown, so an empty list is never
                // indexed.
                QVERIFY2(Shown().empty(),
                         qPrintable(pressed + " told: " + (Shown().empty() ? "" : Shown()[0].text)));
            }
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Tab);
        }
        // After every key in every control, both list files are still byte for byte as written.
        QCOMPARE(NamesFile(), FourNames);
        QCOMPARE(LinksFile(), FourLinks);
        // FolderContents lists every file in the home folder, hidden ones included. An empty map
        // means no key wrote any file there.
        QCOMPARE(FolderContents(f_->home.path()), Files{}); // nothing exported
    }

    // Tabbed to, a button is pressed by Enter and keypad Enter, once, as by Space.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        // The same six kinds, each with a short label for the row names.
        const std::pair<const char*, DialogKind> kinds[] = {
            {"add", DialogKind::Add},       {"del", DialogKind::Delete},
            {"bearbeiten", DialogKind::Rename}, {"export", DialogKind::Export},
            {"imoprt", DialogKind::Import}, {"info", DialogKind::Info}};
        // 6 kinds × 2 buttons × 3 keys gives 36 rows, named for example "add Command1 Return".
        for (const auto& [label, kind] : kinds)
            for (const char* button : {"Command1", "Command2"})
                for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
                    QTest::addRow("%s %s %s", label, button, qPrintable(QKeySequence(key).toString()))
                        << kind << QString(button) << int(key);
    }

    void enterPressesTheFocusedButton()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QString, button);
        QFETCH(int, key);

        QPointer<QWidget> dialog = Open(kind);
        QVERIFY(dialog);
        auto* target = dialog->findChild<QPushButton*>(button);
        QVERIFY(target);
        // The focus is tabbed from where the dialog opened until it reaches the button. The limit
        // of ten turns a button that Tab never reaches into a failure instead of an endless loop.
        for (int tabs = 0; QApplication::focusWidget() != target; ++tabs) {
            QVERIFY2(tabs < 10, "Tab never reaches the button");
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Tab);
        }
        int presses = 0;
        // Counts every clicked signal that target emits, however it comes about.
        connect(target, &QPushButton::clicked, this, [&presses] { ++presses; });
        // A keypad Enter carries KeypadModifier, as a real keypad key does. Return and Space are
        // sent without it.
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        // keyClick sends one press and one release, which must give exactly one click.
        QTest::keyClick(dialog->windowHandle(), Qt::Key(key), modifiers);
        QCOMPARE(presses, 1);

        // Held down: the key's first press and then its repeats, as the window system sends
        // them while the key stays down, and one release at the end.
        if (!dialog || !dialog->isVisible())
            return;
        presses = 0;
        // The text that a press of Space or Return carries, sent along with every event below.
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r");
        QWindow* window = dialog->windowHandle();
        // The last argument marks whether a press is an autorepeat. One real press comes first,
        // then five repeats while the key stays down, then a single release.
        QTest::simulateEvent(window, true, key, modifiers, text, false);
        for (int repeat = 0; repeat < 5; ++repeat)
            QTest::simulateEvent(window, true, key, modifiers, text, true);
        QTest::simulateEvent(window, false, key, modifiers, text, false);
        // However long the key is held, it gives only one click.
        QCOMPARE(presses, 1);
        // Two shell calls in total: one from the keyClick above and one from the held key. The
        // five repeats add none.
        if (kind == DialogKind::Info && button == "Command1")
            QCOMPARE(f_->fake.shell.calls.size(), size_t(2)); // the maker's page, once a press
    }

    // The focused button shows it, by Tab or not, under the program's style (Fusion here) and
    // under another style a desktop may give.
    void focusedButtonShowsAMark_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<DialogKind>("kind");
        // 2 styles × 6 kinds gives 12 rows.
        for (const char* style : {"Fusion", "Windows"})
            for (const auto& [label, kind] : {std::pair{"add", DialogKind::Add}, {"del", DialogKind::Delete},
                                              {"bearbeiten", DialogKind::Rename}, {"export", DialogKind::Export},
                                              {"imoprt", DialogKind::Import}, {"info", DialogKind::Info}})
                QTest::addRow("%s %s", style, label) << QString(style) << kind;
    }

    void focusedButtonShowsAMark()
    {
        QFETCH(QString, style);
        QFETCH(DialogKind, kind);
        // The style is changed for the whole application, so it is set before the dialog is
        // created.
        QApplication::setStyle(style);
        // ShowFocusMarks runs after every style change, here for the tested style and in Restore
        // for Fusion again.
        ShowFocusMarks();
        // A failed QVERIFY returns from the function early. The destructor still puts Fusion back,
        // so the rows that follow are not drawn in the other style.
        struct Restore {
            ~Restore()
            {
                QApplication::setStyle("Fusion");
                ShowFocusMarks();
            }
        } restore;

        QWidget* dialog = Open(kind);
        QVERIFY(dialog);
        // Push and option buttons alike. An option takes the focus chosen, so it is compared
        // with itself chosen without the focus.
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            // other is whichever of Command1 and Command2 the button is not, so the focus can be
            // moved away from the button. Each of these dialogs has both buttons.
            QPushButton* other = button == dialog->findChild<QPushButton*>("Command1")
                                     ? dialog->findChild<QPushButton*>("Command2")
                                     : dialog->findChild<QPushButton*>("Command1");
            // The button gets the focus first, so an option button is chosen before "without" is
            // grabbed. The two images then differ only by the focus.
            button->setFocus();
            QTRY_VERIFY(button->hasFocus());
            // The focus moves to the other button while the button keeps its chosen state.
            other->setFocus();
            QTRY_VERIFY(other->hasFocus());
            const QImage without = button->grab().toImage();
            button->setFocus();
            QTRY_VERIFY(button->hasFocus());
            const QImage with = button->grab().toImage();
            // Differing images show that the focus is drawn on the button. The text is only there
            // to name the button in the failure message.
            QVERIFY2(with != without, qPrintable(button->text() + " looks the same with the focus"));
        }
    }

    // Every text the windows draw reads against what is behind it, at 4.5 : 1 or better, under
    // a light and a dark palette of the desktop: on the program's blue (which stays), on the
    // Info buttons' face (which stays), and on the bases the desktop's colours draw.
    void textsReadOnAnyDesktop_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<DialogKind>("kind");
        // 2 palettes × 6 kinds gives 12 rows.
        for (bool dark : {false, true})
            for (const auto& [label, kind] : {std::pair{"add", DialogKind::Add}, {"del", DialogKind::Delete},
                                              {"bearbeiten", DialogKind::Rename}, {"export", DialogKind::Export},
                                              {"imoprt", DialogKind::Import}, {"info", DialogKind::Info}})
                QTest::addRow("%s %s", dark ? "dark" : "light", label) << dark << kind;
    }

    void textsReadOnAnyDesktop()
    {
        QFETCH(bool, dark);
        QFETCH(DialogKind, kind);
        // The palette is saved before it is changed. Restore's destructor sets it back even when a
        // check returns early, so later rows are not drawn in the other palette.
        const QPalette before = QApplication::palette();
        struct Restore {
            QPalette palette;
            ~Restore() { QApplication::setPalette(palette); }
        } restore{before};
        // The palette is set before Open, so the dialog is created and polished under it.
        QApplication::setPalette(dark ? DarkPalette() : LightPalette());

        QWidget* dialog = Open(kind);
        QVERIFY(dialog);
        // A failure names the control, its class, both colours and the ratio, for example "Text1
        // (QLineEdit): #dedede on #1e1e1e is 12.39 : 1".
        auto check = [](QWidget* control, const QColor& text, const QColor& back) {
            const double ratio = Contrast(text, back);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 (%2): %3 on %4 is %5 : 1")
                                                  .arg(control->objectName(), control->metaObject()->className(),
                                                       text.name(), back.name())
                                                  .arg(ratio, 0, 'f', 2)));
        };
        // On the blue: labels, option buttons, frame captions.
        QList<QWidget*> onBlue;
        // Labels that show a picture draw no text, so only labels without a pixmap are measured.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->pixmap().isNull())
                onBlue << label;
        for (QRadioButton* option : dialog->findChildren<QRadioButton*>())
            onBlue << option;
        for (QGroupBox* frame : dialog->findChildren<QGroupBox*>())
            onBlue << frame;
        for (QWidget* control : onBlue) {
            // Every control of this group must draw on the program's own blue, whatever the
            // desktop's palette says.
            QCOMPARE(control->palette().color(control->backgroundRole()), QColor(37, 153, 231));
            check(control, control->palette().color(control->foregroundRole()),
                  control->palette().color(control->backgroundRole()));
        }
        // Drawn on their own base.
        for (QLineEdit* text : dialog->findChildren<QLineEdit*>())
            check(text, text->palette().color(QPalette::Text), text->palette().color(QPalette::Base));
        for (NamesList* list : dialog->findChildren<NamesList*>())
            check(list, list->palette().color(QPalette::Text), list->palette().color(QPalette::Base));
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // A button without its own style sheet draws from the palette, so its roles can be
            // compared directly.
            if (button->styleSheet().isEmpty()) {
                check(button, button->palette().color(QPalette::ButtonText),
                      button->palette().color(QPalette::Button));
                continue;
            }
            // A face of its own colour: measured as drawn, the face against the pixel inside it
            // that stands out most from it (the text's).
            const QImage shot = button->grab().toImage();
            // The four-pixel inset leaves out the button's border and focus frame, which are not
            // the face.
            const QRect inside = shot.rect().adjusted(4, 4, -4, -4);
            // The top-left pixel inside the inset is taken as the face colour.
            const QColor face = shot.pixelColor(inside.topLeft());
            QColor text = face;
            // The search starts with the face itself, whose contrast against itself is 1. It keeps
            // the pixel that stands out most, which is taken to be the text.
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    if (Contrast(shot.pixelColor(x, y), face) > Contrast(text, face))
                        text = shot.pixelColor(x, y);
            check(button, text, face);
        }
        // The main window's list, on its blue frame.
        NamesList* htt = f_->manager->findChild<NamesList*>("htt");
        // The main window's list is measured under the same palette, because it too draws with the
        // desktop's Text and Base.
        check(htt, htt->palette().color(QPalette::Text), htt->palette().color(QPalette::Base));
    }

    // Every window's captions are read in full, at the sizes the windows give their controls.
    void captionsFitTheirControls_data()
    {
        // Each row opens its dialog and checks every option button, push button and frame in it.
        QTest::addColumn<DialogKind>("kind");
        QTest::newRow("add") << DialogKind::Add;
        QTest::newRow("del") << DialogKind::Delete;
        QTest::newRow("bearbeiten") << DialogKind::Rename;
        QTest::newRow("export") << DialogKind::Export;
        QTest::newRow("imoprt") << DialogKind::Import;
        QTest::newRow("info") << DialogKind::Info;
    }

    void captionsFitTheirControls()
    {
        QFETCH(DialogKind, kind);
        QWidget* dialog = Open(kind);
        QVERIFY(dialog);
        for (QRadioButton* option : dialog->findChildren<QRadioButton*>()) {
            const QStyle* style = option->style();
            // The width an option button needs: its indicator, the gap after it and its text, all
            // in the control's own style and font.
            const int drawn = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option)
                            + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, option)
                            + option->fontMetrics().horizontalAdvance(option->text());
            QVERIFY2(drawn <= option->width(), qPrintable(option->text()));
        }
        // Eight pixels are left for the button's margins. The add dialog's Command1, at 73 wide,
        // can hold text up to 65 pixels.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width(),
                     qPrintable(button->text()));
        // Twelve pixels are left for the frame's margins around its title.
        for (QGroupBox* frame : dialog->findChildren<QGroupBox*>())
            QVERIFY2(frame->fontMetrics().horizontalAdvance(frame->title()) + 12 <= frame->width(),
                     qPrintable(frame->title()));
    }

    void addChecksAndStores_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("message"); // empty: the entry is added
        QTest::addColumn<MessageIcon>("icon");
        QTest::addColumn<QByteArray>("storedName");
        QTest::addColumn<QByteArray>("storedLink");

        const QString noName = Utf8("Sie müssen einen Namen angeben!");
        const QString noLink = Utf8("Sie müssen einen Link angeben!");
        const QString beginning = Utf8(LinkBeginningMessage);
        const QString http = "http://x.example/";
        // An added row expects no message, no icon and the bytes the two files gain.
        auto added = [](const char* row, QString name, QString link, QByteArray storedName,
                        QByteArray storedLink) {
            QTest::newRow(row) << name << link << QString() << MessageIcon::None << storedName
                               << storedLink;
        };
        // A refused row's stored bytes are empty and unused, because the refused branch checks
        // that the files are unchanged.
        auto refused = [](const char* row, QString name, QString link, QString message,
                          MessageIcon icon) {
            QTest::newRow(row) << name << link << message << icon << QByteArray() << QByteArray();
        };

        // These rows fix what counts as no name: empty, one space and three spaces are refused.
        refused("empty name", "", http, noName, MessageIcon::None);
        refused("one-space name", " ", http, noName, MessageIcon::None);
        refused("three-space name", "   ", http, noName, MessageIcon::None);
        // With both fields empty, the one message shown is the name's, so the name is checked
        // before the link.
        refused("name checked before link", "", "", noName, MessageIcon::None);
        // Two and four spaces are stored as typed, with the spaces kept.
        added("two-space name", "  ", http, "  ", "http://x.example/");
        added("four-space name", "    ", http, "    ", "http://x.example/");
        added("spaces around a name stay", " a ", http, " a ", "http://x.example/");
        // A name that is already in the list is added again and not refused.
        added("a name already there", "Doppelt", http, "Doppelt", "http://x.example/");
        refused("empty link", "n", "", noLink, MessageIcon::None);
        refused("one-space link", "n", " ", noLink, MessageIcon::None);
        refused("three-space link", "n", "   ", noLink, MessageIcon::None);
        // Every accepted beginning is stored exactly as typed, in the case it was typed.
        added("HTTP stored as typed", "n", "HTTP://X.EXAMPLE", "n", "HTTP://X.EXAMPLE");
        added("ftp", "n", "ftp://files.example", "n", "ftp://files.example");
        added("FTP", "n", "FTP://files.example", "n", "FTP://files.example");
        added("https", "n", "https://x.example/", "n", "https://x.example/");
        added("HTTPS stored as typed", "n", "HTTPS://X.example/", "n", "HTTPS://X.example/");
        added("www.", "n", "www.x.example", "n", "www.x.example");
        added("WWW.", "n", "WWW.X.EXAMPLE", "n", "WWW.X.EXAMPLE");
        added("http://www.", "n", "http://www.x.example", "n", "http://www.x.example");
        // A link that starts with none of the accepted beginnings is refused with the Information
        // icon, while the empty-field messages have no icon.
        refused("bare host", "n", "x.example", beginning, MessageIcon::Information);
        refused("http:/ with one slash", "n", "http:/x.example", beginning, MessageIcon::Information);
        refused("www without the dot", "n", "www", beginning, MessageIcon::Information);
        refused("shorter than a beginning", "n", "ftp:/", beginning, MessageIcon::Information);
        refused("mailto", "n", "mailto:a@x.example", beginning, MessageIcon::Information);
        // Each typed character that the list's code page holds is written as one byte, in both
        // files.
        added("Western characters", Utf8("Bär € ´"), Utf8("http://bär.example/€"),
              "B\xE4r \x80 \xB4", "http://b\xE4r.example/\x80");
        // The message names the field by its frame caption and lists the characters that cannot be
        // stored.
        refused("name outside the code page", Utf8("Ω Omega"), http,
                Utf8("Das Feld ( Name: ) enthält Zeichen, die Hopolo nicht speichern kann: Ω"),
                MessageIcon::Information);
        refused("emoji in the link", "n", Utf8("http://x.example/\xF0\x9F\x98\x80"),
                Utf8("Das Feld ( Internet Link ) enthält Zeichen, die Hopolo nicht speichern "
                     "kann: \xF0\x9F\x98\x80"),
                MessageIcon::Information);
        // setText can put a line break into a line edit, as pasting does. The add refuses such a
        // name, because it would split the line pairing.
        refused("pasted name of two lines", "erste\nzweite", http,
                "Das Feld ( Name: ) darf keinen Zeilenumbruch enthalten!", MessageIcon::Information);
        refused("pasted link with CR LF", "n", "http://x.example/\r\nhttp://y.example/",
                "Das Feld ( Internet Link ) darf keinen Zeilenumbruch enthalten!",
                MessageIcon::Information);
    }

    void addChecksAndStores()
    {
        QFETCH(QString, name);
        QFETCH(QString, link);
        QFETCH(QString, message);
        QFETCH(MessageIcon, icon);
        QFETCH(QByteArray, storedName);
        QFETCH(QByteArray, storedLink);

        QPointer<QWidget> dialog = Open(DialogKind::Add);
        QVERIFY(dialog);
        Child<QLineEdit>(dialog, "Text1")->setText(name);
        Child<QLineEdit>(dialog, "Text2")->setText(link);
        // This button is the dialog's "Hinzufügen".
        Click(dialog, "Command1");

        // An empty message column means the entry must have been added.
        if (message.isEmpty()) {
            QVERIFY(Shown().empty());
            // The new entry is appended with its own CR LF in both files, so it becomes the fifth
            // pair.
            QCOMPARE(NamesFile(), FourNames + storedName + "\r\n");
            QCOMPARE(LinksFile(), FourLinks + storedLink + "\r\n");
            QCOMPARE(Htt()->count(), 5);
            // Row 4 of the main list shows the name as typed, decoded from the file again.
            QCOMPARE(Htt()->Text(4), name);
            VerifyClosedBackToManager(dialog);
        } else {
            // On refusal exactly one message is shown, with only an Ok button.
            QCOMPARE(Shown().size(), size_t(1));
            QCOMPARE(Shown()[0].text, message);
            QCOMPARE(Shown()[0].icon, icon);
            QCOMPARE(Shown()[0].buttons, MessageButtons::Ok);
            QCOMPARE(NamesFile(), FourNames);
            QCOMPARE(LinksFile(), FourLinks);
            QVERIFY(dialog && dialog->isVisible());
            // Both fields keep what was typed, so the user can correct it without starting over.
            QCOMPARE(Child<QLineEdit>(dialog, "Text1")->text(), name);
            QCOMPARE(Child<QLineEdit>(dialog, "Text2")->text(), link);
            QVERIFY(f_->fake.end.statuses.empty());
        }
    }

    // A new user's way: F1, type the name, Tab, type the link, Tab to the button, Space.
    void addByKeyboardFromTheMainWindow()
    {
        f_->Start(FourNames, FourLinks);
        // F1 on the main list opens the add dialog, which becomes the active window with the
        // object name "add".
        QTest::keyClick(Htt(), Qt::Key_F1);
        QTRY_COMPARE(ActiveWindowName(), QString("add"));
        // Only held so that VerifyClosedBackToManager can see the dialog being deleted.
        QPointer<QWidget> dialog = QApplication::activeWindow();

        // The focus starts in Text1, as the add dialog's tab chain in
        // focusTabOrderAndKeysThatDoNothing shows.
        Type(Utf8("Zeitung Grüße"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        Type("https://zeitung.example/");
        // A second Tab moves the focus from Text2 to Command1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);

        // The literal is split in two because a hex escape takes in every hex digit after it.
        // Written together, the "e" would become part of the escape before it.
        QCOMPARE(NamesFile(), FourNames + "Zeitung Gr\xFC\xDF" "e\r\n");
        QCOMPARE(LinksFile(), FourLinks + "https://zeitung.example/\r\n");
        QCOMPARE(Htt()->Text(4), Utf8("Zeitung Grüße"));
        VerifyClosedBackToManager(dialog);
    }

    void abbruchLeavesEverything_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::newRow("add") << DialogKind::Add;
        QTest::newRow("del") << DialogKind::Delete;
        QTest::newRow("bearbeiten") << DialogKind::Rename;
    }

    void abbruchLeavesEverything()
    {
        QFETCH(DialogKind, kind);
        QPointer<QWidget> dialog = Open(kind);
        QVERIFY(dialog);
        // Only dialogs with a Text1 get text typed in; the delete dialog has none.
        if (auto* text = dialog->findChild<QLineEdit*>("Text1"))
            text->setText("angefangen");
        // Command2 is "Abbruch" in all three dialogs.
        Click(dialog, "Command2");
        VerifyClosedBackToManager(dialog);
        QVERIFY(Shown().empty());
        QCOMPARE(NamesFile(), FourNames);
        QCOMPARE(LinksFile(), FourLinks);

        // The next opening starts afresh.
        QWidget* again = f_->manager->OpenDialog(kind);
        if (auto* text = again->findChild<QLineEdit*>("Text1"))
            QCOMPARE(text->text(), QString());
    }

    void deleteChosenEntry_data()
    {
        QTest::addColumn<int>("row"); // -1: nothing chosen
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QByteArray>("links");

        // The message for nothing chosen, which is also given when the empty line is chosen.
        const QString choose = Utf8("Sie müssen eine Auswahl treffen!");
        // Row 0 and Yes: the first line goes from both files, and the empty name keeps its link.
        QTest::newRow("Western name, Ja")
            << 0 << QList<Answer>{Answer::Yes}
            << QStringList{Utf8("Wollen sie den Link ( Bär´s ) Wirklich Löswchen?")}
            << QByteArray("\r\nDoppelt\r\nDoppelt\r\n")
            << QByteArray("http://leer.example/\r\nhttp://eins.example/\r\nhttp://zwei.example/\r\n");
        QTest::newRow("Nein changes nothing")
            << 0 << QList<Answer>{Answer::No}
            << QStringList{Utf8("Wollen sie den Link ( Bär´s ) Wirklich Löswchen?")} << FourNames
            << FourLinks;
        QTest::newRow("nothing chosen") << -1 << QList<Answer>{} << QStringList{choose} << FourNames
                                        << FourLinks;
        // Row 1 is the empty line. It is refused like no choice at all, with no question asked.
        QTest::newRow("empty line chosen") << 1 << QList<Answer>{} << QStringList{choose}
                                           << FourNames << FourLinks;
        // Row 3 is the second "Doppelt". The names file shows one "Doppelt" fewer, and the links
        // file loses the last link, not the third.
        QTest::newRow("the second of a name twice goes with its own link, the first stays")
            << 3 << QList<Answer>{Answer::Yes}
            << QStringList{Utf8("Wollen sie den Link ( Doppelt ) Wirklich Löswchen?")}
            << QByteArray("B\xE4r\xB4s\r\n\r\nDoppelt\r\n")
            << QByteArray("http://baer.example/\r\nhttp://leer.example/\r\nhttp://eins.example/\r\n");
    }

    void deleteChosenEntry()
    {
        QFETCH(int, row);
        QFETCH(QList<Answer>, answers);
        QFETCH(QStringList, messages);
        QFETCH(QByteArray, names);
        QFETCH(QByteArray, links);

        QPointer<QWidget> dialog = Open(DialogKind::Delete);
        QVERIFY(dialog);
        auto* list1 = Child<NamesList>(dialog, "List1");
        // The dialog's list holds the same names as the main window's when it opens.
        QCOMPARE(ListedNames(list1), ListedNames(Htt()));
        // Nothing is chosen at opening, so the "nothing chosen" row needs no click.
        QCOMPARE(list1->SelectedRow(), -1);
        if (row >= 0)
            Choose(dialog, row);
        // The answers are queued before the click. Each question takes the next one; a refusal
        // takes none.
        f_->fake.messages.answers.assign(answers.begin(), answers.end());
        Click(dialog, "Command1");

        QStringList shown;
        for (const ShownMessage& message : Shown())
            shown << message.text;
        QCOMPARE(shown, messages);
        // With no answer queued, the only message is the Ok refusal with the Information icon.
        // With an answer queued, it is a Yes/No question without an icon.
        QCOMPARE(Shown()[0].buttons, answers.isEmpty() ? MessageButtons::Ok : MessageButtons::YesNo);
        QCOMPARE(Shown()[0].icon, answers.isEmpty() ? MessageIcon::Information : MessageIcon::None);
        QCOMPARE(NamesFile(), names);
        QCOMPARE(LinksFile(), links);
        if (answers == QList<Answer>{Answer::Yes}) {
            // For the Yes rows the main list shrinks to three rows, as many as the names file has
            // CR LF pairs, the empty line included.
            QCOMPARE(Htt()->count(), int(names.count("\r\n")));
            VerifyClosedBackToManager(dialog);
        } else {
            QVERIFY(dialog && dialog->isVisible());
            // After No or a refusal the dialog keeps its choice, -1 if nothing was chosen.
            QCOMPARE(list1->SelectedRow(), row);
            QCOMPARE(Htt()->count(), 4);
        }
    }

    // Of three equal names only the chosen one goes, with its own link. Chosen from a list that
    // has changed since the dialog opened (another copy's or a sync tool's change), it goes
    // wherever it is now; when it is gone, or its link has changed, nothing goes, and nothing
    // more is said. Never another entry.
    void deleteOneOfEqualNames_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("namesMeanwhile"); // written elsewhere after the dialog opened; null: none
        QTest::addColumn<QByteArray>("linksMeanwhile");
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QByteArray>("links");
        const QByteArray names = "Forum\r\nBank\r\nForum\r\nWetter\r\nForum\r\n";
        const QByteArray links = "f1\r\nbank\r\nf2\r\nwetter\r\nf3\r\n";
        // Three equal names carry the links f1, f2 and f3. Each row deletes exactly one of them,
        // the one with its own link.
        QTest::newRow("first") << 0 << QByteArray() << QByteArray() << QByteArray("Bank\r\nForum\r\nWetter\r\nForum\r\n")
                               << QByteArray("bank\r\nf2\r\nwetter\r\nf3\r\n");
        QTest::newRow("second") << 2 << QByteArray() << QByteArray() << QByteArray("Forum\r\nBank\r\nWetter\r\nForum\r\n")
                                << QByteArray("f1\r\nbank\r\nwetter\r\nf3\r\n");
        QTest::newRow("third") << 4 << QByteArray() << QByteArray() << QByteArray("Forum\r\nBank\r\nForum\r\nWetter\r\n")
                               << QByteArray("f1\r\nbank\r\nf2\r\nwetter\r\n");
        // The second chosen, then elsewhere:
        QTest::newRow("the first deleted and one added")
            << 2 << QByteArray("Bank\r\nForum\r\nWetter\r\nForum\r\nForum\r\n")
            << QByteArray("bank\r\nf2\r\nwetter\r\nf3\r\nf4\r\n") << QByteArray("Bank\r\nWetter\r\nForum\r\nForum\r\n")
            << QByteArray("bank\r\nwetter\r\nf3\r\nf4\r\n");
        QTest::newRow("one added") << 2 << names + "Forum\r\n" << links + "f4\r\n"
                                   << QByteArray("Forum\r\nBank\r\nWetter\r\nForum\r\nForum\r\n")
                                   << QByteArray("f1\r\nbank\r\nwetter\r\nf3\r\nf4\r\n");
        const QByteArray without = "Forum\r\nBank\r\nWetter\r\nForum\r\n";
        const QByteArray withoutLinks = "f1\r\nbank\r\nwetter\r\nf3\r\n";
        // The chosen entry is already gone, so the files stay as they were written elsewhere.
        QTest::newRow("the chosen one deleted") << 2 << without << withoutLinks << without << withoutLinks;
        // The links are swapped, so "Forum" with f2 is now the last line. That line goes, and
        // neither the first "Forum" nor its new link f3 is touched.
        QTest::newRow("their order swapped")
            << 2 << names << QByteArray("f3\r\nbank\r\nf1\r\nwetter\r\nf2\r\n")
            << QByteArray("Forum\r\nBank\r\nForum\r\nWetter\r\n") << QByteArray("f3\r\nbank\r\nf1\r\nwetter\r\n");
        // The chosen entry's link is now "f2-neu". No line holds "Forum" with f2 any more, so
        // nothing is deleted.
        const QByteArray changedLink = "f1\r\nbank\r\nf2-neu\r\nwetter\r\nf3\r\n";
        QTest::newRow("the chosen one's link changed") << 2 << names << changedLink << names << changedLink;
    }

    void deleteOneOfEqualNames()
    {
        QFETCH(int, row);
        QFETCH(QByteArray, namesMeanwhile);
        QFETCH(QByteArray, linksMeanwhile);
        QFETCH(QByteArray, names);
        QFETCH(QByteArray, links);
        // The same bytes as the data's names and links, so the rows without a meanwhile write can
        // be compared with them.
        f_->Start("Forum\r\nBank\r\nForum\r\nWetter\r\nForum\r\n", "f1\r\nbank\r\nf2\r\nwetter\r\nf3\r\n");
        QPointer<QWidget> dialog = f_->Open(DialogKind::Delete);
        QVERIFY(dialog);
        Choose(dialog, row);
        // The other write comes after the choice and before the click, so the dialog still holds
        // the list it opened with.
        if (!namesMeanwhile.isNull()) {
            WriteFile(Folder(), "dat1.kiv", namesMeanwhile);
            WriteFile(Folder(), "dat2.kiv", linksMeanwhile);
        }
        f_->fake.messages.answers = {Answer::Yes};
        Click(dialog, "Command1");

        // Only the question is shown. The case where nothing is found adds no further message.
        QCOMPARE(Shown().size(), size_t(1));
        QCOMPARE(Shown()[0].text, Utf8("Wollen sie den Link ( Forum ) Wirklich Löswchen?"));
        QCOMPARE(NamesFile(), names);
        QCOMPARE(LinksFile(), links);
        // The main window shows the list as the files hold it now.
        QCOMPARE(f_->ShownNames(), QString::fromLatin1(names).split("\r\n", Qt::SkipEmptyParts));
        VerifyClosedBackToManager(dialog);
    }

    void listsAreReadOnceWhenOpened_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::newRow("del") << DialogKind::Delete;
        QTest::newRow("bearbeiten") << DialogKind::Rename;
    }

    void listsAreReadOnceWhenOpened()
    {
        QFETCH(DialogKind, kind);
        QPointer<QWidget> dialog = Open(kind);
        // The names file is rewritten while the dialog is open.
        WriteFile(Folder(), "dat1.kiv", "Neu\r\n");
        // The main window follows the change; the dialog keeps the list it opened with.
        QTRY_COMPARE_WITH_TIMEOUT(f_->ShownNames(), QStringList{"Neu"}, 1000);
        // The main window has reloaded, but the dialog still shows the four names it read when it
        // opened.
        QCOMPARE(Child<NamesList>(dialog, "List1")->count(), 4);
    }

    void renameEntries_data()
    {
        QTest::addColumn<QByteArray>("before"); // the names file; the links are FourLinks
        QTest::addColumn<int>("row");           // the name chosen from the list; -1: none
        QTest::addColumn<QString>("typedOld");  // then typed into "Name Jetzt:"; null: nothing
        QTest::addColumn<QString>("newName");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QByteArray>("names");

        // The second name holds a lone LF: part of its line, as the list files are read.
        const QByteArray loneLf = "B\xE4r\xB4s\r\nZwei\nZeilen\r\nDoppelt\r\nDoppelt\r\n";

        QTest::newRow("Western name from the list")
            << FourNames << 0 << QString() << Utf8("Bären") << Answer::Yes
            << Utf8("Wollen sie den Namen ( Bär´s ) in den Namen ( Bären ) ändern?")
            << QByteArray("B\xE4ren\r\n\r\nDoppelt\r\nDoppelt\r\n");
        // Every line equal to the chosen name is renamed, not only the chosen line.
        QTest::newRow("a name twice changes both")
            << FourNames << 2 << QString() << "Einmal" << Answer::Yes
            << Utf8("Wollen sie den Namen ( Doppelt ) in den Namen ( Einmal ) ändern?")
            << QByteArray("B\xE4r\xB4s\r\n\r\nEinmal\r\nEinmal\r\n");
        // An empty new name is accepted. The question shows it as two spaces between the brackets,
        // and the file gets an empty line.
        QTest::newRow("empty new name writes an empty line")
            << FourNames << 0 << QString() << "" << Answer::Yes
            << Utf8("Wollen sie den Namen ( Bär´s ) in den Namen (  ) ändern?")
            << QByteArray("\r\n\r\nDoppelt\r\nDoppelt\r\n");
        // A typed old name that no line holds is still asked about, but nothing in the file
        // changes.
        QTest::newRow("typed old name found nowhere")
            << FourNames << -1 << "Niemand" << "Jemand" << Answer::Yes
            << Utf8("Wollen sie den Namen ( Niemand ) in den Namen ( Jemand ) ändern?") << FourNames;
        // The chosen row filled Text1, but the text typed over it is the one that is looked for.
        QTest::newRow("chosen name typed over: the typed one counts")
            << FourNames << 2 << "Niemand" << "Jemand" << Answer::Yes
            << Utf8("Wollen sie den Namen ( Niemand ) in den Namen ( Jemand ) ändern?") << FourNames;
        QTest::newRow("Nein changes nothing")
            << FourNames << 2 << QString() << "Einmal" << Answer::No
            << Utf8("Wollen sie den Namen ( Doppelt ) in den Namen ( Einmal ) ändern?") << FourNames;
        // The name chosen from the list holds a lone LF, which goes into the question and is
        // matched as one line.
        QTest::newRow("name with a lone LF from the list")
            << loneLf << 1 << QString() << "Eine Zeile" << Answer::Yes
            << Utf8("Wollen sie den Namen ( Zwei\nZeilen ) in den Namen ( Eine Zeile ) ändern?")
            << QByteArray("B\xE4r\xB4s\r\nEine Zeile\r\nDoppelt\r\nDoppelt\r\n");
        // A UTF-8 names file: the name chosen or typed is looked for in UTF-8, the new one is
        // written in Windows-1252, and so is the whole list.
        const QByteArray utf8 = "K\xC3\xA4se\r\nM\xC3\xBCller\r\n\r\nDoppelt\r\n";
        const QByteArray renamedUtf8 = "K\xE4se\r\nM\xFCllerin \x80\r\n\r\nDoppelt\r\n";
        // The whole file is rewritten in Windows-1252, not only the renamed line, as the earlier
        // names show.
        QTest::newRow("UTF-8 name from the list")
            << utf8 << 1 << QString() << Utf8("Müllerin €") << Answer::Yes
            << Utf8("Wollen sie den Namen ( Müller ) in den Namen ( Müllerin € ) ändern?") << renamedUtf8;
        QTest::newRow("UTF-8 name typed")
            << utf8 << -1 << Utf8("Müller") << Utf8("Müllerin €") << Answer::Yes
            << Utf8("Wollen sie den Namen ( Müller ) in den Namen ( Müllerin € ) ändern?") << renamedUtf8;
        // The line with a lone LF is written back unchanged when another name is renamed.
        QTest::newRow("other name chosen beside a lone LF")
            << loneLf << 2 << QString() << "Einmal" << Answer::Yes
            << Utf8("Wollen sie den Namen ( Doppelt ) in den Namen ( Einmal ) ändern?")
            << QByteArray("B\xE4r\xB4s\r\nZwei\nZeilen\r\nEinmal\r\nEinmal\r\n");
    }

    void renameEntries()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, row);
        QFETCH(QString, typedOld);
        QFETCH(QString, newName);
        QFETCH(Answer, answer);
        QFETCH(QString, question);
        QFETCH(QByteArray, names);

        f_->Start(before, FourLinks);
        QPointer<QWidget> dialog = f_->Open(DialogKind::Rename);
        QVERIFY(dialog);
        auto* text1 = Child<QLineEdit>(dialog, "Text1");
        auto* text2 = Child<QLineEdit>(dialog, "Text2");
        QCOMPARE(ListedNames(Child<NamesList>(dialog, "List1")), ListedNames(Htt()));
        // Choosing a row puts the row's text into Text1 and leaves Text2 empty.
        if (row >= 0) {
            Choose(dialog, row);
            QCOMPARE(text1->text(), Htt()->Text(row));
            QCOMPARE(text2->text(), QString());
        }
        // A null typedOld means nothing is typed. An empty but non-null one would clear Text1, so
        // isNull and not isEmpty decides.
        if (!typedOld.isNull())
            text1->setText(typedOld);
        text2->setText(newName);
        f_->fake.messages.answers = {answer};
        Click(dialog, "Command1");

        // Each row asks exactly once, with Yes and No and no icon, whether or not anything is
        // found.
        QCOMPARE(Shown().size(), size_t(1));
        QCOMPARE(Shown()[0].text, question);
        QCOMPARE(Shown()[0].buttons, MessageButtons::YesNo);
        QCOMPARE(Shown()[0].icon, MessageIcon::None);
        QCOMPARE(NamesFile(), names);
        // A rename never touches the links file.
        QCOMPARE(LinksFile(), FourLinks);
        if (answer == Answer::Yes) {
            // The main window shows the names file as it now is.
            QStringList shown;
            // The expected names are built by splitting the file on CR LF only, so a lone LF stays
            // inside its name. For example, "Einmal\r\n" gives end 6 and the row "Einmal", and
            // then rest is empty.
            for (QByteArray rest = names; !rest.isEmpty();) {
                const qsizetype end = rest.indexOf("\r\n");
                // Each line is decoded with the program's own code page, so the bytes written in
                // Windows-1252 compare equal to the list's text.
                shown << codepage::Decode(rest.left(end).toStdString());
                rest = rest.mid(end + 2);
            }
            QCOMPARE(ListedNames(Htt()), shown);
            VerifyClosedBackToManager(dialog);
        } else {
            QVERIFY(dialog && dialog->isVisible());
            // After No the main list still matches the dialog's, so nothing was reloaded or
            // changed.
            QCOMPARE(ListedNames(Htt()), ListedNames(Child<NamesList>(dialog, "List1")));
        }
    }

    void renameFollowsTheChosenName()
    {
        QWidget* dialog = Open(DialogKind::Rename);
        QVERIFY(dialog);
        auto* list1 = Child<NamesList>(dialog, "List1");
        // Row 0 is chosen first, so the Down keys start from it.
        Choose(dialog, 0);
        QTest::keyClick(list1, Qt::Key_Down);
        // Two Downs go from row 0 past the empty line to row 2, and Text1 follows the choice made
        // by keyboard.
        QTest::keyClick(list1, Qt::Key_Down);
        auto* text1 = Child<QLineEdit>(dialog, "Text1");
        QCOMPARE(text1->text(), QString("Doppelt"));
        text1->setText("getippt");
        // Clicking row 2 again, though it is already chosen, fills Text1 afresh over the typed
        // text.
        Choose(dialog, 2);
        QCOMPARE(text1->text(), QString("Doppelt"));
    }

    void renameRefusesTextThatCannotBeStored_data()
    {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("message");
        QTest::newRow("new name of two lines")
            << "Doppelt" << "eins\nzwei"
            << Utf8("Das Feld ( Verändern in: ) darf keinen Zeilenumbruch enthalten!");
        QTest::newRow("new name outside the code page")
            << "Doppelt" << Utf8("Ωmega")
            << Utf8("Das Feld ( Verändern in: ) enthält Zeichen, die Hopolo nicht speichern kann: Ω");
        // A CR typed into the old name is refused, naming the "Name Jetzt:" field.
        QTest::newRow("old name with a CR")
            << "Doppelt\r" << "x" << "Das Feld ( Name Jetzt: ) darf keinen Zeilenumbruch enthalten!";
        // A lone LF typed by hand is refused, while the same kind of name chosen from the list is
        // renamed in renameEntries.
        QTest::newRow("old name with a lone LF, typed")
            << "Doppelt\nDoppelt" << "x"
            << "Das Feld ( Name Jetzt: ) darf keinen Zeilenumbruch enthalten!";
    }

    void renameRefusesTextThatCannotBeStored()
    {
        QFETCH(QString, oldName);
        QFETCH(QString, newName);
        QFETCH(QString, message);
        QPointer<QWidget> dialog = Open(DialogKind::Rename);
        QVERIFY(dialog);
        // No row is chosen; the old name is typed straight into Text1.
        Child<QLineEdit>(dialog, "Text1")->setText(oldName);
        Child<QLineEdit>(dialog, "Text2")->setText(newName);
        // A Yes is queued, but the refusal comes before any question, so only one message is
        // shown.
        f_->fake.messages.answers = {Answer::Yes};
        Click(dialog, "Command1");

        QCOMPARE(Shown().size(), size_t(1));
        QCOMPARE(Shown()[0].text, message);
        QCOMPARE(Shown()[0].icon, MessageIcon::Information);
        QCOMPARE(NamesFile(), FourNames);
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(f_->fake.end.statuses.empty());
    }

    // The add and the rename take what the list's form holds: any character for a list that is
    // UTF-8, which is written in UTF-8 from then on; for a list of the Windows program only what
    // Windows-1252 holds, refused as ever.
    void newTextInTheListsForm_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QByteArray>("namesAfter"); // empty: refused, nothing changed
        QTest::addColumn<QByteArray>("linksAfter");
        QTest::addColumn<QStringList>("told");

        // These lists have LF line ends and UTF-8 bytes. The rows after the edit show every line
        // written back with CR LF.
        const QByteArray umlauts = "M\xC3\xBCller\nB\xC3\xA4" "cker\n";
        const QByteArray umlautLinks = "www.m.example\nwww.b.example\n";
        const QByteArray polish = "\xC5\x81\xC3\xB3" "d\xC5\xBA\nGda\xC5\x84sk\n";
        const QByteArray polishLinks = "www.l.example\nwww.g.example\n";
        // The notice names the new entry and lists the characters that Windows-1252 lacks, from
        // both the name and the link.
        const QString keptOmega = Utf8("Der Eintrag ( Ω Omega ) enthält Zeichen, die Windows-1252 nicht kennt: "
                                       "Ω\xF0\x9F\x98\x80\nHopolo speichert diese Liste deshalb in UTF-8; die "
                                       "Windows-Version von Hopolo zeigt sie so nicht richtig an.");
        // For the Polish list the notice names the entries already there and lists their
        // characters.
        const QString keptPolish = Utf8("Die Einträge ( Łódź ), ( Gdańsk ) enthalten Zeichen, die Windows-1252 "
                                        "nicht kennt: Łźń\nHopolo speichert diese Liste deshalb in UTF-8; die "
                                        "Windows-Version von Hopolo zeigt sie so nicht richtig an.");
        // The rename notice lists only the one character of the new name.
        const QString kept = Utf8("Der Eintrag ( Ω Omega ) enthält Zeichen, die Windows-1252 nicht kennt: Ω\n"
                                  "Hopolo speichert diese Liste deshalb in UTF-8; die Windows-Version von Hopolo "
                                  "zeigt sie so nicht richtig an.");

        QTest::newRow("add to a UTF-8 list of umlauts")
            << DialogKind::Add << umlauts << umlautLinks
            << QByteArray("M\xC3\xBCller\r\nB\xC3\xA4" "cker\r\n\xCE\xA9 Omega\r\n")
            << QByteArray("www.m.example\r\nwww.b.example\r\nhttp://x.example/\xF0\x9F\x98\x80\r\n")
            << QStringList{keptOmega};
        QTest::newRow("add to a UTF-8 list of Polish names")
            << DialogKind::Add << polish << polishLinks
            << QByteArray("\xC5\x81\xC3\xB3" "d\xC5\xBA\r\nGda\xC5\x84sk\r\n\xCE\xA9 Omega\r\n")
            << QByteArray("www.l.example\r\nwww.g.example\r\nhttp://x.example/\xF0\x9F\x98\x80\r\n")
            << QStringList{keptPolish};
        // The Windows-1252 list refuses the same name with the same message as addChecksAndStores.
        QTest::newRow("add to a list of the Windows program")
            << DialogKind::Add << FourNames << FourLinks << QByteArray() << QByteArray()
            << QStringList{Utf8("Das Feld ( Name: ) enthält Zeichen, die Hopolo nicht speichern kann: Ω")};
        QTest::newRow("rename in a UTF-8 list of umlauts")
            << DialogKind::Rename << umlauts << umlautLinks
            << QByteArray("M\xC3\xBCller\r\n\xCE\xA9 Omega\r\n") << QByteArray("www.m.example\r\nwww.b.example\r\n")
            << QStringList{kept};
        QTest::newRow("rename in a list of the Windows program")
            << DialogKind::Rename << FourNames << FourLinks << QByteArray() << QByteArray()
            << QStringList{Utf8("Das Feld ( Verändern in: ) enthält Zeichen, die Hopolo nicht speichern kann: Ω")};
    }

    void newTextInTheListsForm()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QByteArray, names);
        QFETCH(QByteArray, links);
        QFETCH(QByteArray, namesAfter);
        QFETCH(QByteArray, linksAfter);
        QFETCH(QStringList, told);

        f_->Start(names, links);
        QPointer<QWidget> dialog = f_->Open(kind);
        if (kind == DialogKind::Add) {
            Child<QLineEdit>(dialog, "Text1")->setText(Utf8("Ω Omega"));
            Child<QLineEdit>(dialog, "Text2")->setText(Utf8("http://x.example/\xF0\x9F\x98\x80"));
        } else {
            // Row 1 is the entry to rename in each list.
            Choose(dialog, 1);
            Child<QLineEdit>(dialog, "Text2")->setText(Utf8("Ω Omega"));
            // Yes is queued for the rename's question, so the rename goes on to the encoding
            // check.
            f_->fake.messages.answers = {Answer::Yes};
        }
        Click(dialog, "Command1");

        // Only messages with an Ok button are collected, so the rename's Yes/No question is left
        // out.
        QStringList shown;
        for (const ShownMessage& message : Shown())
            if (message.buttons == MessageButtons::Ok)
                shown << message.text;
        QCOMPARE(shown, told);
        if (namesAfter.isEmpty()) {
            QCOMPARE(NamesFile(), names);
            QCOMPARE(LinksFile(), links);
            QVERIFY(dialog && dialog->isVisible());
        } else {
            QCOMPARE(NamesFile(), namesAfter);
            QCOMPARE(LinksFile(), linksAfter);
            // The new text stands at row 2 after the two existing entries for add, and in place of
            // row 1 for rename.
            QCOMPARE(Htt()->Text(kind == DialogKind::Add ? 2 : 1), Utf8("Ω Omega"));
            VerifyClosedBackToManager(dialog);
        }
    }

    // A sync tool has brought the names file of a change with a fifth entry, and its links file
    // is still on its way: each edit is refused and told, nothing changes, and the dialog stays
    // as it was filled in.
    void pairInTransitIsToldAndTheDialogStays_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::newRow("Hinzufügen") << DialogKind::Add;
        QTest::newRow("Löschen") << DialogKind::Delete;
        QTest::newRow("Bearbeiten") << DialogKind::Rename;
    }

    void pairInTransitIsToldAndTheDialogStays()
    {
        QFETCH(DialogKind, kind);
        QPointer<QWidget> dialog = Open(kind);
        QVERIFY(dialog);
        // Row 0 is chosen, or for add the fields are filled, while the pair is still even.
        FillIn(dialog, kind, 0);
        // The names file gains a fifth line after the dialog opened, while the links file stays at
        // four.
        const QByteArray names = FourNames + "F\xFCnf\r\n";
        WriteFile(Folder(), "dat1.kiv", names);
        // Delete and rename ask first, so Yes lets them get as far as the pair check.
        if (kind != DialogKind::Add)
            f_->fake.messages.answers = {Answer::Yes};
        Click(dialog, "Command1");

        QVERIFY(!Shown().empty());
        // The last message is checked, since delete and rename show their question before it.
        QVERIFY2(Shown().back().text.startsWith(Utf8("Die Liste im Ordner ") + Folder()
                                                + Utf8(" wird anscheinend gerade von einem anderen Programm abgeglichen")),
                 qPrintable(Shown().back().text));
        QVERIFY(Shown().back().text.endsWith(Utf8("Es wurde nichts geändert; bitte versuchen Sie es gleich noch einmal.")));
        QCOMPARE(Shown().back().icon, MessageIcon::Information);
        // The names file stays as it was written elsewhere, with the fifth line; nothing is rolled
        // back or lined up.
        QCOMPARE(NamesFile(), names);
        QCOMPARE(LinksFile(), FourLinks);
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(f_->fake.end.statuses.empty());
    }

    // A pair that has stood uneven (another program left the names a line longer): the add asks,
    // once for this state of the pair, whether to line it up, naming how many lines each file
    // holds. Agreed, the links get an empty line and the new entry stands beside its own link;
    // declined, nothing is added, and the next add is refused without asking again.
    void unevenPairIsLinedUpOnlyWhenTheUserAgrees_data()
    {
        QTest::addColumn<bool>("agreed");
        QTest::newRow("agreed") << true;
        QTest::newRow("declined") << false;
    }

    void unevenPairIsLinedUpOnlyWhenTheUserAgrees()
    {
        QFETCH(bool, agreed);
        // Held for the whole test. It is the only set-up that differs from
        // pairInTransitIsToldAndTheDialogStays, and with it the same uneven pair brings a question
        // instead of a refusal.
        const SettledPairs settled;
        QPointer<QWidget> dialog = Open(DialogKind::Add);
        QVERIFY(dialog);
        const QByteArray names = FourNames + "F\xFCnf\r\n";
        WriteFile(Folder(), "dat1.kiv", names);
        FillIn(dialog, DialogKind::Add, 0);
        f_->fake.messages.answers = {agreed ? Answer::Yes : Answer::No};
        Click(dialog, "Command1");

        QCOMPARE(Shown().size(), size_t(1));
        QCOMPARE(Shown()[0].buttons, MessageButtons::YesNo);
        // The message gives five lines for the names and four for the links, as they stand on
        // disk.
        QVERIFY2(Shown()[0].text.contains(Utf8("Die Namensdatei dat1.kiv hat 5 Zeilen, die Linkdatei dat2.kiv 4 Zeilen")),
                 qPrintable(Shown()[0].text));
        if (agreed) {
            QCOMPARE(NamesFile(), names + "Neu\r\n");
            QCOMPARE(LinksFile(), FourLinks + "\r\nhttp://neu.example/\r\n");
            VerifyClosedBackToManager(dialog);
            return;
        }
        QCOMPARE(NamesFile(), names);
        QCOMPARE(LinksFile(), FourLinks);
        QVERIFY(dialog && dialog->isVisible());

        // A second click with no answer queued asks nothing. It is refused with an Ok message.
        Click(dialog, "Command1");
        QCOMPARE(Shown().size(), size_t(2));
        QCOMPARE(Shown()[1].buttons, MessageButtons::Ok);
        QVERIFY2(Shown()[1].text.contains(Utf8("Es wurde nichts hinzugefügt")), qPrintable(Shown()[1].text));
        QCOMPARE(NamesFile(), names);
        QCOMPARE(LinksFile(), FourLinks);
        QVERIFY(f_->fake.end.statuses.empty());
    }

    // Another copy keeps the list past the wait: the user is told, nothing is changed, the
    // dialog stays as it was filled in and the program runs on; once the list is free, the same
    // button does the work.
    void busyListIsToldAndTheDialogStays_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::addColumn<QByteArray>("names"); // once the list is free
        QTest::addColumn<QByteArray>("links");
        // What each button gives once the other copy has let go, on the same filled-in dialog.
        QTest::newRow("Hinzufügen") << DialogKind::Add << FourNames + "Neu\r\n"
                                    << FourLinks + "http://neu.example/\r\n";
        QTest::newRow("Löschen") << DialogKind::Delete << QByteArray("\r\nDoppelt\r\nDoppelt\r\n")
                                 << QByteArray("http://leer.example/\r\nhttp://eins.example/\r\n"
                                               "http://zwei.example/\r\n");
        QTest::newRow("Bearbeiten") << DialogKind::Rename
                                    << QByteArray("B\xE4r\xB4s\r\n\r\nEinmal\r\nEinmal\r\n") << FourLinks;
    }

    void busyListIsToldAndTheDialogStays()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QByteArray, names);
        QFETCH(QByteArray, links);
        QPointer<QWidget> dialog = Open(kind);
        QVERIFY(dialog);
        // Delete chooses row 0. Rename chooses row 2, whose name stands twice, so both lines
        // become "Einmal".
        FillIn(dialog, kind, kind == DialogKind::Delete ? 0 : 2);
        // Delete and rename need a Yes for their question; add asks nothing.
        const std::vector<Answer> answers =
            kind == DialogKind::Add ? std::vector<Answer>{} : std::vector<Answer>{Answer::Yes};
        {
            // The hold on the list and the 100 ms wait last only for this block. Both are released
            // before the second click.
            const HeldElsewhere other(PathOf(f_->work), true);
            const LockWaitFor wait(std::chrono::milliseconds(100));
            f_->fake.messages.answers.assign(answers.begin(), answers.end());
            Click(dialog, "Command1");
        }
        // The question, if the kind asks one, comes before the busy message.
        QCOMPARE(Shown().size(), answers.size() + 1);
        QCOMPARE(Shown().back().text,
                 Utf8("Ein anderes Programm ändert gerade die Liste (") + Folder()
                     + Utf8("). Es wurde nichts geändert; bitte versuchen Sie es gleich noch einmal."));
        QCOMPARE(Shown().back().icon, MessageIcon::Information);
        QCOMPARE(Shown().back().buttons, MessageButtons::Ok);
        QCOMPARE(NamesFile(), FourNames);
        QCOMPARE(LinksFile(), FourLinks);
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(f_->fake.end.statuses.empty());

        // The question is asked again on the second try, so its answer is queued again.
        f_->fake.messages.answers.assign(answers.begin(), answers.end());
        Click(dialog, "Command1");
        QCOMPARE(NamesFile(), names);
        QCOMPARE(LinksFile(), links);
        VerifyClosedBackToManager(dialog);
    }

    // Another copy reset the list while the dialog was open: the edit works on the list a start
    // would make, and the program runs on.
    void editOnAListResetElsewhere_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QStringList>("shown");
        // The single entry that a reset list holds.
        const QByteArray defaultName = "Morvane.Pc\xB4s Software\r\n";
        const QByteArray defaultLink = QByteArray(MakerLink) + "\r\n";
        const QString shownName = Utf8("Morvane.Pc\u00B4s Software");
        // The add appends after the default entry.
        QTest::newRow("Hinzufügen") << DialogKind::Add << defaultName + "Neu\r\n"
                                    << defaultLink + "http://neu.example/\r\n" << QStringList{shownName, "Neu"};
        // Delete leaves the reset list as it is.
        QTest::newRow("Löschen") << DialogKind::Delete << defaultName << defaultLink << QStringList{shownName};
        // Rename also leaves it as it is. The chosen row no longer exists in the reset list.
        QTest::newRow("Bearbeiten") << DialogKind::Rename << defaultName << defaultLink << QStringList{shownName};
    }

    void editOnAListResetElsewhere()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QByteArray, names);
        QFETCH(QByteArray, links);
        QFETCH(QStringList, shown);
        QPointer<QWidget> dialog = Open(kind);
        QVERIFY(dialog);
        FillIn(dialog, kind, 2);
        if (kind != DialogKind::Add)
            f_->fake.messages.answers = {Answer::Yes};
        // The reset is done through a separate ListStore over the same folder, after the dialog
        // was filled in and before its button is clicked.
        ListStore(PathOf(f_->work)).ResetList();
        Click(dialog, "Command1");

        QCOMPARE(NamesFile(), names);
        QCOMPARE(LinksFile(), links);
        // The add shows nothing. Delete and rename show only their question.
        QCOMPARE(Shown().size(), size_t(kind == DialogKind::Add ? 0 : 1));
        QCOMPARE(f_->ShownNames(), shown);
        VerifyClosedBackToManager(dialog);
    }

    // A file error while changing the list is reported and ends the program.
    void fileErrorEndsTheProgram()
    {
        // Held so that a missing links file is not taken as a pair still in transit.
        const SettledPairs settled; // a links file gone for good, not on its way
        QPointer<QWidget> dialog = Open(DialogKind::Delete);
        QVERIFY(dialog);
        Choose(dialog, 0);
        // The links file disappears after the choice and before the click.
        QVERIFY(QFile::remove(QDir(Folder()).filePath("dat2.kiv")));
        f_->fake.messages.answers = {Answer::Yes};
        Click(dialog, "Command1");
        // The second message, after the question, is the critical one and names the missing file.
        QCOMPARE(Shown().size(), size_t(2));
        QCOMPARE(Shown()[1].icon, MessageIcon::Critical);
        QVERIFY2(Shown()[1].text.contains("dat2.kiv"), qPrintable(Shown()[1].text));
        // Exactly one request to end the program, with status 1, and the names file is left as it
        // was.
        QCOMPARE(f_->fake.end.statuses, std::vector<int>{1});
        QCOMPARE(NamesFile(), FourNames);
    }
};

// QTEST_MAIN creates the QApplication and runs every test slot in order. The moc include that
// follows is needed because this class, with Q_OBJECT, is declared in the .cpp file.
QTEST_MAIN(EntryDialogsTest)
#include "entry_dialogs_test.moc"
