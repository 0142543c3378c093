#pragma once

// What tells the two files of one change of the list from the files of another. A sync tool
// brings each file on its own: the names file of one change may stand beside the links file of
// another for a while (the other not arrived yet), or for good (two machines changed the list
// before they synced, and the tool kept one machine's names file and the other's links file).
// Nothing inside the files can tell: their format is the Windows program's. So each machine keeps
// a record beside them of the pairs its changes left, and of the pair each began on, written by
// that machine alone (so that no two machines ever write one file, and no sync tool has to choose
// between two versions of it) and carried to the others by the sync tool with the list.

#include "files/journal.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo {

// A file's content told apart from any other: its length and a fingerprint of all its bytes.
struct ContentMark {
    std::uint64_t size = 0;
    files::Fingerprint fingerprint;
    bool operator==(const ContentMark&) const = default;
};

// Builds a ContentMark a piece at a time, so that the mark of a file that was added to needs only
// the bytes added.
class ContentMarker {
public:
    void Add(std::string_view bytes);
    ContentMark Mark() const;

private:
    // Four words at a time, each into a lane of its own: the lanes' multiplications run side by
    // side, so that a list's megabytes are marked in a fraction of the time reading them takes.
    static constexpr size_t Block = 32;
    void Blocks(const unsigned char* bytes, size_t count);

    std::uint64_t lanes_[4] = {0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull,
                               0x082efa98ec4e6c89ull};
    std::uint64_t size_ = 0;
    unsigned char pending_[Block] = {}; // the bytes after the last whole block
    size_t pendingBytes_ = 0;
};

ContentMark MarkOf(std::string_view bytes);

// The two files as one change left them (or found them), and when, in seconds since 1970 on
// the clock of the machine that made it.
struct PairMark {
    ContentMark names;
    ContentMark links;
    std::int64_t time = 0;
    bool SameFiles(const PairMark& other) const { return names == other.names && links == other.links; }
};

// The record of one machine, named by it (RecordFileOf), oldest pair first.
struct ChangeRecord {
    std::string file;
    std::vector<PairMark> pairs;
};

// Every record's name begins so; what follows names its machine.
inline constexpr std::string_view RecordPrefix = ".kiv.marks-";
// A record keeps the pairs of this many changes at most (and the pairs they began on): enough to
// know a file of a change that a sync tool is still bringing, however many came after it.
inline constexpr size_t PairsKept = 64;
// No record is larger; a file that is, is none of ours.
inline constexpr size_t RecordLimit = 16 * 1024;

// The record's name for a machine: a fingerprint of its id, never the id itself, which the
// system keeps private.
std::string RecordFileOf(std::string_view machineId);
// True for a name RecordFileOf gives.
bool IsRecordFile(std::string_view name);

std::string EncodeRecord(const std::vector<PairMark>& pairs);
// Empty for anything but a whole record (one cut short while written, say).
std::optional<std::vector<PairMark>> DecodeRecord(std::string_view bytes);

// Adds the pair a change began on (when there was one) and the pair it left to pairs, keeping
// the last PairsKept.
void AddChange(std::vector<PairMark>& pairs, const std::optional<PairMark>& began, const PairMark& left);

// What the records say of a pair of files.
enum class PairVerdict {
    Unmarked,  // no record knows both files: from elsewhere (the Windows program, an editor), or
               // a record not arrived yet; taken as it is
    Whole,     // both as one change left them
    InTransit, // from two changes of one machine: the other file of the later one is on its way
    Mixed,     // from changes of two machines: the names beside the links of another list
};

PairVerdict Judge(const std::vector<ChangeRecord>& records, const ContentMark& names, const ContentMark& links);

} // namespace hopolo
