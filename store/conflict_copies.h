#pragma once

// The copies of the list files a sync tool sets aside when two machines changed a file before
// they synced (a conflict): the one version keeps the file's name, the other is kept under a name
// of the tool's. Entries added on one machine may survive only there. The store finds them, tells
// what they hold that the list lacks, adds it back on request (each name beside its own link,
// from the same pair of copies), and moves the copies into the safety copies' folder.

#include "store/change_marks.h"
#include "store/lines.h"
#include "store/text_form.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo {

class ListStore;

// True when name is what a sync tool calls a conflict copy of file (a bare name, "dat1.kiv"),
// letter case aside: Syncthing's "dat1.sync-conflict-<YYYYMMDD>-<hhmmss>-<device>.kiv", the
// Nextcloud client's "dat1 (conflicted copy [<user> ]<YYYY-MM-DD hhmmss>).kiv" and its former
// "dat1_conflict-<...>.kiv", and Dropbox's "dat1 (<device>'s conflicted copy <YYYY-MM-DD>).kiv"
// (a number may follow its tag).
bool IsConflictCopyOf(std::string_view name, std::string_view file);

// A whole list: a names file and a links file that one change left, one of them a conflict copy
// or both, each named by its bare name in the folder the copies lie in.
struct CopyPair {
    std::string names;
    std::string links;
    // When the change that left it was made (seconds since 1970), as its machine's record tells;
    // 0 for a pair that no record tells of (two copies that carry one tag).
    std::int64_t time = 0;
    Lines nameLines;
    Lines linkLines;
    size_t Entries() const { return std::min(nameLines.size(), linkLines.size()); }
};

// An entry a pair of copies holds: the name and the link as read, each in its file's form.
struct CopyEntry {
    std::string name;
    std::string link;
    TextForm nameForm = TextForm::Cp1252;
    TextForm linkForm = TextForm::Cp1252;
    bool operator==(const CopyEntry&) const = default;
};

struct ConflictCopies {
    // Where they lie: where the names file really lies.
    std::filesystem::path folder;
    // The bare name of every conflict copy of the list files found there, in name order.
    std::vector<std::string> copies;
    // What the records say of the list's own two files.
    PairVerdict list = PairVerdict::Unmarked;
    // For a mixed list: the whole list the latest change left, among the copies and the list's
    // own files, to be brought back; none when no whole list is left.
    std::optional<CopyPair> restore;
    // The entries the copies' whole lists hold that the list lacks (for a mixed one, that
    // restore lacks), each once, in the order of the copies.
    std::vector<CopyEntry> missing;
    // Copies that pair with no other file: what they hold cannot be told entry by entry.
    std::vector<std::string> unpaired;

    // True when there is nothing to tell: no copy, and a list that is not mixed.
    bool Nothing() const { return copies.empty() && list != PairVerdict::Mixed; }
    // True when settling would do what this offered: the same copies, list and entries.
    bool SameOffer(const ConflictCopies& other) const;
};

// The conflict copies beside the list's files and what they hold, read while the list is held (a
// folder that holds no copy and no other machine's record is looked at without it).
// Nothing is told of a list in transit: its files, and perhaps the copies, are still arriving.
// Throws Error when a copy cannot be read; FolderBusy as a hold does.
ConflictCopies FindConflictCopies(ListStore& store);

// Held exclusively, brings back what offered offers, found as it was: a mixed list is replaced by
// its restore (its entries that restore lacks added back too when addBack), a list that is not
// mixed gets its missing entries added when addBack. The list as it was is kept as a safety copy
// first. Then every copy moves into the safety copies' folder, "Sicherungen/<YYYY-MM-DD_hh-mm-ss>_
// Konfliktkopien/" (a mixed list's copies only once it is brought back). Throws Refused, nothing
// changed, when the folder no longer holds what was offered, and InTransit when the list is uneven.
void SettleConflictCopies(ListStore& store, const ConflictCopies& offered, bool addBack);

// The safety copies' folder's name for the copies a settling moves.
inline constexpr std::string_view ConflictCopiesSuffix = "_Konfliktkopien";

} // namespace hopolo
