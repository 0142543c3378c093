#pragma once

// The records of each machine's changes (change_marks.h) as a store reads and writes them: the
// rule that no lookup hands out a link, and no change writes, from a pair of files that two
// changes left, and this machine's record of every change it makes.

#include "files/error.h"
#include "files/files.h"
#include "files/stamp.h"
#include "store/change_marks.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo {

// The two files of a list were left by changes of two machines (a sync tool kept one machine's
// names file and the other's links file): its names stand beside the links of other entries.
// Nothing was done; the list needs one of its whole versions back.
class MixedPair : public Refused {
public:
    // folder: where the list lies; opening: whether a lookup was refused (else a change).
    MixedPair(const std::string& folder, bool opening);
};

class PairMarks {
public:
    // Which moment a mark of one of the list's files is asked for: any, or just after a change
    // of this store's, which replaces a file whole or adds to it, so that a file still of the
    // same length is the one it was, whatever its times say (the change gives both files one).
    enum class Moment { Any, AfterChange };
    // The mark of one of the list's files (0: the names file, 1: the links file) as it is now;
    // empty when it is missing or no plain file. The store that owns the marks gives it from
    // what it knows of its files anyway, so that no file is read twice for them.
    using FileMarker = std::function<std::optional<ContentMark>(int which, Moment moment)>;

    explicit PairMarks(FileMarker marker) : marker_(std::move(marker)) {}

    // Held, before a lookup: throws InTransit (saying undone) while the files come from two
    // changes of one machine, and MixedPair when they come from changes of two. Reads the files
    // only when another machine has recorded changes (and then only once a change).
    void BeforeLookup(const files::Folder& folder, std::string_view undone);

    // Held exclusively, for the whole of a change: refuses it as BeforeLookup refuses a lookup
    // (when checked), then keeps the pair it begins on; once the scope ends without an
    // exception, this machine's record is told the pair the change left.
    enum class Check { Refuse, None };
    class Change {
    public:
        Change(PairMarks& marks, const files::Folder& folder, Check check);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        PairMarks& marks_;
        const files::Folder& folder_;
        std::optional<PairMark> began_;
        int exceptions_;
    };
    Change Changing(const files::Folder& folder, Check check = Check::Refuse) { return {*this, folder, check}; }

    // Held: the records of every machine found beside the list's files (where the names file
    // really lies), this machine's own included.
    const std::vector<ChangeRecord>& Records(const files::Folder& folder);
    // True when a record of records is another machine's.
    static bool OthersRecorded(const std::vector<ChangeRecord>& records);
    // Held: what the records say of the list's two files as they are now.
    PairVerdict Verdict(const files::Folder& folder);

private:
    // The files marked; empty when either is missing.
    std::optional<PairMark> Marked(Moment moment = Moment::Any);
    // Never throws: a record that cannot be written leaves the change unmarked, as a list from
    // elsewhere is; the change itself is done.
    void Record(const files::Folder& folder, const std::optional<PairMark>& began) noexcept;

    FileMarker marker_;
    // The records as last read, and the folder they lie in as it was then.
    std::filesystem::path place_;
    files::Stamp placeStamp_;
    struct KnownRecord {
        files::Stamp stamp;
        ChangeRecord record;
    };
    std::vector<KnownRecord> records_;
    std::vector<ChangeRecord> found_;
};

} // namespace hopolo
