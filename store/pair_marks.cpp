#include "store/pair_marks.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <system_error>

namespace hopolo {

namespace fs = std::filesystem;

namespace {

// How many of a file's last bytes are kept to tell an append from a rewrite.
constexpr size_t EndKept = 64;

std::string LastBytes(std::string_view earlier, std::string_view bytes)
{
    std::string end(earlier);
    end.append(bytes.substr(bytes.size() - std::min(bytes.size(), EndKept)));
    if (end.size() > EndKept)
        end.erase(0, end.size() - EndKept);
    return end;
}

} // namespace

MixedPair::MixedPair(const std::string& folder, bool opening)
    : Refused("Die Liste im Ordner " + folder
              + " ist aus den Änderungen zweier Rechner gemischt: Ein Programm, das Ordner zwischen Rechnern "
                "abgleicht, hat die Namen des einen Rechners und die Links des anderen behalten. Damit kein Name "
                "neben dem Link eines anderen Eintrags steht, wird diese Liste weder geöffnet noch geändert. Holen "
                "Sie eine ganze Fassung zurück: die neuere aus den Konfliktkopien (Hopolo bietet es beim Start an) "
                "oder eine Sicherungskopie aus dem Ordner Sicherungen über „Liste Importieren“. "
              + (opening ? "Es wurde nichts geöffnet." : "Es wurde nichts geändert."))
{
}

void PairMarks::BeforeLookup(const files::Folder& folder, std::string_view undone)
{
    // Only another machine's record can tell of files that do not belong together: one machine's
    // changes of both files are whole, journaled and held.
    if (!OthersRecorded(Records(folder)))
        return;
    switch (Verdict(folder)) {
    case PairVerdict::InTransit:
        throw InTransit(folder.dir().string(), std::string(undone));
    case PairVerdict::Mixed:
        throw MixedPair(folder.dir().string(), undone != NothingChanged);
    default:
        return;
    }
}

PairMarks::Change::Change(PairMarks& marks, const files::Folder& folder, Check check)
    : marks_(marks), folder_(folder), exceptions_(std::uncaught_exceptions())
{
    if (check == Check::Refuse)
        marks_.BeforeLookup(folder_, NothingChanged);
    // What the change begins on, for the record: another machine that finds one file of this
    // pair beside one of the pair this change leaves knows that the other is on its way. Only a
    // pair of one change: files of two (a mixed list an import replaces) are no pair to record.
    if (MarksMachine().empty())
        return;
    began_ = marks_.Marked(folder_);
    const std::vector<ChangeRecord>& records = marks_.Records(folder_);
    if (began_ && OthersRecorded(records)) {
        const PairVerdict verdict = Judge(records, began_->names, began_->links);
        if (verdict == PairVerdict::Mixed || verdict == PairVerdict::InTransit)
            began_.reset();
    }
}

PairMarks::Change::~Change()
{
    if (std::uncaught_exceptions() == exceptions_ && !MarksMachine().empty())
        marks_.Record(folder_, began_);
}

const std::vector<ChangeRecord>& PairMarks::Records(const files::Folder& folder)
{
    const fs::path place = folder.Place();
    const files::Stamp stamp = files::StampOf(place);
    if (place != place_ || !files::Unchanged(placeStamp_, stamp)) {
        // Records come and go only by name: one written over in place leaves the folder as it was.
        std::vector<KnownRecord> records;
        std::error_code ec;
        for (fs::directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!IsRecordFile(name))
                continue;
            const auto kept = std::find_if(records_.begin(), records_.end(),
                                           [&](const KnownRecord& known) { return known.record.file == name; });
            records.push_back(kept != records_.end() && place == place_ ? std::move(*kept)
                                                                         : KnownRecord{{}, {name, {}}});
        }
        records_ = std::move(records);
        place_ = place;
        placeStamp_ = stamp;
    }
    const files::Folder there(place_);
    found_.clear();
    for (KnownRecord& known : records_) {
        const files::Stamp now = files::StampOf(place_ / known.record.file);
        if (!files::Unchanged(known.stamp, now)) {
            // A link or anything but a small plain file is no record of ours.
            const std::optional<std::string> bytes = there.ReadHint(known.record.file, RecordLimit);
            const std::optional<std::vector<PairMark>> pairs = bytes ? DecodeRecord(*bytes) : std::nullopt;
            known.record.pairs = pairs.value_or(std::vector<PairMark>());
            known.stamp = now;
        }
        if (!known.record.pairs.empty())
            found_.push_back(known.record);
    }
    return found_;
}

bool PairMarks::OthersRecorded(const std::vector<ChangeRecord>& records)
{
    const std::string own = MarksMachine().empty() ? std::string() : RecordFileOf(MarksMachine());
    return std::any_of(records.begin(), records.end(), [&](const ChangeRecord& record) { return record.file != own; });
}

std::optional<ContentMark> PairMarks::MarkOfFile(const files::Folder& folder, int which, Moment moment)
{
    Known& known = known_[which];
    const char* file = files_[which];
    const fs::path path = folder.Resolve(file);
    const files::Stamp stamp = files::StampOf(path);
    std::error_code ec;
    // Only a file has a mark: a device (a link to /dev/zero, say) may never end.
    if (!stamp.present || !fs::is_regular_file(path, ec)) {
        known = {};
        return std::nullopt;
    }
    const bool sameFile = known.stamp.present && stamp.device == known.stamp.device && stamp.inode == known.stamp.inode;
    if (files::Unchanged(known.stamp, stamp) || (moment == Moment::AfterChange && sameFile && stamp.size == known.stamp.size)) {
        known.stamp = stamp;
        return known.marker.Mark();
    }
    // Grown, and its last bytes where they were: added to (an append of this copy's or
    // another's), so only what was added is read.
    if (sameFile && stamp.size > known.stamp.size
        && known.end.size() == std::min<size_t>(size_t(known.stamp.size), EndKept)) {
        const size_t added = size_t(stamp.size - known.stamp.size);
        const std::string tail = folder.ReadTail(file, added + known.end.size());
        if (tail.size() == added + known.end.size() && tail.starts_with(known.end)) {
            const std::string_view bytes = std::string_view(tail).substr(known.end.size());
            known.marker.Add(bytes);
            known.end = LastBytes(known.end, bytes);
            known.stamp = stamp;
            return known.marker.Mark();
        }
    }
    ContentMarker marker;
    std::string end;
    size_t read = 0;
    folder.ReadBlocks(file, [&](std::string_view block) {
        marker.Add(block);
        end = LastBytes(end, block);
        read += block.size();
        return true;
    });
    // One that changed while it was read is read anew next time.
    if (read == size_t(stamp.size))
        known = {stamp, marker, std::move(end)};
    else
        known = {};
    return marker.Mark();
}

std::optional<PairMark> PairMarks::Marked(const files::Folder& folder, Moment moment)
{
    const std::optional<ContentMark> names = MarkOfFile(folder, 0, moment);
    const std::optional<ContentMark> links = names ? MarkOfFile(folder, 1, moment) : std::nullopt;
    if (!names || !links)
        return std::nullopt;
    return PairMark{*names, *links, 0};
}

PairVerdict PairMarks::Verdict(const files::Folder& folder)
{
    const std::vector<ChangeRecord>& records = Records(folder);
    if (records.empty())
        return PairVerdict::Unmarked;
    const std::optional<PairMark> pair = Marked(folder);
    return pair ? Judge(records, pair->names, pair->links) : PairVerdict::Unmarked;
}

void PairMarks::Record(const files::Folder& folder, const std::optional<PairMark>& began) noexcept
{
    try {
        // Read with the system's own calls, past whatever the list's folder goes through: the
        // change is done, and nothing that goes wrong here may undo or fail it.
        std::optional<PairMark> left = Marked(files::Folder(folder.dir()), Moment::AfterChange);
        if (!left || (began && began->SameFiles(*left)))
            return; // removed (a reset), or nothing changed
        // Taken just after this change, under its hold: only a change elsewhere of the same size
        // in the same tick of the clock would go unseen, as with the forms the store keeps.
        for (Known& known : known_)
            known.stamp.settled = known.stamp.present;
        left->time = std::int64_t(std::time(nullptr));
        const std::string own = RecordFileOf(MarksMachine());
        std::vector<PairMark> pairs;
        for (const ChangeRecord& record : Records(folder))
            if (record.file == own)
                pairs = record.pairs;
        AddChange(pairs, began, *left);
        // Beside the names file where it really lies, where a sync tool carries it with the list.
        files::Folder(place_).WriteHint(own, EncodeRecord(pairs));
    } catch (...) {
        // Unmarked: taken as it is, as a list from elsewhere.
    }
}

} // namespace hopolo
