// Whether the two files of a list belong together, as far as their line counts and what lies
// beside them tell, and lining up a pair the user agreed to.

#include "store/pair_rule.h"

#include "store/list_store.h"

#include <algorithm>
#include <atomic>
#include <ctime>

namespace hopolo {

namespace {

std::atomic<std::int64_t> transitMs{DefaultTransitTime.count()};

// True when the file arrived here (or was changed in any way) within TransitTime() of now, or
// its change time lies ahead of the clock by less than that (the clock set back meanwhile).
bool Recent(const files::Stamp& stamp)
{
    if (!stamp.present)
        return false;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t ms = (std::int64_t(now.tv_sec) - std::int64_t(stamp.changed.tv_sec)) * 1000
        + (std::int64_t(now.tv_nsec) - std::int64_t(stamp.changed.tv_nsec)) / 1000000;
    return ms < TransitTime().count() && -ms < TransitTime().count();
}

bool SameStamp(const files::Stamp& a, const files::Stamp& b)
{
    return a.present == b.present && a.device == b.device && a.inode == b.inode && a.size == b.size
        && a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec
        && a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

} // namespace

std::chrono::milliseconds TransitTime()
{
    return std::chrono::milliseconds(transitMs.load());
}

std::chrono::milliseconds SetTransitTime(std::chrono::milliseconds time)
{
    return std::chrono::milliseconds(transitMs.exchange(time.count()));
}

std::string LinesText(size_t lines)
{
    return std::to_string(lines) + (lines == 1 ? " Zeile" : " Zeilen");
}

UnevenPair::UnevenPair(const std::string& namesFile, size_t names, const std::string& linksFile, size_t links)
    : Refused("Die Namensdatei " + namesFile + " hat " + LinesText(names) + ", die Linkdatei " + linksFile + " "
              + LinesText(links) + ": Ein neuer Name stünde nicht neben seinem Link. Es wurde nichts hinzugefügt; "
                                   "beim nächsten Start fragt Hopolo, ob die kürzere Datei mit leeren Zeilen "
                                   "aufgefüllt werden soll.")
{
}

PairChanged::PairChanged()
    : Refused("Die Dateien der Liste haben sich inzwischen geändert. Es wurde nichts geändert; bitte versuchen Sie es "
              "gleich noch einmal.")
{
}

bool ListStore::Pair::Same(const Pair& other) const
{
    return names == other.names && links == other.links && SameStamp(namesStamp, other.namesStamp)
        && SameStamp(linksStamp, other.linksStamp);
}

ListStore::Pair ListStore::CheckPair(std::string_view undone) const
{
    Pair pair = PairNow();
    if (pair.inTransit)
        throw InTransit(folder_.dir().string(), std::string(undone));
    return pair;
}

ListStore::Pair ListStore::PairNow() const
{
    const auto hold = Hold(files::Access::Shared);
    Pair pair;
    const KnownFile& names = Known(NamesFile);
    pair.names = names.lines.Lines();
    pair.namesStamp = names.stamp;
    pair.namesForm = FormFound(names.scan);
    const KnownFile& links = Known(LinksFile);
    pair.links = links.lines.Lines();
    pair.linksStamp = links.stamp;
    pair.linksForm = FormFound(links.scan);
    pair.inTransit = (!pair.Even() && (Recent(pair.namesStamp) || Recent(pair.linksStamp)))
        || folder_.OtherMachineChanging();
    return pair;
}

void ListStore::LineUp(const Pair& agreed)
{
    const auto hold = Hold(files::Access::Exclusive);
    const auto marking = marks_.Changing(folder_);
    RequireNamesFile();
    const Pair pair = CheckPair(NothingChanged);
    if (pair.Even())
        return;
    if (!pair.Same(agreed))
        throw PairChanged();
    if (!pair.namesForm.IsListForm() || !pair.linksForm.IsListForm()) {
        WriteInListForm();
        return;
    }
    // Only the shorter file grows, a line end for each line it lacks: one all-or-nothing append.
    const bool namesShorter = pair.names < pair.links;
    const char* shorter = namesShorter ? NamesFile : LinksFile;
    // Its last line ended first, as CheckPair has just looked at it.
    std::string added = EndsWithLineEnd(known_[namesShorter ? 0 : 1].end) ? "" : "\r\n";
    for (size_t i = std::min(pair.names, pair.links); i < std::max(pair.names, pair.links); ++i)
        added += "\r\n";
    folder_.Append({{shorter, added}});
}

} // namespace hopolo
