#pragma once

// The program's whole run: the application, the services, the main window with its start-up,
// and the event loop. main() is this and nothing else, so that a measurement of the start can
// run exactly the same path.

#include <functional>

class QApplication;

namespace hopolo {

// Runs the program in the folder it was started in; gives its exit status. started, when
// given, runs once the application exists and before the main window is made.
int RunProgram(int argc, char** argv, const std::function<void(QApplication&)>& started = {});

} // namespace hopolo
