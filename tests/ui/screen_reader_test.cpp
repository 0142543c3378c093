// What the windows tell a screen reader: the name with the focus frame once a list has the
// focus, each option counted within its group, every text box by its caption and heard taking
// the focus, and the Info window's title among the texts read as it opens. Checked on what Qt
// hands on to the desktop's accessibility bus: its accessible objects and its notices.

#include "dialog_fixture.h"

#include "ui/desktop.h"
#include "ui/names_list.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace hopolo;
using namespace hopolo::test;

Q_DECLARE_METATYPE(hopolo::DialogKind)

namespace {

// One notice, as Qt hands it on.
struct Notice {
    QAccessible::Event type;
    QPointer<QObject> object;
    int child; // -1: the object itself
    QAccessible::Role role;
    QString name;
};

// Accessibility switched on, as a screen reader switches it on over the accessibility bus, and
// every notice kept while this lives.
class Notices {
public:
    Notices()
    {
        Accessibility()->setActive(true);
        former_ = QAccessible::installUpdateHandler(&Notices::Keep);
        kept_ = &all;
    }
    ~Notices()
    {
        kept_ = nullptr;
        QAccessible::installUpdateHandler(former_);
        Accessibility()->setActive(false);
    }

    std::vector<Notice> all;

    // The last focus notice, if there is one.
    std::optional<Notice> LastFocus() const
    {
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->type == QAccessible::Focus)
                return *it;
        return std::nullopt;
    }

private:
    static QPlatformAccessibility* Accessibility()
    {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }

    static void Keep(QAccessibleEvent* event)
    {
        if (!kept_)
            return;
        QAccessibleInterface* about = event->accessibleInterface();
        kept_->push_back({event->type(), event->object(), event->child(),
                          about ? about->role() : QAccessible::NoRole,
                          about ? about->text(QAccessible::Name) : QString()});
    }

    static inline std::vector<Notice>* kept_ = nullptr;
    QAccessible::UpdateHandler former_ = nullptr;
};

const QByteArray ThreeNames = "Zeitung\r\nWetter\r\nBahn\r\n";
const QByteArray ThreeLinks = "http://zeitung.example/\r\nhttp://wetter.example/\r\nhttp://bahn.example/\r\n";

// How a list comes to have the focus.
enum class Way { Start, DeleteOpens, TabIntoRename, BackFromADialog };

} // namespace

Q_DECLARE_METATYPE(Way)

class ScreenReaderTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DialogFixture> f_;
    std::unique_ptr<Notices> notices_;

    void Press(QWidget* window, const QList<int>& keys)
    {
        for (int key : keys)
            QTest::keyClick(window->windowHandle(), Qt::Key(key));
    }

private slots:
    void initTestCase() { SetUpApplication(*qApp); }

    void init()
    {
        notices_ = std::make_unique<Notices>();
        f_ = std::make_unique<DialogFixture>();
    }
    void cleanup()
    {
        f_.reset();
        notices_.reset();
    }

    // A screen reader says the list, then the name with the focus frame and where it stands:
    // "Namen, Liste mit 3 Einträgen", "Zeitung, 1 von 3". The name is told after the list, or it
    // is not heard.
    void nameWithTheFocusFrameFollowsTheList_data()
    {
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("told"); // null: no name
        QTest::addColumn<int>("row");

        QTest::newRow("start") << ThreeNames << Way::Start << "Zeitung" << 0;
        QTest::newRow("del opens") << ThreeNames << Way::DeleteOpens << "Zeitung" << 0;
        QTest::newRow("Tab into bearbeiten's list") << ThreeNames << Way::TabIntoRename << "Zeitung" << 0;
        QTest::newRow("back from a dialog, the second name chosen")
            << ThreeNames << Way::BackFromADialog << "Wetter" << 1;
        QTest::newRow("start with no names") << QByteArray() << Way::Start << QString() << -1;
    }

    void nameWithTheFocusFrameFollowsTheList()
    {
        QFETCH(QByteArray, names);
        QFETCH(Way, way);
        QFETCH(QString, told);
        QFETCH(int, row);

        f_->Start(names, names.isEmpty() ? QByteArray() : ThreeLinks);
        NamesList* list = f_->manager->findChild<NamesList*>("htt");
        if (way != Way::Start) {
            QWidget* dialog = nullptr;
            if (way == Way::BackFromADialog) {
                QTest::keyClick(list, Qt::Key_Down);
                QCOMPARE(list->SelectedText(), told);
                dialog = f_->Open(DialogKind::Delete);
            } else {
                notices_->all.clear();
                dialog = f_->Open(way == Way::DeleteOpens ? DialogKind::Delete : DialogKind::Rename);
            }
            QVERIFY(dialog);
            if (way == Way::TabIntoRename) {
                notices_->all.clear();
                Press(dialog, {Qt::Key_Tab, Qt::Key_Tab});
            }
            if (way == Way::BackFromADialog) {
                notices_->all.clear();
                QTest::mouseClick(dialog->findChild<QPushButton*>("Command2"), Qt::LeftButton);
                QTRY_COMPARE(QApplication::activeWindow(), f_->manager.get());
            } else {
                list = dialog->findChild<NamesList*>("List1");
            }
        }
        QTRY_VERIFY(list->hasFocus());

        // The list itself is told first.
        auto listTold = [&] {
            return std::find_if(notices_->all.begin(), notices_->all.end(), [&](const Notice& n) {
                return n.type == QAccessible::Focus && n.object == list && n.child < 0;
            });
        };
        QTRY_VERIFY(listTold() != notices_->all.end());
        if (told.isNull()) {
            QTest::qWait(50); // what might still be told
            QCOMPARE(notices_->LastFocus()->object, QPointer<QObject>(list));
            QCOMPARE(notices_->LastFocus()->child, -1);
            return;
        }
        QTRY_COMPARE(notices_->LastFocus()->name, told);
        const Notice last = *notices_->LastFocus();
        QCOMPARE(last.object, QPointer<QObject>(list));
        QCOMPARE(last.role, QAccessible::ListItem);
        QCOMPARE(last.child, row); // its place: "1 von 3"
        QCOMPARE(list->currentIndex().row(), row);
    }

    // Each option is counted within its own group ("1 von 2"), not among every control of its
    // window, and the group says nothing of itself; the options sit where they did, and the
    // arrow keys still go from one to the next, choosing it.
    void optionsAreCountedWithinTheirGroup_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("total");
        QTest::addColumn<QRect>("place"); // in the window, pixels

        QTest::newRow("export Option1") << DialogKind::Export << "Option1" << 1 << 2 << QRect(8, 0, 145, 17);
        QTest::newRow("export Option2") << DialogKind::Export << "Option2" << 2 << 2 << QRect(8, 32, 161, 17);
        QTest::newRow("imoprt Option1") << DialogKind::Import << "Option1" << 1 << 3 << QRect(0, 8, 201, 17);
        QTest::newRow("imoprt Option2") << DialogKind::Import << "Option2" << 2 << 3 << QRect(0, 40, 201, 17);
        QTest::newRow("imoprt Option3") << DialogKind::Import << "Option3" << 3 << 3 << QRect(0, 72, 201, 17);
    }

    void optionsAreCountedWithinTheirGroup()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QString, option);
        QFETCH(int, position);
        QFETCH(int, total);
        QFETCH(QRect, place);

        f_->Start(ThreeNames, ThreeLinks);
        QWidget* dialog = f_->Open(kind);
        QVERIFY(dialog);
        auto* button = dialog->findChild<QRadioButton*>(option);
        QVERIFY(button);
        QCOMPARE(QRect(button->mapTo(dialog, QPoint(0, 0)), button->size()), place);

        QAccessibleInterface* told = QAccessible::queryAccessibleInterface(button);
        QAccessibleInterface* group = told->parent();
        QCOMPARE(group->role(), QAccessible::Grouping);
        QCOMPARE(group->text(QAccessible::Name), QString());
        QCOMPARE(group->childCount(), total);
        for (int i = 0; i < total; ++i)
            QCOMPARE(group->child(i)->role(), QAccessible::RadioButton);
        QCOMPARE(group->indexOfChild(told) + 1, position);

        if (position == total)
            return;
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Down);
        auto* next = qobject_cast<QRadioButton*>(group->child(position)->object());
        QVERIFY(next);
        QTRY_VERIFY(next->hasFocus());
        QVERIFY(next->isChecked());
        QVERIFY(!button->isChecked());
    }

    // A text box is announced by the caption its frame draws, a name of its own: Qt would lend
    // it the title of a Qt frame it sits in directly, but nothing else would name it.
    void textBoxesAreNamedByTheirCaptions_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("caption");

        QTest::newRow("add Text1") << DialogKind::Add << "Text1" << "Name:";
        QTest::newRow("add Text2") << DialogKind::Add << "Text2" << "Internet Link";
        QTest::newRow("bearbeiten Text1") << DialogKind::Rename << "Text1" << "Name Jetzt:";
        QTest::newRow("bearbeiten Text2") << DialogKind::Rename << "Text2" << Utf8("Verändern in:");
    }

    void textBoxesAreNamedByTheirCaptions()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QString, box);
        QFETCH(QString, caption);

        f_->Start(ThreeNames, ThreeLinks);
        QWidget* dialog = f_->Open(kind);
        QVERIFY(dialog);
        auto* text = dialog->findChild<QLineEdit*>(box);
        QVERIFY(text);
        QCOMPARE(AccessibleName(text), caption);
        QCOMPARE(text->accessibleName(), caption);
    }

    // Tabbed into, a text box is told as focused before anything else, so that its caption is
    // heard, not only "Tab"; one that holds text still has it chosen whole, as before.
    void textBoxTakingTheFocusIsToldFirst_data()
    {
        QTest::addColumn<DialogKind>("kind");
        QTest::addColumn<QList<int>>("keys"); // from the focus at opening; the last one enters
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text"); // what the box holds as it is entered

        const int tab = Qt::Key_Tab, back = Qt::Key_Backtab;
        QTest::newRow("add Text2 by Tab") << DialogKind::Add << QList<int>{tab} << "Text2" << "";
        QTest::newRow("add Text1 by Shift+Tab") << DialogKind::Add << QList<int>{tab, back} << "Text1" << "";
        QTest::newRow("bearbeiten Text1") << DialogKind::Rename << QList<int>{tab, tab, tab} << "Text1" << "";
        QTest::newRow("bearbeiten Text2") << DialogKind::Rename << QList<int>{tab, tab, tab, tab} << "Text2" << "";
        QTest::newRow("add Text1 holding a name")
            << DialogKind::Add << QList<int>{tab, back} << "Text1" << "Zeitung";
    }

    void textBoxTakingTheFocusIsToldFirst()
    {
        QFETCH(DialogKind, kind);
        QFETCH(QList<int>, keys);
        QFETCH(QString, box);
        QFETCH(QString, text);

        f_->Start(ThreeNames, ThreeLinks);
        QWidget* dialog = f_->Open(kind);
        QVERIFY(dialog);
        auto* entered = dialog->findChild<QLineEdit*>(box);
        entered->setText(text);
        Press(dialog, keys.mid(0, keys.size() - 1));
        notices_->all.clear();
        Press(dialog, {keys.last()});
        QTRY_COMPARE(QApplication::focusWidget(), entered);

        QCOMPARE(entered->selectedText(), text);
        if (!text.isEmpty())
            return;
        const auto first = std::find_if(notices_->all.begin(), notices_->all.end(),
                                        [&](const Notice& n) { return n.object == entered; });
        QVERIFY(first != notices_->all.end());
        QCOMPARE(first->type, QAccessible::Focus);
    }

    // As a dialog opens, a screen reader reads the texts of its labels that caption no control,
    // in their order on the screen, but none of fewer than three words: it takes those for a
    // control's caption. The title is read with the version line.
    void infoTitleIsReadAsTheWindowOpens()
    {
        f_->Start(ThreeNames, ThreeLinks);
        QWidget* info = f_->Open(DialogKind::Info);
        QVERIFY(info);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(info);
        std::vector<QAccessibleInterface*> labels;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface* child = window->child(i);
            if (child->role() == QAccessible::StaticText && child->relations().isEmpty() &&
                child->text(QAccessible::Name).split(' ', Qt::SkipEmptyParts).size() >= 3)
                labels.push_back(child);
        }
        std::sort(labels.begin(), labels.end(), [](QAccessibleInterface* a, QAccessibleInterface* b) {
            return std::pair(a->rect().top(), a->rect().left()) < std::pair(b->rect().top(), b->rect().left());
        });
        QStringList read;
        for (QAccessibleInterface* label : labels)
            read << label->text(QAccessible::Name);
        QCOMPARE(read, (QStringList{"Hopolo Version : 3.01",
                                    info->findChild<QLabel*>("lblDescription")->text(),
                                    info->findChild<QLabel*>("lblDisclaimer")->text()}));
    }
};

QTEST_MAIN(ScreenReaderTest)
#include "screen_reader_test.moc"
