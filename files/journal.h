#pragma once

// The journal of a change that spans several files. It is on disk before the first of those
// files changes and is removed or cleared once the last of them is; a whole journal found at
// start-up therefore means the change was cut short, and it names everything needed to finish
// or undo it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo::files {

enum class JournalKind { Replace, Append, Remove };

// One file of the change, its paths as the process names the files. The journal file keeps
// them as bare names inside its own folder, and full paths for files elsewhere.
struct JournalStep {
    std::string target;
    std::string side;   // replace: the new content beside the target; remove: where the file goes aside
    std::string backup; // replace: a second name for the former content; empty when there was none
    bool existed = false;
    std::uint64_t formerSize = 0; // append: the length before the change
    std::uint64_t size = 0;       // replace: the new content's length; append: the bytes added
    std::uint64_t hash = 0;       // ContentHash of those bytes
};

struct Journal {
    JournalKind kind = JournalKind::Replace;
    std::vector<JournalStep> steps;
};

std::string EncodeJournal(const Journal& journal);

// A journal file that stays between changes is written over in place, at a whole number of
// these bytes: its length then stays as it is, and syncing it writes its content alone. What
// follows the journal's text is zero bytes; a file of zero bytes alone is a cleared journal.
inline constexpr size_t JournalBlockSize = 4096;

// Empty for anything but a whole journal (zero bytes after it aside): one cut short while it
// was written, a cleared one, a foreign file, or damaged bytes. Such a journal was never synced,
// or its change was over, so no file of a change is waiting for it.
std::optional<Journal> DecodeJournal(std::string_view bytes);

// A 64-bit fingerprint of a file's content: tells whether a file holds the bytes a journal
// expects. Not a guard against deliberate forgery.
std::uint64_t ContentHash(std::string_view bytes);

} // namespace hopolo::files
