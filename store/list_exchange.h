#pragma once

// Carrying the list out of the program and bringing lists in: the export as a readable text
// file or as a pair of list-format files, and the import of a list saved by this version or
// by one of the two before it. Each is all-or-nothing: a failure leaves every file it would
// have written as it was. Each holds its folders against other copies of the program: the
// export reads the list held shared and writes the export folder held exclusively (so two
// exports never mix their files), the import holds the list as a change does; a folder held
// too long elsewhere gives FolderBusy, and nothing is written.

#include "files/files.h"
#include "store/list_store.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace hopolo {

// The export files, written into the folder the user gets them in.
inline constexpr const char* TextExportFile = "Kiv-List.txt";
inline constexpr const char* NamesExportFile = "kiv1.wtr";
inline constexpr const char* LinksExportFile = "kiv2.wtr";
// Beside the export files while a pair is being replaced, so that a pair cut short by the
// program or the machine stopping is finished or undone at the next start, never left mixed.
inline constexpr const char* ExportJournalFile = ".kiv-export.journal";

// The import sources, looked for in the list's own folder and then in the folder the export
// writes into. A list of version 1.00 or 2.01 is one file of links that serves as both names
// and links; version 3.01 is the exported pair.
inline constexpr const char* Version100File = "hp.kiv";
inline constexpr const char* Version201File = "inf.kiv";

// What an export that gave up waiting did not do, as the user is told. An export waits once
// for its whole run: for the list and the folder it writes into together, no longer than a
// change waits for the list.
inline constexpr const char* NothingExported = "Es wurde nichts exportiert; bitte versuchen Sie es gleich noch einmal.";

// The folder dir as the export writes into it.
files::Folder ExportFolder(std::filesystem::path dir, files::SysCalls& sys = files::RealSysCalls());

// Brings an export cut short in target (an ExportFolder) to an end. Does nothing when there is
// nothing to do, or the folder is missing or cannot be opened. Throws Error when it cannot.
void RecoverExport(const files::Folder& target);

// Writes the text file into target: for each entry in order its name on one line and its
// link on the next. The names file drives the export: links beyond the number of names are
// left out, and a links file with fewer lines than the names file is an error naming it.
void ExportText(const ListStore& store, const files::Folder& target);

// Writes the names and the links into target as the list-format pair, line for line, on
// the same rule as ExportText. The pair is replaced together or not at all.
void ExportListFormat(const ListStore& store, const files::Folder& target);

// The folders an import looks in, in this order: the list's own folder, then exportDir (the
// folder the export writes into) unless it is none or the same.
std::vector<std::filesystem::path> ImportFolders(const ListStore& store, const std::filesystem::path& exportDir);

// The folder of folders that holds source written last, its name's letter case aside; nothing
// when none holds it. With partner, only a folder that holds both counts, and the two count as
// written when the later of them was: a pair's files from two folders would stand the names of
// one list beside the links of another. A file counts when it opens for reading; a file's time
// is when it was last written. Of equal times, the first folder's.
std::optional<std::filesystem::path> FindImportSource(const std::vector<std::filesystem::path>& folders,
                                                      std::string_view source, std::string_view partner = {});

// A folder that holds an import source, and when the source was written there (a pair: when its
// later file was).
struct FoundSource {
    std::filesystem::path folder;
    std::filesystem::file_time_type written;
};

// Each of folders that holds source (with partner, both), in the order given, on the rule of
// FindImportSource.
std::vector<FoundSource> FindImportSources(const std::vector<std::filesystem::path>& folders,
                                            std::string_view source, std::string_view partner = {});

// True when folders a and b hold source (and partner) with the same bytes, their names' letter
// case aside: it makes no difference which of them is imported. False when a file differs or
// cannot be read in either.
bool SameImportSources(const std::filesystem::path& a, const std::filesystem::path& b, std::string_view source,
                       std::string_view partner = {});

// Copies namesSource over the names file and linksSource over the links file, both or neither,
// both found in from. The copies are in the form a change writes (InListForm): byte for byte,
// but for a source made on Linux, which comes in Windows-1252 when that holds both sources, else
// in UTF-8. Giving one source twice makes it both files. The list is held from the reading on,
// and from (when it is not the list's folder) is held shared as the export's readers hold
// theirs, so the pair is read as one change left it. The list it replaces is kept as a safety
// copy first (ListStore::ReplaceList). Throws NotSaved when the copy cannot be made.
void ImportList(ListStore& store, const std::filesystem::path& from, std::string_view namesSource,
                std::string_view linksSource);

} // namespace hopolo
