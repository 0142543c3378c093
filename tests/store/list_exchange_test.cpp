/*
 * Tests that exports, imports and the choice of import source go by the bytes of the list files.
 * Each case fills temporary folders from a State map of file name to contents, runs one call and
 * compares a snapshot of the whole folder. Exports write either one text file of alternating name
 * and link lines or a names and links pair. Imports copy source files over dat1.kiv and dat2.kiv
 * and keep the old list in a backup folder. The fault tests snapshot both folders first and
 * require them unchanged after the thrown Error.
 */
#include "store/list_exchange.h"

#include "files/error.h"
#include "held_elsewhere.h"
#include "temp_folder.h"
#include "transit_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace hopolo {
namespace {

using test::TempFolder;
using test::With;
using State = std::map<std::string, std::string>;

// One export case. The list folder's files, the target folder's files before the export, and the
// expected target for the text export and for the pair export. Each export runs in its own fresh
// copy of targetBefore, so neither sees the other's output.
struct ExportCase {
    const char* label;
    State list;
    State targetBefore;
    State afterText; // the whole target folder after each export
    State afterPair;
};

// Lets googletest name a failing case by its label instead of dumping the maps' bytes.
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.label; }

class Export : public testing::TestWithParam<ExportCase> {};

TEST_P(Export, WritesTheEntriesAsTheNamesFileDrives)
{
    // The same case drives both exports, so a difference between the two formats shows up as one
    // failing test.
    const ExportCase& c = GetParam();
    // Pairs of unequal length among them as they stand for good.
    const test::SettledPairs settled;
    TempFolder listDir;
    listDir.Put(c.list);
    // Const, because both exports only read the list; the last check also confirms that its files
    // stay untouched.
    const ListStore store(listDir.path());

    TempFolder textDir;
    textDir.Put(c.targetBefore);
    ExportText(store, files::Folder(textDir.path()));
    EXPECT_EQ(textDir.Snapshot(), c.afterText);

    TempFolder pairDir;
    pairDir.Put(c.targetBefore);
    // Writes kiv1.wtr and kiv2.wtr, the names and links in the list's own format.
    ExportListFormat(store, files::Folder(pairDir.path()));
    EXPECT_EQ(pairDir.Snapshot(), c.afterPair);

    EXPECT_EQ(listDir.Snapshot(), c.list);
}

// Names with an empty line, a lone LF inside a line and Western bytes; links without a scheme.
const std::string OddNames = "B\xE4r\xB4s\r\n\r\nzwei\nZeilen\r\n";
const std::string OddLinks = "www.b\xE4r.example\r\nhttp://leer.example/\r\nftp://z.example/\r\n";

// The names file drives. A second link with no name is dropped from both exports, and a missing
// final CR LF is added. An existing export is overwritten under its own letter case
// (KIV-LIST.TXT), and the other format's files keep "alt".
INSTANTIATE_TEST_SUITE_P(
    ListExchange, Export,
    testing::Values(
        ExportCase{"OneEntryGivesTwoLines", {{"dat1.kiv", "Name\r\n"}, {"dat2.kiv", "http://x.example/\r\n"}}, {},
                   {{"Kiv-List.txt", "Name\r\nhttp://x.example/\r\n"}},
                   {{"kiv1.wtr", "Name\r\n"}, {"kiv2.wtr", "http://x.example/\r\n"}}},
        ExportCase{"EmptyListGivesEmptyFiles", {{"dat1.kiv", ""}, {"dat2.kiv", ""}}, {},
                   {{"Kiv-List.txt", ""}}, {{"kiv1.wtr", ""}, {"kiv2.wtr", ""}}},
        ExportCase{"PairIsTheListFilesByteForByte", {{"dat1.kiv", OddNames}, {"dat2.kiv", OddLinks}}, {},
                   {{"Kiv-List.txt", "B\xE4r\xB4s\r\nwww.b\xE4r.example\r\n\r\nhttp://leer.example/\r\n"
                                     "zwei\nZeilen\r\nftp://z.example/\r\n"}},
                   {{"kiv1.wtr", OddNames}, {"kiv2.wtr", OddLinks}}},
        ExportCase{"LinksBeyondTheNamesAreLeftOut", {{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}}, {},
                   {{"Kiv-List.txt", "a\r\n1\r\n"}}, {{"kiv1.wtr", "a\r\n"}, {"kiv2.wtr", "1\r\n"}}},
        ExportCase{"LastLinesWithoutLineEndGetOne", {{"dat1.kiv", "a\r\nb"}, {"dat2.kiv", "1\r\n2"}}, {},
                   {{"Kiv-List.txt", "a\r\n1\r\nb\r\n2\r\n"}}, {{"kiv1.wtr", "a\r\nb\r\n"}, {"kiv2.wtr", "1\r\n2\r\n"}}},
        // UTF-8 lists: a byte-order mark is no part of the first name, and stands first only
        // where the text alone would read as Windows-1252 ("Tܮ" as "TÜ®"), as in the list.
        ExportCase{"Utf8ListThatNeedsItsMark", {{"dat1.kiv", "\xEF\xBB\xBFT\xDC\xAE\r\n"}, {"dat2.kiv", "www.t\r\n"}},
                   {}, {{"Kiv-List.txt", "\xEF\xBB\xBFT\xDC\xAE\r\nwww.t\r\n"}},
                   {{"kiv1.wtr", "\xEF\xBB\xBFT\xDC\xAE\r\n"}, {"kiv2.wtr", "www.t\r\n"}}},
        ExportCase{"Utf8ListThatNeedsNoMark", {{"dat1.kiv", "\xEF\xBB\xBF" "M\xC3\xBCller\r\n"}, {"dat2.kiv", "www.m\r\n"}},
                   {}, {{"Kiv-List.txt", "M\xC3\xBCller\r\nwww.m\r\n"}},
                   {{"kiv1.wtr", "M\xC3\xBCller\r\n"}, {"kiv2.wtr", "www.m\r\n"}}},
        ExportCase{"EarlierExportsAreReplacedWhateverTheirLetterCase",
                   {{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}},
                   {{"KIV-LIST.TXT", "alt"}, {"Kiv1.WTR", "alt"}, {"kiv2.wtr", "alt"}},
                   {{"KIV-LIST.TXT", "a\r\n1\r\n"}, {"Kiv1.WTR", "alt"}, {"kiv2.wtr", "alt"}},
                   {{"KIV-LIST.TXT", "alt"}, {"Kiv1.WTR", "a\r\n"}, {"kiv2.wtr", "1\r\n"}}}),
    [](const testing::TestParamInfo<ExportCase>& info) { return info.param.label; });

// One import case. namesSource and linksSource are file names looked up in the list's own folder.
// The single-file versions pass the same name twice, so the one source becomes both the names file
// and the links file.
struct ImportCase {
    const char* label;
    State before; // the list's folder, sources included
    const char* namesSource;
    const char* linksSource;
    State after;
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.label; }

class Import : public testing::TestWithParam<ImportCase> {};

TEST_P(Import, CopiesTheSourcesOverTheListFiles)
{
    const ImportCase& c = GetParam();
    TempFolder dir;
    dir.Put(c.before);
    // The store is not const, since the import replaces the files it reads.
    ListStore store(dir.path());

    // With the list's folder as the only folder to search, each source must be found there before
    // the import runs.
    EXPECT_EQ(FindImportSource({dir.path()}, c.namesSource), dir.path());
    EXPECT_EQ(FindImportSource({dir.path()}, c.linksSource), dir.path());
    ImportList(store, dir.path(), c.namesSource, c.linksSource);

    // Tree includes subfolders, so the backup under Sicherungen shows up. It is compared after
    // test::Undated against paths that carry the <Zeit> segment.
    EXPECT_EQ(test::Undated(dir.Tree()), c.after);
}

// The list most cases start from. ListKept is that same list as it appears in the backup after an
// import.
const State List{{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}};
// The list as it was, kept before the import replaced it.
const State ListKept{{"Sicherungen/<Zeit>/kiv1.wtr", "a\r\nb\r\n"}, {"Sicherungen/<Zeit>/kiv2.wtr", "1\r\n2\r\n"}};
// Three links with differing schemes, copied unchanged into both list files by the single-file
// imports.
const std::string ThreeLinks = "www.a.example\r\nhttp://b.example/\r\nftp://c.example/\r\n";

// In each case the source file stays where it was. Where the folder held no list files beforehand,
// no backup appears and dat1.kiv and dat2.kiv are simply created.
INSTANTIATE_TEST_SUITE_P(
    ListExchange, Import,
    testing::Values(
        ImportCase{"Version100LinksBecomeNamesAndLinks", With(List, {{"hp.kiv", ThreeLinks}}), Version100File,
                   Version100File, With(ListKept, {{"dat1.kiv", ThreeLinks}, {"dat2.kiv", ThreeLinks}, {"hp.kiv", ThreeLinks}})},
        ImportCase{"Version201FoundWhateverItsLetterCase", With(List, {{"INF.KIV", ThreeLinks}}), Version201File,
                   Version201File, With(ListKept, {{"dat1.kiv", ThreeLinks}, {"dat2.kiv", ThreeLinks}, {"INF.KIV", ThreeLinks}})},
        // Bytes as they stand: a lone LF, no line end at the very end.
        ImportCase{"Version301PairCopiedByteForByte",
                   With(List, {{"kiv1.wtr", "x\ny\r\nz"}, {"KIV2.wtr", "9\r\n8"}}), NamesExportFile, LinksExportFile,
                   With(ListKept, {{"dat1.kiv", "x\ny\r\nz"}, {"dat2.kiv", "9\r\n8"}, {"kiv1.wtr", "x\ny\r\nz"}, {"KIV2.wtr", "9\r\n8"}})},
        ImportCase{"EmptySourceEmptiesTheList", With(List, {{"hp.kiv", ""}}), Version100File, Version100File,
                   With(ListKept, {{"dat1.kiv", ""}, {"dat2.kiv", ""}, {"hp.kiv", ""}})},
        ImportCase{"MissingListFilesAreMade", {{"inf.kiv", "www.a\r\n"}}, Version201File, Version201File,
                   {{"dat1.kiv", "www.a\r\n"}, {"dat2.kiv", "www.a\r\n"}, {"inf.kiv", "www.a\r\n"}}}),
    [](const testing::TestParamInfo<ImportCase>& info) { return info.param.label; });

// HP.Kiv counts despite its letter case. The inf.kiv entry is not counted as a source, and no
// kiv1.wtr exists, so those two lookups give nullopt.
TEST(ImportSources, OnlyAReadableFileCounts)
{
    TempFolder dir;
    dir.Put({{"HP.Kiv", "www.a\r\n"}, {"inf.kiv", "<folder>"}});
    EXPECT_EQ(FindImportSource({dir.path()}, Version100File), dir.path());
    EXPECT_EQ(FindImportSource({dir.path()}, Version201File), std::nullopt);
    EXPECT_EQ(FindImportSource({dir.path()}, NamesExportFile), std::nullopt);
}

// Another copy replacing the pair where the import finds it holds that folder: an import
// started meanwhile waits and takes the pair as that copy left it, never half replaced. In the
// home folder (where exports go) and in the list's own folder alike.
TEST(ImportSources, AreReadAsTheCopyReplacingThemLeftThem)
{
    // Runs once with the pair in the home folder and once in the list's folder, so both search
    // places must honour the hold.
    for (const bool inHome : {true, false}) {
        SCOPED_TRACE(inHome ? "in the home folder" : "in the list's folder");
        TempFolder listDir;
        TempFolder homeDir;
        listDir.Put({{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}});
        const TempFolder& from = inHome ? homeDir : listDir;
        from.Put({{"kiv1.wtr", "alt\r\n"}, {"kiv2.wtr", "www.alt\r\n"}});
        ListStore store(listDir.path());

        // Holds the source folder as another copy replacing the pair would, until Release.
        test::HeldElsewhere held(from.path(), true);
        from.Put({{"kiv1.wtr", "neu1\r\nneu2\r\n"}}); // half way: the links are still the old ones
        std::thread import([&] { ImportList(store, from.path(), NamesExportFile, LinksExportFile); });
        // Gives the import thread time to reach the held folder. An import that did not wait would
        // already have copied the half-written pair.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        from.Put({{"kiv2.wtr", "www.1\r\nwww.2\r\n"}});
        // Only after both new files are in place may the waiting import go on.
        held.Release();
        import.join();

        // Both list files must hold the new pair, so the import read neither the old nor the
        // half-replaced state.
        EXPECT_EQ(listDir.Read("dat1.kiv"), "neu1\r\nneu2\r\n");
        EXPECT_EQ(listDir.Read("dat2.kiv"), "www.1\r\nwww.2\r\n");
    }
}

// ImportFolders lists the list's folder first and then the home folder, and leaves out a home
// folder that is empty or the same as the list's folder.
TEST(ImportSources, TheListsFolderFirstThenTheExportFolder)
{
    TempFolder listDir;
    TempFolder homeDir;
    const ListStore store(listDir.path());
    const std::vector<std::filesystem::path> folders = ImportFolders(store, homeDir.path());
    EXPECT_EQ(folders, (std::vector<std::filesystem::path>{listDir.path(), homeDir.path()}));
    EXPECT_EQ(ImportFolders(store, listDir.path()).size(), 1u);
    EXPECT_EQ(ImportFolders(store, {}).size(), 1u);

    // Kiv1.Wtr exists only in the home folder, so it is found there. hp.kiv exists in both and is
    // found in the list's folder. No inf.kiv exists anywhere.
    homeDir.Put({{"Kiv1.Wtr", "x\r\n"}, {"hp.kiv", "y\r\n"}});
    listDir.Put({{"hp.kiv", "z\r\n"}});
    EXPECT_EQ(FindImportSource(folders, NamesExportFile), homeDir.path());
    EXPECT_EQ(FindImportSource(folders, Version100File), listDir.path());
    EXPECT_EQ(FindImportSource(folders, Version201File), std::nullopt);
}

// Whether the two folders' sources differ decides whether the user is asked which to import.
TEST(ImportSources, AreTheSameOnlyWhenEveryByteIs)
{
    TempFolder listDir;
    TempFolder homeDir;
    listDir.Put({{"KIV1.WTR", "a\r\n"}, {"kiv2.wtr", "1\r\n"}, {"hp.kiv", "www.a\r\n"}, {"inf.kiv", "x"}});
    homeDir.Put({{"kiv1.wtr", "a\r\n"}, {"Kiv2.Wtr", "1\r\n"}, {"hp.kiv", "www.b\r\n"}});
    EXPECT_TRUE(SameImportSources(listDir.path(), homeDir.path(), NamesExportFile, LinksExportFile));
    EXPECT_FALSE(SameImportSources(listDir.path(), homeDir.path(), Version100File)); // one byte, same size
    EXPECT_FALSE(SameImportSources(listDir.path(), homeDir.path(), Version201File)); // missing in one
    // Growing the home links file makes the pair differ even though its names file still matches.
    homeDir.Put({{"Kiv2.Wtr", "1\r\n2\r\n"}});
    EXPECT_FALSE(SameImportSources(listDir.path(), homeDir.path(), NamesExportFile, LinksExportFile));
}

// Ages are in seconds before one common now, so a larger number is an older file.
struct NewerCase {
    const char* label;
    std::map<std::string, int> list; // source files in the list's folder: seconds since written
    std::map<std::string, int> home; // and in the folder the export writes into
    const char* source;
    const char* partner;
    int found; // 0 the list's folder, 1 the home folder, -1 none
};

void PrintTo(const NewerCase& c, std::ostream* os) { *os << c.label; }

class NewerSource : public testing::TestWithParam<NewerCase> {};

TEST_P(NewerSource, IsTakenFromTheFolderWhereItWasWrittenLast)
{
    const NewerCase& c = GetParam();
    TempFolder listDir;
    TempFolder homeDir;
    // One clock reading for all files, so equal ages give exactly equal write times, as the tie
    // case needs.
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& [dir, files] : {std::pair{&listDir, c.list}, std::pair{&homeDir, c.home}}) {
        for (const auto& [file, age] : files) {
            dir->Write(file, "x\r\n");
            // Backdates the file by its age, e.g. 100 gives now minus 100 s.
            std::filesystem::last_write_time(*dir / file, now - std::chrono::seconds(age));
        }
    }
    const ListStore store(listDir.path());
    const std::vector<std::filesystem::path> folders = ImportFolders(store, homeDir.path());
    // Turns found into the expected folder: -1 gives nullopt, and 0 or 1 index the vector
    // ImportFolders returned.
    EXPECT_EQ(FindImportSource(folders, c.source, c.partner),
              c.found < 0 ? std::nullopt : std::optional(folders.at(size_t(c.found))));
}

// A pair is as new as its later file. The list folder's names 100 s old beside links 5 s old beat
// a home pair whose files are both 10 s old. A whole pair beats a newer lone half, halves in
// different folders give nothing, and a tie goes to the list's folder.
INSTANTIATE_TEST_SUITE_P(
    ImportSources, NewerSource,
    testing::Values(
        NewerCase{"PairNewerInTheHomeFolder", {{"kiv1.wtr", 100}, {"kiv2.wtr", 100}}, {{"kiv1.wtr", 10}, {"kiv2.wtr", 10}},
                  NamesExportFile, LinksExportFile, 1},
        NewerCase{"PairNewerInTheListsFolder", {{"kiv1.wtr", 10}, {"kiv2.wtr", 10}}, {{"kiv1.wtr", 100}, {"kiv2.wtr", 100}},
                  NamesExportFile, LinksExportFile, 0},
        // Written when its later file was: the older names beside newer links.
        NewerCase{"PairCountsFromItsLaterFile", {{"kiv1.wtr", 100}, {"KIV2.WTR", 5}}, {{"kiv1.wtr", 10}, {"kiv2.wtr", 10}},
                  NamesExportFile, LinksExportFile, 0},
        NewerCase{"PairCountsFromItsLaterLinksFile", {{"kiv1.wtr", 5}, {"kiv2.wtr", 100}}, {{"kiv1.wtr", 10}, {"kiv2.wtr", 200}},
                  NamesExportFile, LinksExportFile, 0},
        NewerCase{"WholePairOverANewerHalf", {{"kiv1.wtr", 1}}, {{"kiv1.wtr", 100}, {"kiv2.wtr", 100}},
                  NamesExportFile, LinksExportFile, 1},
        NewerCase{"WholePairOverANewerHalfOfLinks", {{"kiv1.wtr", 100}, {"kiv2.wtr", 100}}, {{"kiv2.wtr", 1}},
                  NamesExportFile, LinksExportFile, 0},
        NewerCase{"HalfAPairInEachIsNone", {{"kiv1.wtr", 1}}, {{"kiv2.wtr", 1}}, NamesExportFile, LinksExportFile, -1},
        NewerCase{"EqualTimesTakeTheListsFolder", {{"kiv1.wtr", 50}, {"kiv2.wtr", 50}}, {{"kiv1.wtr", 50}, {"kiv2.wtr", 50}},
                  NamesExportFile, LinksExportFile, 0},
        NewerCase{"OneFileNewerInTheHomeFolder", {{"hp.kiv", 100}}, {{"HP.KIV", 10}}, Version100File, "", 1},
        NewerCase{"OneFileNewerInTheListsFolder", {{"inf.kiv", 10}}, {{"inf.kiv", 100}}, Version201File, "", 0}),
    [](const testing::TestParamInfo<NewerCase>& info) { return info.param.label; });

// A failed export or import raises an error naming the file and leaves both folders, the
// list's and the export's, exactly as they were.
TEST(ListExchangeFaults, NothingIsHalfWritten)
{
    using Call = std::function<void(ListStore&, const files::Folder&)>;
    // Adapters so that exports and the import fit one signature. import301 ignores the target and
    // imports the kiv1.wtr and kiv2.wtr pair from the list's own folder.
    const Call text = [](ListStore& s, const files::Folder& to) { ExportText(s, to); };
    const Call pair = [](ListStore& s, const files::Folder& to) { ExportListFormat(s, to); };
    const Call import301 = [](ListStore& s, const files::Folder&) { ImportList(s, s.folder().dir(), NamesExportFile, LinksExportFile); };
    // Three names beside two links, so an export must fail and name the links file.
    const State shortLinks{{"dat1.kiv", "a\r\nb\r\nc\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}};
    // Earlier exports that a failed export must leave in place.
    const State oldExports{{"Kiv-List.txt", "alt\r\n"}, {"kiv1.wtr", "alt\r\n"}, {"kiv2.wtr", "alt\r\n"}};
    struct Fault {
        const char* label;
        State list;
        State target;
        Call call;
        const char* named;
    };
    const std::vector<Fault> faults{
        {"text export, fewer links than names", shortLinks, oldExports, text, "dat2.kiv"},
        {"pair export, fewer links than names", shortLinks, oldExports, pair, "dat2.kiv"},
        {"export without links file", {{"dat1.kiv", "a\r\n"}}, oldExports, pair, "dat2.kiv"},
        {"export without names file", {{"dat2.kiv", "1\r\n"}}, oldExports, text, "dat1.kiv"},
        {"pair export, second file a folder", List, {{"kiv1.wtr", "alt\r\n"}, {"kiv2.wtr", "<folder>"}}, pair,
         "kiv2.wtr"},
        {"import, second source gone", With(List, {{"kiv1.wtr", "x\r\n"}}), {}, import301, "kiv2.wtr"},
        {"import, links file a folder", {{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "<folder>"}, {"kiv1.wtr", "x\r\n"},
                                         {"kiv2.wtr", "9\r\n"}}, {}, import301, "dat2.kiv"},
    };
    // Files missing or short for good, not on their way.
    const test::SettledPairs settled;
    // Each fault gets fresh folders, so one fault's leftovers cannot hide another's.
    for (const Fault& fault : faults) {
        TempFolder listDir;
        TempFolder targetDir;
        listDir.Put(fault.list);
        targetDir.Put(fault.target);
        const State listBefore = listDir.Snapshot();
        const State targetBefore = targetDir.Snapshot();
        ListStore store(listDir.path());
        try {
            fault.call(store, files::Folder(targetDir.path()));
            // Reached only if the call returned normally, which counts as a failure.
            ADD_FAILURE() << fault.label << ": no error";
        } catch (const Error& error) {
            // The message must name the file involved, e.g. dat2.kiv when the links run short.
            EXPECT_NE(std::string(error.what()).find(fault.named), std::string::npos) << fault.label << ": " << error.what();
        }
        // Both folders must match their snapshots taken before the call, so nothing was half
        // written on either side.
        EXPECT_EQ(listDir.Snapshot(), listBefore) << fault.label;
        EXPECT_EQ(targetDir.Snapshot(), targetBefore) << fault.label;
    }
}

TEST(ListExchangeFaults, ExportIntoAMissingFolderNamesTheFolder)
{
    TempFolder listDir;
    listDir.Put(List);
    const ListStore store(listDir.path());
    try {
        // The fehlt subfolder is never created.
        ExportText(store, files::Folder(listDir / "fehlt"));
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        // The message names only the missing folder's last path component, not its full path.
        EXPECT_EQ(std::string(error.what()), "Ordner kann nicht geöffnet werden: fehlt (Datei oder Ordner nicht gefunden)");
    }
    // The failed export must leave the list folder untouched as well.
    EXPECT_EQ(listDir.Snapshot(), List);
}

} // namespace
} // namespace hopolo
