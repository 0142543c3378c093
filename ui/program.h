#pragma once

// The program's whole run: the application, the services, the main window with its start-up,
// and the event loop. main() is this and nothing else, so that a measurement of the start can
// run exactly the same path.

#include "platform/services.h"

#include <QString>

#include <functional>

class QApplication;

namespace hopolo {

// Makes the services the windows use around the program's own end. Tests give one, to put
// stand-ins in place of the message boxes, the hand-over and the places.
using ServicesFor = std::function<Services(ProgramEnd& end)>;

// Set by the starter when it could not make or enter the list's folder: the folder, and why
// (German). The program then only tells the user so, in its message box, and ends with 1.
inline constexpr const char* FolderFailedVariable = "HOPOLO_FOLDER_FAILED";
inline constexpr const char* FolderReasonVariable = "HOPOLO_FOLDER_REASON";
QString FolderFailedMessage(const QString& folder, const QString& reason);

// Runs the program in the folder it was started in; gives its exit status. started, when
// given, runs once the application exists and before the main window is made. services, when
// given, makes the services in place of the real ones.
int RunProgram(int argc, char** argv, const std::function<void(QApplication&)>& started = {},
               const ServicesFor& services = {});

} // namespace hopolo
