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

#include "files/files.h"
#include "files/stamp.h"
#include "store/lines.h"
#include "store/list_form.h"
#include "store/pair_marks.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo {

inline constexpr const char* NamesFile = "dat1.kiv";
inline constexpr const char* LinksFile = "dat2.kiv";
inline constexpr const char* TempFile = "kiv.tmp";
// Exists only while a change of both list files is under way, or after one was cut short.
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

// One entry as the user chose it in a list of the names: its name, which of the equal names it
// is (0 for the first), and how many equal names that list held. Names files that hold another
// number of them have changed since the list was read, and which entry was meant can no longer
// be told: the entry counts as no longer there, so that no other entry is taken for it.
struct EntryRef {
    std::string name;
    size_t occurrence = 0;
    size_t count = 1;
    TextForm form = TextForm::Cp1252; // that of the names file the name was read from
};

// What a lookup that gave up waiting for the list did not do, as the user is told.
inline constexpr const char* NothingOpened = "Es wurde nichts geöffnet; bitte versuchen Sie es gleich noch einmal.";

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

    // Throws Unstorable, naming the characters and the entries that hold them, when the list
    // holds characters that no change could write in the list's own form (UTF-8 text from
    // Linux), so that the user can be told before a change is refused. Reads the files only when
    // one of them is UTF-8; changes nothing.
    void CheckStorable() const;

    // While the program runs: a list that is gone altogether (reset by another copy, or
    // removed) is made anew as a start makes it. A names file missing beside its links file is
    // left alone: it may be in the middle of being replaced (by a sync tool, an editor), and
    // seeding would write over the links. Throws Error (FolderBusy too) when it cannot seed.
    void SeedIfGone();

    // The names in file order, with the form the file is in: each file is read in its own.
    Lines ReadNames() const;
    // The links in file order, with the form the file is in.
    Lines ReadLinks() const;

    // The link of the entry, when the names file still holds it (see EntryRef); the names file
    // is read to its end, the links file up to the entry's line. Gives CurrentLink: empty when
    // the entry is no longer there or its line has no link (the links file is shorter). A names
    // file that is not there (the list was reset or removed elsewhere) holds no names: nothing is
    // found, and the links file is not looked at.
    const std::string& FindLink(const EntryRef& entry);

    const std::string& CurrentLink() const { return currentLink_; }
    // The form of the links file CurrentLink was read from.
    TextForm LinkForm() const { return linkForm_; }
    // True when the last FindLink met its entry in the names file; false when the list has
    // changed since the entry was shown.
    bool NameFound() const { return nameFound_; }
    // True when the last FindLink met a line for the entry's link in the links file.
    bool LinkFound() const { return linkFound_; }
    int NamePos() const { return namePos_; }
    int LinkPos() const { return linkPos_; }

    // The names file as it is now, so that a later stamp tells whether it has changed since.
    // Never throws.
    files::Stamp NamesStamp() const;

    // Where a change of the names file shows: in the file itself (written in place), and in the
    // folder that holds it (replaced by another file, removed, made anew). When the names
    // file is a symbolic link, that is the file it leads to, and the folders of the link and of
    // every step on its way. Only what is there now is given. Never throws but for lack of memory.
    struct Places {
        std::vector<std::filesystem::path> files;
        std::vector<std::filesystem::path> folders;
    };
    Places NamesPlaces() const;

    // Deletes both list files (the factory reset), a safety copy kept first. Both must exist.
    // Throws NotSaved, nothing changed, when the copy cannot be made.
    void ResetList();

    // The edits below, on a list that is gone altogether (reset or removed elsewhere), change
    // the list a start would make: both files are first written anew with the default entry. A
    // names file missing beside its links file is not seeded over (see SeedIfGone).
    // Besides seeding, only these write the list. When either file is not in the list's own
    // form (made on Linux), an edit writes both whole in that form, as one change; when the
    // list would then hold characters Windows-1252 lacks, it throws Unstorable naming them and
    // their entries, and nothing is written. New names and links are Windows-1252; names to
    // look for are in form, the form of the names file they were read from.

    // Adds an entry at the end. A pair of files of unequal length is first made even with empty
    // lines added to the shorter file, so that the new name stands beside its new link. A names
    // file missing beside its links file is refused, as the other edits refuse it.
    void AppendEntry(const std::string& name, const std::string& link);

    // Every name equal to oldName becomes newName; links stay.
    void RenameEntry(const std::string& oldName, const std::string& newName,
                     TextForm form = TextForm::Cp1252);

    // Deletes the entry, its name and its link, and no other of the same name. An entry no longer
    // there (see EntryRef) deletes nothing, and nothing is written.
    void DeleteEntry(const EntryRef& entry);

    // Replaces the whole list: names and links become the given file contents, a safety copy
    // kept first. Throws NotSaved, nothing changed, when the copy cannot be made.
    void ReplaceList(const std::string& namesBytes, const std::string& linksBytes);

    const files::Folder& folder() const { return folder_; }

    // What tells the list's two files as those of one change, and the records of each
    // machine's changes beside them (pair_marks.h).
    PairMarks& Marks() { return marks_; }

    // Holds the list's folder against other copies of the program (see above). undone: what
    // the action does not do when it gives up waiting.
    files::Folder::Hold Hold(files::Access access, std::string_view undone = NothingChanged) const
    {
        return {folder_, access, "die Liste", undone};
    }

private:
    Lines ReadLines(const char* file) const;
    // The form of one of the two files, read through only when it changed since last seen.
    // A missing file, or one that is no plain file, counts as in the list's form: what reads or
    // writes it reports it.
    FileForm FormIn(const char* file) const;
    // The file was as stamp when scan was given all its bytes, the last of them lastBytes.
    void KnowForm(const char* file, const files::Stamp& stamp, const FormScan& scan,
                  std::string_view lastBytes) const;
    // The same when scan was given scanned bytes: unknown unless that is the stamp's size.
    void KnowForm(const char* file, const files::Stamp& stamp, const FormScan& scan,
                  std::string_view lastBytes, size_t scanned) const;
    // Held: this store has just added bytes to the end of file, whose form was known before.
    void KnowAppended(const char* file, std::string_view bytes) const;
    // Held: both files whole in the list's own form, with one more entry.
    void AppendInListForm(const std::string& name, const std::string& link);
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
    struct KnownForm {
        files::Stamp stamp;
        FormScan scan;   // given the file's bytes as stamped
        std::string end; // the last of them: what an append leaves where it was
        // The stamp was taken just after this store wrote the file, and counts although it is
        // unsettled: only a change elsewhere of the same size in the same tick of the clock
        // would go unseen.
        bool written = false;
    };
    mutable KnownForm knownForms_[2]; // the names file's, the links file's
    PairMarks marks_{NamesFile, LinksFile};
    bool nameFound_ = false;
    bool linkFound_ = false;
    int namePos_ = 0;
    int linkPos_ = 0;
};

} // namespace hopolo
