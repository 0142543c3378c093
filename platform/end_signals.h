#pragma once

// Ending the program by a signal as "Beenden" ends it: SIGTERM (a logout, kill), SIGHUP (its
// terminal gone) and SIGINT (Ctrl+C). The handler only writes the signal's number into a pipe;
// the event loop reads it once the action under way is over, a change of the list included, and
// only then asks the program to end. The program so ends the usual way, and ends on its way what
// it would end after "Beenden": the hand-overs still waiting.

#include "platform/program_end.h"

#include <QObject>

class QSocketNotifier;

namespace hopolo {

class EndSignals : public QObject {
public:
    // While it lives, each of the three signals ends the program through end, with status 128 +
    // the signal's number, as a shell reports a program a signal ended. Needs the application.
    explicit EndSignals(ProgramEnd& end, QObject* parent = nullptr);
    // The handlers there were before are back.
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    void Arrived();

    ProgramEnd& end_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace hopolo
