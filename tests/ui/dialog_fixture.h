#pragma once

// A main window over a list in a temporary folder, with a temporary home folder and program
// folder, scripted message boxes and recorded hand-overs, and the windows it opens for real.

#include "fakes.h"

#include "ui/main/manager.h"
#include "ui/names_list.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace hopolo::test {

using Files = QMap<QString, QByteArray>;

inline std::filesystem::path PathOf(const QTemporaryDir& dir)
{
    return std::filesystem::path(QFile::encodeName(dir.path()).toStdString());
}

class DialogFixture {
public:
    QTemporaryDir work;
    QTemporaryDir home;
    QTemporaryDir program;
    FakeServices fake;
    std::unique_ptr<Manager> manager;

    DialogFixture() { fake.services.places = {PathOf(home), PathOf(program)}; }

    ~DialogFixture()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->testAttribute(Qt::WA_DeleteOnClose))
                window->close();
        manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Writes the list files, then starts the main window on them, shown and active.
    void Start(const QByteArray& names, const QByteArray& links)
    {
        WriteFile(work.path(), "dat1.kiv", names);
        WriteFile(work.path(), "dat2.kiv", links);
        manager = std::make_unique<Manager>(PathOf(work), fake.services);
        manager->show();
        QVERIFY(QTest::qWaitForWindowActive(manager.get()));
    }

    // Opens the window of kind from the main window, as its menu command does, and waits
    // until it is the active window itself (an owned window counts as active as soon as its
    // owner is).
    QWidget* Open(DialogKind kind)
    {
        QWidget* dialog = manager->OpenDialog(kind);
        if (!dialog || !QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }))
            qWarning("the window did not open and become active");
        return dialog;
    }

    QStringList ShownNames() const
    {
        return ListedNames(manager->findChild<NamesList*>("htt"));
    }
};

// Every file of folder with its bytes, hidden ones included.
inline Files FolderContents(const QString& folder)
{
    Files files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        files[name] = ReadFile(folder, name);
    return files;
}

inline void PutFiles(const QString& folder, const Files& files)
{
    for (auto it = files.begin(); it != files.end(); ++it)
        WriteFile(folder, it.key(), it.value());
}

// What a screen reader announces for widget.
inline QString AccessibleName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The control name of window sits at place (pixels, in its parent), shows caption (a null
// caption: it shows no text) and is announced by it.
inline void CheckControl(QWidget* window, const QString& name, QRect place, const QString& caption)
{
    auto* control = window->findChild<QWidget*>(name);
    QVERIFY2(control, qPrintable(name));
    QCOMPARE(control->geometry(), place);
    if (caption.isNull())
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), caption);
    else if (auto* label = qobject_cast<QLabel*>(control); label && label->pixmap().isNull())
        QCOMPARE(label->text(), caption);
    QCOMPARE(AccessibleName(control), caption);
}

// The names of the controls the focus visits, from the one that has it, as Tab is pressed
// until it comes back.
inline QStringList TabChain(QWidget* window)
{
    QStringList chain;
    QWidget* first = QApplication::focusWidget();
    if (!first)
        return chain;
    QWidget* now = first;
    do {
        chain << now->objectName();
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        now = QApplication::focusWidget();
    } while (now && now != first && chain.size() < 20);
    return chain;
}

} // namespace hopolo::test
