#pragma once

// The services the windows reach the user and the system through, bundled so that every
// window gets them from one place. The program passes the real ones; tests pass doubles.

#include "files/files.h"
#include "platform/messages.h"
#include "platform/places.h"
#include "platform/program_end.h"
#include "platform/shell.h"

#include <functional>

class QWidget;

namespace hopolo {

struct Services {
    MessageBoxes& messages;
    Shell& shell;
    ProgramEnd& end;
    Places places;
    // Told of every wait for another copy of the program (the real one shows the busy pointer).
    files::WaitObserver& waiting;
};

// Runs one user action (a menu command, a button, a double-click). Any exception it throws
// ends here: the user sees a critical message naming the error, then the program ends with
// status 1. Nothing escapes into Qt's event loop. An action refused with nothing changed
// (Refused: a list another program kept busy, a file brought in that the list cannot keep, a
// safety copy that could not be made) is only told, and the program goes on.
void Guard(Services& services, QWidget* owner, const std::function<void()>& action) noexcept;

// Hands link to the desktop (ShellOpen) in workingDir (empty: the program's current folder).
// Should no program take it, the user is told, naming the link, over owner while it is still
// there, and the program runs on.
void OpenLink(Services& services, QWidget* owner, const QString& link,
              const QString& workingDir = QString());

// The text shown for an error that ended the program.
QString ErrorMessage(const QString& what);

} // namespace hopolo
