// What the windows tell a screen reader: the name with the focus frame once a list has the
// focus, each option counted within its group. Checked on what Qt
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
};

QTEST_MAIN(ScreenReaderTest)
#include "screen_reader_test.moc"
