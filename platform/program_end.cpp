#include "platform/program_end.h"

#include <QApplication>
#include <QWidget>

namespace hopolo {

void QtProgramEnd::End(int status)
{
    if (!requested_)
        requested_ = status;
    // Hidden, not closed: closing would run the windows' own close handling, while the
    // window whose action ends the program may still be on the call stack.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    // Stops the main loop and every loop nested in it, and makes any loop started after
    // this return at once.
    QCoreApplication::exit(*requested_);
}

} // namespace hopolo
