#pragma once

// When the two files of a list belong together: what a lookup or a change of the list may
// trust (ListStore::CheckPair), and what is told when they do not.

#include "files/error.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace hopolo {

// How long after either file of an uneven pair arrived it may still be in transit. A sync tool
// brings the two files of one change one after the other, each under a name of its own first
// and renamed into place once whole: Syncthing a few seconds apart (its watcher gathers changes
// for ten seconds, and a large list takes a while to pull), Nextcloud in one run of its
// thirty-second poll or, where the change was taken up between two runs, in the next one. A
// minute covers those with room to spare, yet an old uneven list (the Windows version could
// leave one) is offered its lining up a minute after it last changed.
inline constexpr std::chrono::milliseconds DefaultTransitTime{60000};
std::chrono::milliseconds TransitTime();
// Gives the former. For tests, which cannot age a file's change time.
std::chrono::milliseconds SetTransitTime(std::chrono::milliseconds time);

// An add to a pair of unequal length that the user has not agreed to line up: the new name would
// not stand beside its link. Nothing was changed.
class UnevenPair : public Refused {
public:
    UnevenPair(const std::string& namesFile, size_t names, const std::string& linksFile, size_t links);
};

// The pair the user agreed to line up has changed since they were asked. Nothing was changed.
class PairChanged : public Refused {
public:
    PairChanged();
};

// "1 Zeile", "40 Zeilen".
std::string LinesText(size_t lines);

} // namespace hopolo
