#pragma once

#include "bench/table.h"

namespace hopolo::bench {

// The argument that makes the window bench the program's start twin: it runs the program's
// own start in its working folder, prints its peak memory once the main window has painted its
// first frame, and ends.
inline constexpr const char* FirstFrameOnly = "--first-frame";

// The twin's run; gives its exit status.
int RunToFirstFrame(int argc, char** argv);

// ReloadNames into the main window, opening the windows that list the names, and the
// program's start up to its first frame. Needs a QApplication for the first two.
void AddWindowRows(Table& table);

} // namespace hopolo::bench
