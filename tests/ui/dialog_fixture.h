#pragma once

// A main window over a list in a temporary folder, with a temporary home folder and program
// folder, scripted message boxes and recorded hand-overs, and the windows it opens for real.

#include "fakes.h"
#include "window_checks.h"

#include "ui/dialogs/dialogs.h"
#include "ui/manager/manager.h"
#include "ui/names_list.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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
        manager = std::make_unique<Manager>(PathOf(work), fake.services, DefaultDialogFactories());
        manager->show();
        QVERIFY(QTest::qWaitForWindowActive(manager.get()));
    }

    // Opens the window of kind from the main window, as its menu command does, and waits
    // until it is the active window itself (an owned window counts as active as soon as its
    // owner is). A window that does not open, or does not become active, fails the test here;
    // the window, if there is one, is still given, so that the test's own checks can follow.
    QWidget* Open(DialogKind kind)
    {
        QWidget* dialog = manager->OpenDialog(kind);
        if (!dialog) {
            QTest::qFail("the main window opened no window for this kind", __FILE__, __LINE__);
            return nullptr;
        }
        if (!QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; })) {
            const QString problem =
                QStringLiteral("the window %1 did not become active (visible: %2, active: %3)")
                    .arg(dialog->objectName(), dialog->isVisible() ? QStringLiteral("yes") : QStringLiteral("no"),
                         ActiveWindowName());
            QTest::qFail(qPrintable(problem), __FILE__, __LINE__);
        }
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

} // namespace hopolo::test
