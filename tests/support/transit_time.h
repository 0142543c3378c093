#pragma once

// A test cannot age a file's change time: it sets how long an uneven pair counts as in transit.

#include "store/pair_rule.h"

#include <chrono>

namespace hopolo::test {

// While it lives, an uneven pair counts as in transit for time after either file last changed.
class TransitTimeFor {
public:
    explicit TransitTimeFor(std::chrono::milliseconds time) : former_(SetTransitTime(time)) {}
    ~TransitTimeFor() { SetTransitTime(former_); }
    TransitTimeFor(const TransitTimeFor&) = delete;
    TransitTimeFor& operator=(const TransitTimeFor&) = delete;

private:
    std::chrono::milliseconds former_;
};

// An uneven pair as one that has stood so for a while (a list the Windows version left uneven):
// no longer in transit however recently its files were written.
class SettledPairs : public TransitTimeFor {
public:
    SettledPairs() : TransitTimeFor(std::chrono::milliseconds(0)) {}
};

} // namespace hopolo::test
