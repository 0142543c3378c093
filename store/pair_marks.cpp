#include "store/pair_marks.h"

#include "files/machine.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <system_error>

namespace hopolo {

namespace fs = std::filesystem;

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
    if (files::MachineId().empty())
        return;
    began_ = marks_.Marked();
    const std::vector<ChangeRecord>& records = marks_.Records(folder_);
    if (began_ && OthersRecorded(records)) {
        const PairVerdict verdict = Judge(records, began_->names, began_->links);
        if (verdict == PairVerdict::Mixed || verdict == PairVerdict::InTransit)
            began_.reset();
    }
}

PairMarks::Change::~Change()
{
    if (std::uncaught_exceptions() == exceptions_ && !files::MachineId().empty())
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
    const std::string own = files::MachineId().empty() ? std::string() : RecordFileOf(files::MachineId());
    return std::any_of(records.begin(), records.end(), [&](const ChangeRecord& record) { return record.file != own; });
}

std::optional<PairMark> PairMarks::Marked(Moment moment)
{
    const std::optional<ContentMark> names = marker_(0, moment);
    const std::optional<ContentMark> links = names ? marker_(1, moment) : std::nullopt;
    if (!names || !links)
        return std::nullopt;
    return PairMark{*names, *links, 0};
}

PairVerdict PairMarks::Verdict(const files::Folder& folder)
{
    const std::vector<ChangeRecord>& records = Records(folder);
    if (records.empty())
        return PairVerdict::Unmarked;
    const std::optional<PairMark> pair = Marked();
    return pair ? Judge(records, pair->names, pair->links) : PairVerdict::Unmarked;
}

void PairMarks::Record(const files::Folder& folder, const std::optional<PairMark>& began) noexcept
{
    try {
        // The change is done: nothing that goes wrong here may undo or fail it.
        std::optional<PairMark> left = Marked(Moment::AfterChange);
        if (!left || (began && began->SameFiles(*left)))
            return; // removed (a reset), or nothing changed
        left->time = std::int64_t(std::time(nullptr));
        const std::string own = RecordFileOf(files::MachineId());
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
