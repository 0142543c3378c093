// The windows over a generated list: filling the main window's list, opening the dialogs that
// show the names, and the whole program's start, each beside the least file work it needs.

#include "bench/window_bench.h"

#include "bench/peak_memory.h"
#include "bench/plain_files.h"
#include "platform/messages.h"
#include "platform/program_end.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "platform/wait_pointer.h"
#include "store/list_store.h"
#include "ui/dialogs/dialogs.h"
#include "ui/manager/manager.h"
#include "ui/program.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace hopolo::bench {

namespace fs = std::filesystem;

namespace {

// Ends the program's run once its main window has painted a whole frame.
class FirstFrame : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->objectName() == QLatin1String("Manager")) {
            seen_ = true;
            // Queued: the rest of the frame, the list included, is painted first.
            QTimer::singleShot(0, [] {
                std::printf("%ld\n", OwnPeakMemory());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

// The services of a main window that is measured, not used: nothing of it asks or ends.
struct QuietServices {
    QtMessageBoxes messages;
    XdgShell shell;
    QtProgramEnd end;
    WaitPointer waiting;
    Services services{messages, shell, end, Places{}, waiting};
};

// Lets the windows do what they put off: the list's layout and the painting.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A shown main window over the workload's list.
std::shared_ptr<Manager> ShownManager(const Workload& w)
{
    static QuietServices quiet;
    auto manager = std::make_shared<Manager>(w.dir, quiet.services, DefaultDialogFactories());
    if (quiet.end.Requested())
        throw std::runtime_error("the main window's start failed");
    manager->show();
    Settle();
    return manager;
}

Row OpenDialogRow(const char* operation, DialogKind kind)
{
    auto manager = std::make_shared<std::shared_ptr<Manager>>();
    return Row{
        .operation = operation,
        .baseline = "read dat1.kiv",
        .prepareOperation =
            [manager, kind](const Workload& w) -> Pass {
                *manager = ShownManager(w);
                return [manager, kind] {
                    if (!(*manager)->OpenDialog(kind))
                        throw std::runtime_error("no window opened");
                    Settle();
                };
            },
        .prepareBaseline =
            [](const Workload& w) -> Pass {
                return [&w] { benchmark::DoNotOptimize(CountLineEnds(w.dir / NamesFile)); };
            },
        .prepareTidy =
            [manager, kind](const Workload&) -> Pass {
                return [manager, kind] {
                    // Open again gives the window that is open; closing it destroys it.
                    (*manager)->OpenDialog(kind)->close();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    Settle();
                };
            },
    };
}

// A start of the program in folder, up to its first frame.
void StartIn(const fs::path& folder)
{
    if (PeakMemoryOf({fs::read_symlink("/proc/self/exe").string(), FirstFrameOnly}, folder) < 0)
        throw std::runtime_error("the program's start failed in " + folder.string());
}

} // namespace

int RunToFirstFrame(int argc, char** argv)
{
    return RunProgram(argc, argv, [](QApplication& app) { app.installEventFilter(new FirstFrame(&app)); });
}

void AddWindowRows(Table& table)
{
    table.Add({
        .operation = "ReloadNames",
        .baseline = "ReadNames",
        .prepareOperation =
            [](const Workload& w) -> Pass {
                return [manager = ShownManager(w)] {
                    manager->ReloadNames();
                    Settle();
                };
            },
        .prepareBaseline =
            [](const Workload& w) -> Pass {
                return [store = ListStore(w.dir)] { benchmark::DoNotOptimize(store.ReadNames().size()); };
            },
        .ratioBars = {{100000, 3.0}},
    });
    table.Add(OpenDialogRow("OpenDialog Delete", DialogKind::Delete));
    table.Add(OpenDialogRow("OpenDialog Rename", DialogKind::Rename));
    table.Add({
        .operation = "start to first frame",
        .baseline = "start with one entry",
        .prepareOperation = [](const Workload& w) -> Pass { return [&w] { StartIn(w.dir); }; },
        .prepareBaseline =
            [](const Workload& w) -> Pass {
                const fs::path one = w.dir / "one-entry";
                fs::create_directories(one);
                WriteList(one, ListOf(1));
                return [one] { StartIn(one); };
            },
        .ratioBars = {{100000, 1.5}, {1000000, 4.0}},
    });
}

} // namespace hopolo::bench
