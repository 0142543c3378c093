#pragma once

// The busy pointer while the program waits for another copy of it to let go of a folder: the
// windows cannot answer meanwhile, and the pointer says why.

#include "files/files.h"
#include "platform/shell.h"

#include <optional>

namespace hopolo {

class WaitPointer : public files::WaitObserver {
public:
    void WaitBegins() override { pointer_.emplace(); }
    void WaitEnds() noexcept override { pointer_.reset(); }

private:
    std::optional<BusyPointer> pointer_;
};

} // namespace hopolo
