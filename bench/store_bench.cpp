// The list store's operations, each beside the plain file work it cannot do without.

#include "bench/store_bench.h"

#include "bench/plain_files.h"
#include "store/list_exchange.h"
#include "store/list_store.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace hopolo::bench {

namespace {

// The last three bytes are above 0x7F, like those in the generated names.
const std::string NewName = "Neuer Eintrag \xE4\xF6\xFC";
const std::string NewLink = "http://www.example.org/neu/eintrag.html";

// One past half: 1,000 entries give 501, and one entry gives 1.
size_t Middle(const Workload& w)
{
    return w.list.entries / 2 + 1;
}

// The entry at position as a list of the names addresses it: generated names may repeat.
EntryRef EntryAt(const Workload& w, size_t position)
{
    // Builds both line lists from the generated bytes and turns the 1-based position into the
    // 0-based index. It is called only while preparing, outside the timing.
    return hopolo::EntryAt(ListLines{Lines(w.list.names), Lines(w.list.links)}, position - 1);
}

// FindLink of the first entry, or of the last when last is set; the baseline reads what the lookup
// cannot skip.
Row FindLinkRow(const char* operation, const char* baseline, bool last)
{
    auto position = [last](const Workload& w) { return last ? w.list.entries : 1; };
    return Row{
        .operation = operation,
        .baseline = baseline,
        .prepareOperation =
            [position](const Workload& w) -> Pass {
                auto store = std::make_shared<ListStore>(w.dir);
                const EntryRef entry = EntryAt(w, position(w));
                store->FindLink(entry);
                // One untimed lookup checks that the store stops at the entry's line in both
                // files. The throw becomes a skipped run carrying this message in Table::Register.
                if (store->NamePos() != int(position(w)) || store->LinkPos() != int(position(w)))
                    throw std::runtime_error("the lookup stops at the wrong line");
                // DoNotOptimize on the result's size keeps the timed lookup from being dropped.
                return [store, entry] { benchmark::DoNotOptimize(store->FindLink(entry).size()); };
            },
        .prepareBaseline =
            [position](const Workload& w) -> Pass {
                // The names to their end: the equal names are counted.
                return [&w, lines = position(w)] {
                    benchmark::DoNotOptimize(CountLineEnds(w.dir / NamesFile));
                    // The links file is read only as far as the entry's line: for the first entry,
                    // that is the first block.
                    benchmark::DoNotOptimize(CountLineEnds(w.dir / LinksFile, lines));
                };
            },
        .ratioBars = {{100000, 2.0}},
    };
}

// The folder the exports go to: beside the list, on the same disk.
std::filesystem::path ExportDir(const Workload& w)
{
    const std::filesystem::path dir = w.dir / "export";
    // create_directories does nothing when the folder exists, so every prepare can call it.
    std::filesystem::create_directories(dir);
    return dir;
}

void AddExchangeRows(Table& table)
{
    table.Add({
        .operation = "ExportText",
        .baseline = "read both, write one beside",
        .prepareOperation =
            [](const Workload& w) -> Pass {
                // The store and the export folder are built while preparing, so the pass times the
                // export alone.
                return [store = ListStore(w.dir), target = ExportFolder(ExportDir(w))] { ExportText(store, target); };
            },
        .prepareBaseline =
            [](const Workload& w) -> Pass {
                return [&w, target = ExportDir(w) / TextExportFile] {
                    // Names, then links, go into the one text file, as CopyOver takes its sources
                    // in order.
                    benchmark::DoNotOptimize(CopyOver({{{w.dir / NamesFile, w.dir / LinksFile}, target}}));
                };
            },
        .ratioBars = {{100000, 2.0}},
    });
    table.Add({
        .operation = "ExportListFormat",
        .baseline = "read both, write two beside",
        .prepareOperation =
            [](const Workload& w) -> Pass {
                return [store = ListStore(w.dir), target = ExportFolder(ExportDir(w))] {
                    ExportListFormat(store, target);
                };
            },
        .prepareBaseline =
            [](const Workload& w) -> Pass {
                return [&w, dir = ExportDir(w)] {
                    // One copy for each file, each to its own export target; both are synced, then
                    // the export folder once.
                    benchmark::DoNotOptimize(CopyOver(
                        {{{w.dir / NamesFile}, dir / NamesExportFile}, {{w.dir / LinksFile}, dir / LinksExportFile}}));
                };
            },
        .ratioBars = {{100000, 2.0}},
    });
    // Each pass replaces the list with the pair; changesList makes the next row write its list
    // again.
    table.Add({
        .operation = "ImportList 3.01",
        .baseline = "copy the list aside, read the pair, rewrite both",
        .prepareOperation =
            [](const Workload& w) -> Pass {
                // The exported pair of the same list, in the list's folder, where the import looks.
                WriteSynced(w.dir / NamesExportFile, w.list.names);
                WriteSynced(w.dir / LinksExportFile, w.list.links);
                return [store = ListStore(w.dir)]() mutable { ImportList(store, store.folder().dir(), NamesExportFile, LinksExportFile); };
            },
        .prepareBaseline =
            [](const Workload& w) -> Pass {
                // The import keeps the list it replaces as a copy of its two files first.
                const std::filesystem::path aside = w.dir / "aside";
                std::filesystem::create_directories(aside);
                return [&w, aside] {
                    // First the list goes aside, then the pair goes over the list: two CopyOver
                    // calls, each syncing its new files and its folder once.
                    benchmark::DoNotOptimize(CopyOver({{{w.dir / NamesFile}, aside / NamesExportFile},
                                                       {{w.dir / LinksFile}, aside / LinksExportFile}}));
                    benchmark::DoNotOptimize(CopyOver({{{w.dir / NamesExportFile}, w.dir / NamesFile},
                                                       {{w.dir / LinksExportFile}, w.dir / LinksFile}}));
                };
            },
        .changesList = true,
        .ratioBars = {{100000, 2.0}},
    });
}

} // namespace

void AddStoreRows(Table& table)
{
    table.Add({
        .operation = "ReadNames",
        .baseline = "read dat1.kiv",
        .prepareOperation =
            [](const Workload& w) -> Pass {
                return [store = ListStore(w.dir)] { benchmark::DoNotOptimize(store.ReadNames().size()); };
            },
        .prepareBaseline =
            [](const Workload& w) -> Pass {
                // Counts the names file's CRs to its end, the least that a full read of the names
                // can do.
                return [&w] { benchmark::DoNotOptimize(CountLineEnds(w.dir / NamesFile)); };
            },
        .ratioBars = {{100000, 2.0}},
    });
    table.Add(FindLinkRow("FindLink first name", "read dat1.kiv, dat2.kiv to line 1", false));
    table.Add(FindLinkRow("FindLink last name", "read both to the last line", true));
    table.Add({
        .operation = "AppendEntry",
        .baseline = "append to both, each synced",
        .prepareOperation =
            [](const Workload& w) -> Pass {
                // Each pass adds one more entry, so the list grows over the passes, as it also
                // does under the baseline's appends.
                return [store = ListStore(w.dir)]() mutable { store.AppendEntry(NewName, NewLink); };
            },
        .prepareBaseline =
            [](const Workload& w) -> Pass {
                return [&w] {
                    AppendSynced(w.dir / NamesFile, NewName + "\r\n");
                    AppendSynced(w.dir / LinksFile, NewLink + "\r\n");
                };
            },
        .changesList = true,
        .ratioBars = {{100000, 2.0}},
    });
    table.Add({
        .operation = "RenameEntry",
        .baseline = "rewrite dat1.kiv, kiv.tmp",
        .prepareOperation =
            [](const Workload& w) -> Pass {
                // Back and forth, so that every pass renames one name.
                return [store = ListStore(w.dir), name = w.list.Name(Middle(w)), renamed = false]() mutable {
                    // Each pass undoes the one before: the middle name becomes NewName, then the
                    // next pass turns it back.
                    store.RenameEntry(renamed ? NewName : name, renamed ? name : NewName);
                    renamed = !renamed;
                };
            },
        .prepareBaseline =
            [](const Workload& w) -> Pass {
                // Only the names file is rewritten, and its bytes also go to TempFile, the way the
                // rename's edit leaves that file.
                return [&w] { benchmark::DoNotOptimize(RewriteBeside(w.dir, {NamesFile}, NamesFile, TempFile)); };
            },
        .changesList = true,
        .ratioBars = {{100000, 2.0}},
    });
    table.Add({
        .operation = "DeleteEntry",
        .baseline = "rewrite both, kiv.tmp",
        .prepareOperation =
            [](const Workload& w) -> Pass {
                // The same entry is deleted on every pass. restoreAfterPass writes the full list
                // back after the operation and again after the baseline, so each pass deletes from
                // the whole list.
                return [store = ListStore(w.dir), entry = EntryAt(w, Middle(w))]() mutable {
                    store.DeleteEntry(entry);
                };
            },
        .prepareBaseline =
            [](const Workload& w) -> Pass {
                return [&w] {
                    // Both files are rewritten, and the links file's bytes are also copied to
                    // TempFile.
                    benchmark::DoNotOptimize(RewriteBeside(w.dir, {NamesFile, LinksFile}, LinksFile, TempFile));
                };
            },
        .restoreAfterPass = true,
        .changesList = true,
        .ratioBars = {{100000, 2.0}},
    });
    AddExchangeRows(table);
}

} // namespace hopolo::bench
