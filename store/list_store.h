#pragma once

// The list: two parallel line files in one folder. Line n of the names file and line n of
// the links file make entry n. Every operation reads the files anew; every change is on disk
// before it returns and leaves both files as they were if it fails.
//
// Several copies of the program may share one list. Every change (seeding, the edits, the
// replacement, the reset) and the start-up recovery hold the folder exclusively for their whole
// run, reading included; the lookup holds it shared, as it reads both files. A copy that finds
// the folder held waits up to files::LockWait(), then gives up with FolderBusy, nothing changed.
// Reading the names alone takes no hold: a file is only ever swapped whole or added to at its
// end, so a reader sees the names of one moment, at worst without a line that is being added.
// Reading names and links together (ReadList) holds the folder shared, as the lookup does.

#include "files/files.h"
#include "files/stamp.h"
#include "store/line_count.h"
#include "store/lines.h"
#include "store/list_form.h"
#include "store/list_in_form.h"
#include "store/pair_marks.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo {

inline constexpr const char* NamesFile = "dat1.kiv";
inline constexpr const char* LinksFile = "dat2.kiv";
inline constexpr const char* TempFile = "kiv.tmp";
// The journal of a change of the list: each machine keeps its own beside the list files, under
// this name with the machine's key added (".kiv.journal.0123456789abcdef"; this name alone on a
// machine without an id, and on every machine in the version before), so that a sync tool never
// brings one machine's journal over another's (see files::JournalNaming). Between changes it
// holds zero bytes.
inline constexpr const char* JournalFile = ".kiv.journal";

// Before an import or a reset replaces the list, the list as it was is kept in a folder of its
// own inside this one, named for the local time ("2026-12-13_15-40-07", "_2" and on for a
// further copy in the same second), as the export's pair names it, so that the import brings
// it back. The newest SafetyCopiesKept are kept.
inline constexpr const char* SafetyCopiesFolder = "Sicherungen";
inline constexpr size_t SafetyCopiesKept = 10;

// The entry a new list starts with. The name holds the acute accent as byte B4.
inline constexpr const char* DefaultName = "Morvane.Pc\xB4s Software";
inline constexpr const char* MakerLink = "http://www.morvane-pc.de/";

// One entry as the user chose it in a list read from the pair (ReadList): its name and its link,
// as the two files held them, and which of the entries equal in both it is (0 for the first).
// Only a line whose name is the name and whose link is the link answers to it (a line past the
// end of the links file holds an empty link), so no edit another copy, a sync tool or an editor
// makes meanwhile can turn it onto another entry: an entry whose link has changed is another
// entry, and counts as no longer there. Entries equal in name and link are interchangeable:
// should the list now hold fewer of them than occurrence, the last of them is taken.
struct EntryRef {
    std::string name;
    std::string link;
    size_t occurrence = 0;
    TextForm form = TextForm::Cp1252;     // that of the names file the name was read from
    TextForm linkForm = TextForm::Cp1252; // that of the links file the link was read from
};

// The names and the links as one moment of the pair left them.
struct ListLines {
    Lines names;
    Lines links;
};

// The entry at row (from 0) of list's names, with the link on its line.
EntryRef EntryAt(const ListLines& list, size_t row);

// What a lookup that gave up waiting for the list did not do, as the user is told.
inline constexpr const char* NothingOpened = "Es wurde nichts geöffnet; bitte versuchen Sie es gleich noch einmal.";
// What a window that gave up waiting to read the list did not do, as the user is told.
inline constexpr const char* NothingShown = "Die angezeigte Liste ist vielleicht nicht mehr aktuell.";

class ListStore {
public:
    explicit ListStore(std::filesystem::path folder,
                       files::SysCalls& sys = files::RealSysCalls());

    // Start-up, before CheckListFiles: a change of the list that was cut short (the program
    // or the machine stopping in its middle) is finished when everything it needs is on disk,
    // else undone, so that both files are as they were before it or as they are after it;
    // then the side files it left are removed. Throws Error when that cannot be done: the list
    // may then be half changed, and must not be shown or changed. A change under way in another
    // process is waited for, never taken for one that was cut short.
    void RecoverListFiles();

    enum class Check { Present, Seeded };

    // Start-up: when there is no names file, both files are written anew with the default
    // entry. Throws FolderBusy when another copy kept the folder too long; throws Error when
    // the seeding failed, or when a names file exists but cannot be opened, with a text that
    // names the folder and the system's reason ("Ordner /a/b: ...").
    Check CheckListFiles();

    // What the list holds that Windows-1252 lacks, so that the user can be told that this list
    // stays UTF-8; nothing when Windows-1252 holds the whole list. Reads the files only when one
    // of them is UTF-8 with such characters; changes nothing.
    std::optional<BeyondCodePage> KeptInUtf8() const;

    // The form new text for the list is taken in: UTF-8 when either file is UTF-8 (a list made on
    // Linux, or one holding characters Windows-1252 lacks), else Windows-1252, as a list of the
    // Windows program stays.
    TextForm ListTextForm() const;

    // While the program runs: a list that is gone altogether (reset by another copy, or
    // removed) is made anew as a start makes it. A names file missing beside its links file is
    // left alone: it may be in the middle of being replaced (by a sync tool, an editor), and
    // seeding would write over the links. Throws Error (FolderBusy too) when it cannot seed.
    void SeedIfGone();

    // The names in file order, with the form the file is in: each file is read in its own.
    Lines ReadNames() const;
    // The links in file order, with the form the file is in.
    Lines ReadLinks() const;
    // Both, as one moment of the pair left them: held shared, as a lookup reads them, so that
    // no change of another copy falls between the two. A links file that is not there holds no
    // links. undone: what the caller does not do should it give up waiting (FolderBusy).
    ListLines ReadList(std::string_view undone = NothingShown) const;

    // The link of the entry, when the list still holds it (see EntryRef): the names file is read
    // to its end, the links file up to the entry's line. Gives CurrentLink, the link as the links
    // file holds it now: empty when the entry is no longer there or its line has no link (the
    // links file is shorter). A names file that is not there (the list was reset or removed
    // elsewhere) holds no names: nothing is found, and the links file is not looked at.
    const std::string& FindLink(const EntryRef& entry);

    const std::string& CurrentLink() const { return currentLink_; }
    // The form of the links file CurrentLink was read from.
    TextForm LinkForm() const { return linkForm_; }
    // True when the last FindLink met its entry, name and link; false when the list no longer
    // holds it.
    bool EntryFound() const { return entryFound_; }
    // True when the last FindLink met a line for the entry's link in the links file.
    bool LinkFound() const { return linkFound_; }
    int NamePos() const { return namePos_; }
    int LinkPos() const { return linkPos_; }

    // The names file as it is now, so that a later stamp tells whether it has changed since.
    // Never throws.
    files::Stamp NamesStamp() const;
    // The same of the links file.
    files::Stamp LinksStamp() const;

    // Where a change of the names file shows: in the file itself (written in place), and in the
    // folder that holds it (replaced by another file, removed, made anew). When the names
    // file is a symbolic link, that is the file it leads to, and the folders of the link and of
    // every step on its way. Only what is there now is given. Never throws but for lack of memory.
    struct Places {
        std::vector<std::filesystem::path> files;
        std::vector<std::filesystem::path> folders;
    };
    Places NamesPlaces() const;
    // Those of both files, each place once.
    Places ListPlaces() const;

    // Deletes both list files (the factory reset), a safety copy kept first. Both must exist.
    // Throws NotSaved, nothing changed, when the copy cannot be made.
    void ResetList();

    // The edits below, on a list that is gone altogether (reset or removed elsewhere), change
    // the list a start would make: both files are first written anew with the default entry. A
    // names file missing beside its links file is not seeded over (see SeedIfGone).
    // Besides seeding, only these write the list, in the form of a list of the Windows program
    // (Windows-1252, CR LF) when that holds the whole list as the edit leaves it, else in UTF-8
    // with CR LF (see ListInForm): the edit never fails for what other entries hold, and both
    // files are always left in one form. When either file is not in that form (made on Linux,
    // or the other form than the list needs now), an edit writes both whole, as one change.
    // New names and links are in the form given; names to look for are in form, the form of the
    // names file they were read from.

    // Adds an entry at the end. A pair of files of unequal length is refused (see CheckPair):
    // the new name would not stand beside its new link; once the user agrees, LineUp makes it
    // even. A names file missing beside its links file is refused, as the other edits refuse it.
    void AppendEntry(const std::string& name, const std::string& link, TextForm form = TextForm::Cp1252);

    // Every name equal to oldName becomes newName (in newForm); links stay.
    void RenameEntry(const std::string& oldName, const std::string& newName,
                     TextForm form = TextForm::Cp1252, TextForm newForm = TextForm::Cp1252);

    // Deletes the entry, its name and its link, and no other. An entry no longer there (see
    // EntryRef) deletes nothing, and nothing is written.
    void DeleteEntry(const EntryRef& entry);

    // Replaces the whole list: names and links become the given file contents, a safety copy
    // kept first. Throws NotSaved, nothing changed, when the copy cannot be made.
    void ReplaceList(const std::string& namesBytes, const std::string& linksBytes);

    // The two files as a lookup or a change meets them: how many lines each holds, and whether
    // they may still be on their way here.
    struct Pair {
        size_t names = 0; // lines of the names file
        size_t links = 0; // lines of the links file; none when it is missing
        // A sync tool may still be bringing the pair's files (see CheckPair).
        bool inTransit = false;
        // The files as counted: a later pair of the same stamps is the same pair.
        files::Stamp namesStamp;
        files::Stamp linksStamp;
        // The form each file is in.
        FileForm namesForm;
        FileForm linksForm;
        bool Even() const { return names == links; }
        bool Same(const Pair& other) const;
    };

    // Held: the pair as it stands. Throws InTransit, saying undone, while its files may still be
    // on their way, as a sync tool that has brought one file of a change and not yet the other
    // leaves them: of unequal length and either of them arrived here within TransitTime() (its
    // inode's change time, which a sync tool cannot carry over from the other machine as it
    // does the modification time), or beside a change another machine began there and has not
    // settled (files::Folder::OtherMachineChanging). Such a pair is not looked up in or changed:
    // every name after the line that is missing would meet another entry's link. A pair that
    // has stayed uneven longer (a list of the Windows version may be so for good) is given:
    // the lines both files hold are looked up as ever; an add waits for LineUp.
    Pair CheckPair(std::string_view undone) const;

    // The pair as it stands now, for the window to ask about; inTransit tells instead of
    // InTransit. Holds the folder shared.
    Pair PairNow() const;

    // Makes an uneven pair even, as the user agreed for agreed: the shorter file gets an empty
    // line for each line it lacks at its end, in the list's form (both files whole in it when
    // either is not), so that the next entry added stands beside its own link. The entries the
    // files hold stay as they are. Nothing when the pair is even. Throws InTransit while the
    // pair may still be in transit, and PairChanged, nothing changed, when it is no longer the
    // pair agreed (the user is to be asked anew).
    void LineUp(const Pair& agreed);

    const files::Folder& folder() const { return folder_; }

    // The list's folder held for one action (see Hold).
    class ListHold {
    public:
        ListHold(const ListStore& store, files::Access access, std::string_view undone);
        ~ListHold();
        ListHold(const ListHold&) = delete;
        ListHold& operator=(const ListHold&) = delete;

    private:
        const ListStore& store_;
        files::Folder::Hold hold_;
    };

    // What tells the list's two files as those of one change, and the records of each
    // machine's changes beside them (pair_marks.h).
    PairMarks& Marks() { return marks_; }

    // Holds the list's folder against other copies of the program (see above). undone: what
    // the action does not do when it gives up waiting. What the store learns of the files under
    // the outermost of its holds serves that whole action: no other copy changes them meanwhile.
    ListHold Hold(files::Access access, std::string_view undone = NothingChanged) const
    {
        return {*this, access, undone};
    }

private:
    // What the store knows of one of the two files, as it last looked: the form and the count
    // of its lines, and the last bytes.
    struct KnownFile {
        files::Stamp stamp;
        FormScan scan;   // given the file's bytes as stamped
        LineCount lines; // of those bytes
        ContentMarker marker; // of those bytes: what tells this file from another change's
        std::string end; // the last of them: what an append leaves where it was
        // The action (see ListHold) it was learnt in; 0 for none.
        std::uint64_t action = 0;
    };

    Lines ReadLines(const char* file) const;
    Places PlacesOf(const char* file) const;
    // One of the two files as it is now, read through only when it changed since last seen: a
    // file added to at its end only (this store's append, a script's, another copy's) is read
    // from where it ended. A missing file, or one that is no plain file, holds no lines and
    // counts as in the list's form: what reads or writes it reports it.
    const KnownFile& Known(const char* file) const;
    // The form of one of the two files (see Known).
    FileForm FormIn(const char* file) const;
    // The file was as stamp when scan and lines were given all its bytes, the last of them
    // lastBytes; when they were given scanned bytes, unknown unless that is the stamp's size.
    void KnowFile(const char* file, const files::Stamp& stamp, const FormScan& scan, const LineCount& lines,
                  const ContentMarker& marker, std::string_view lastBytes, size_t scanned) const;
    // The mark of one of the two files (0: names, 1: links) as it is now, from what is known of
    // it (see PairMarks::FileMarker).
    std::optional<ContentMark> MarkOf(int which, PairMarks::Moment moment) const;
    // Held: both files whole in the form the list needs, the shorter made even with empty lines,
    // with one more entry (in form) when name and link are given.
    void WriteInListForm(const std::string* name = nullptr, const std::string* link = nullptr,
                         TextForm form = TextForm::Cp1252);
    // Held: throws, naming the file, when there is no names file (see AppendEntry).
    void RequireNamesFile() const;
    // Held: writes both files anew with the default entry when nothing stands under the names
    // file (and, for BothFiles, under the links file neither). Gives whether it did. Throws
    // Error when the seeding fails.
    enum class Gone { NamesFile, BothFiles };
    bool SeedWhenGone(Gone what);
    // Held exclusively: runs change, which replaces or deletes the list, after keeping the list
    // as it is as a safety copy; once change is done, lets the oldest copies go beyond
    // SafetyCopiesKept. A change that fails takes its copy away again. A list without its names
    // file has nothing to keep. Throws NotSaved (FolderBusy as it comes), the change not made
    // and nothing left of the copy, when the copy cannot be made.
    void WithSafetyCopy(const std::function<void()>& change);
    // Takes away what a safety copy cut short left behind.
    void TidySafetyCopies();

    files::Folder folder_;
    std::string currentLink_;
    TextForm linkForm_ = TextForm::Cp1252;
    // Known only from what was read, and by a stamp taken before it was read: a stamp taken
    // after this store wrote a file would cover a change another program made in the same tick
    // of the clock, and the store would go on trusting what it wrote itself.
    mutable KnownFile known_[2]; // the names file's, the links file's
    // How many holds of this store are held now, and which action the outermost began.
    mutable int holds_ = 0;
    mutable std::uint64_t action_ = 0;
    bool entryFound_ = false;
    PairMarks marks_{[this](int which, PairMarks::Moment moment) { return MarkOf(which, moment); }};
    bool linkFound_ = false;
    int namePos_ = 0;
    int linkPos_ = 0;
};

} // namespace hopolo
