#pragma once

// Ending the program at once: after "Beenden", a factory reset, a failed start or an error.

#include <optional>

namespace hopolo {

class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    // Ends the program with status. The caller does nothing more after it.
    virtual void End(int status) = 0;
};

// The real end: every window disappears at once and every event loop, nested ones
// included (an open message box or menu), stops; the program's main() then returns the
// status. Every change is already on disk, so nothing is lost by not waiting for anything.
class QtProgramEnd : public ProgramEnd {
public:
    void End(int status) override;

    // The status asked for, once End was called. main() checks it after the start-up too,
    // since an end asked for before the event loop runs cannot stop that loop.
    std::optional<int> Requested() const { return requested_; }

private:
    std::optional<int> requested_;
};

} // namespace hopolo
