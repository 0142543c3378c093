#pragma once

// Handing a target (a web link, "about:blank", a file) to the desktop's default handler for
// its kind. The program never opens anything itself.

#include <QObject>
#include <QString>

#include <functional>

namespace hopolo {

class Shell {
public:
    virtual ~Shell() = default;
    // Why a hand-over failed: no handler could be started, or it ended with an error
    // (NotTaken); or the hand-overs started before have not come back yet, so this one was
    // not started (NotAnswering).
    enum class Failure { NotTaken, NotAnswering };
    // Called when a hand-over failed, with the reason.
    using Failed = std::function<void(Failure)>;
    // Starts the hand-over of target and returns once it has started; the handler runs in
    // workingDir (empty: the program's current folder). Should the hand-over fail, failed
    // is called later, from the event loop, never from within Execute; the program waits
    // for nothing meanwhile.
    virtual void Execute(const QString& target, const QString& workingDir, Failed failed) = 0;
};

// The real hand-over: xdg-open, started with an argument list, never through a shell, and
// watched until it ends: it ends with an error when no program takes the target. xdg-open may
// wait for a browser that does not answer; at most MaxUnderWay hand-overs wait at once, and
// another meanwhile is not started (NotAnswering), so that a stuck browser cannot make the
// program gather processes and descriptors without end.
class XdgShell : public Shell {
public:
    static constexpr int MaxUnderWay = 4;

    ~XdgShell() override;
    void Execute(const QString& target, const QString& workingDir, Failed failed) override;

private:
    QObject running_; // the hand-overs under way
};

// The one argument xdg-open receives for target. The target goes as it is, with two
// exceptions. A target without a scheme that begins with "www." becomes "http://" + target,
// as the Windows shell reads such a target. A target that begins with "-" would be read by
// xdg-open as an option (it has no "--" to end its options); such a target has no scheme
// (a scheme begins with a letter), so it can only name a file relative to the working
// folder, and "./" + target names that same file without looking like an option.
QString HandlerArgument(const QString& target);

// The busy pointer, shown for the life of the object over every window of the program.
class BusyPointer {
public:
    BusyPointer();
    ~BusyPointer();
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// Hands target over in workingDir (empty: the program's current folder) with the busy pointer
// showing; the pointer is back to normal when this returns or throws.
void ShellOpen(Shell& shell, const QString& target, const QString& workingDir,
               Shell::Failed failed);

} // namespace hopolo
