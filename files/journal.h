#pragma once

// The journal of a change that spans several files. It is on disk before the first of those
// files changes and is removed or cleared once the last of them is; a whole journal found at
// start-up therefore means the change was cut short, and it names everything needed to finish
// or undo it.

#include "files/machine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo::files {

enum class JournalKind { Replace, Append, Remove };

// A 128-bit fingerprint of some bytes: two 64-bit hashes that share no constant, so that a
// file holding other bytes matches one by accident next to never. Not a guard against
// deliberate forgery.
struct Fingerprint {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint FingerprintOf(std::string_view bytes);

// One file of the change. In a journal file every name is a bare name: target of a file in the
// journal's own folder, or, when through names one of the folder's own files, of the file that
// one leads to (or is) in a folder of its own; side and backup lie beside target. Read in, the
// names are full paths again.
struct JournalStep {
    std::string target;
    std::string side;   // replace: the new content beside the target; remove: where the file goes aside
    std::string backup; // replace: a second name for the former content; empty when there was none
    bool existed = false;
    std::uint64_t formerSize = 0; // the length before the change
    std::uint64_t size = 0;       // replace: the new content's length; append: the bytes added
    Fingerprint added;            // of those bytes (journals of the first format: its ContentHash in first)
    Fingerprint former;           // of the former content's edges (see EdgeFingerprint); none in the first format
    std::string through;          // empty: target lies in the journal's own folder
};

struct Journal {
    JournalKind kind = JournalKind::Replace;
    std::vector<JournalStep> steps;
    // The machine whose copy wrote the journal; empty when it has no id.
    std::string machine;
    // 1: written by the versions before fingerprints and machines were kept (read only).
    int format = 2;
};

std::string EncodeJournal(const Journal& journal);

// A journal file is never read beyond this: no change of ours writes a larger one.
inline constexpr size_t JournalLimit = 16 * 4096;

// A journal file that stays between changes is written over in place, at a whole number of
// these bytes: its length then stays as it is, and syncing it writes its content alone. What
// follows the journal's text is zero bytes; a file of zero bytes alone is a cleared journal.
inline constexpr size_t JournalBlockSize = 4096;

// Empty for anything but a whole journal (zero bytes after it aside): one cut short while it
// was written, a cleared one, a foreign file, or damaged bytes. Such a journal was never synced,
// or its change was over, so no file of a change is waiting for it.
std::optional<Journal> DecodeJournal(std::string_view bytes);

// The 64-bit fingerprint journals of the first format keep of a file's content.
std::uint64_t ContentHash(std::string_view bytes);

// True when bytes begin as a journal of ours does, whole or not (its heading cut short too).
bool LooksLikeJournal(std::string_view bytes);

// How many bytes at each end of a file's former content its edge fingerprint covers.
inline constexpr size_t EdgeSize = 4096;

// The fingerprint of a content of length bytes, given its first and its last min(length,
// EdgeSize) bytes: enough to tell the file a change began on from another one, without reading
// a large list whole for a change that touches its end alone.
Fingerprint EdgeFingerprint(std::uint64_t length, std::string_view head, std::string_view tail);

} // namespace hopolo::files
