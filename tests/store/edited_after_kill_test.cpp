// A change of the list stopped at any of its calls, then either list file saved by an editor
// (one letter changed) before the change is settled: whatever the settling does with a journal
// that no longer finds its files, it never leaves a name beside another entry's link.

#include "store/list_store.h"

#include "failing_sys_calls.h"
#include "files/error.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using Tree = std::map<std::string, std::string>;

// The lines of a list file by the reading rule, read here without the store's own line code:
// CR LF ends a line, or LF in a file without any CR.
std::vector<std::string> LinesOf(const std::string& bytes)
{
    const std::string end = bytes.find('\r') == std::string::npos ? "\n" : "\r\n";
    std::vector<std::string> lines;
    for (size_t begin = 0; begin < bytes.size();) {
        const size_t at = bytes.find(end, begin);
        lines.push_back(bytes.substr(begin, at == std::string::npos ? std::string::npos : at - begin));
        begin = at == std::string::npos ? bytes.size() : at + end.size();
    }
    return lines;
}

// The number an entry's name or link ends with.
std::string NumberOf(const std::string& line)
{
    size_t digits = line.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1])))
        --digits;
    return line.substr(digits);
}

// Forty entries, each name and link ending with the entry's number; in the form end gives.
Tree Forty(const std::string& end)
{
    std::string names, links;
    for (int k = 1; k <= 40; ++k) {
        names += "Eintrag " + std::to_string(k) + end;
        links += "http://eintrag.example/" + std::to_string(k) + end;
    }
    return {{"dat1.kiv", names}, {"dat2.kiv", links}};
}

struct Observed : files::JournalObserver {
    void JournalSetAside(const fs::path&) noexcept override { ++told; }
    void ChangeSettledAroundEdit(const fs::path&, bool) noexcept override { ++told; }
    int told = 0;
};

struct KilledCase {
    const char* label;
    Tree start;
    std::function<void(ListStore&)> change;
};

void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.label; }

class EditedAfterAKill : public testing::TestWithParam<KilledCase> {};

TEST_P(EditedAfterAKill, NeverLeavesANameBesideAnotherEntrysLink)
{
    const KilledCase& c = GetParam();
    int stops = 0, edited = 0, told = 0;
    for (int n = 1;; ++n) {
        bool reached = false;
        for (const char* file : {NamesFile, LinksFile}) {
            for (const bool byALookup : {false, true}) {
                TempFolder dir;
                dir.Put(c.start);
                {
                    test::FailingSysCalls sys;
                    sys.CrashAt(n);
                    ListStore store(dir.path(), sys);
                    try {
                        c.change(store);
                    } catch (const Error&) {
                    }
                    if (sys.failed().empty())
                        break;
                }
                reached = true;
                if (!fs::is_regular_file(dir / file))
                    continue;
                // One letter of the first line changed, the file saved whole where it stands.
                std::string bytes = dir.Read(file);
                bytes[bytes.find_first_of("Ee")] ^= 0x20;
                dir.Write(file, bytes);
                ++edited;

                const std::string where = std::string("stopped at call ") + std::to_string(n) + ", " + file
                    + " edited, settled by " + (byALookup ? "a lookup" : "the start");
                Observed observed;
                files::JournalObserver* former = files::SetJournalObserver(&observed);
                try {
                    ListStore store(dir.path());
                    if (byALookup)
                        store.FindLink({"Eintrag 2", "http://eintrag.example/2"});
                    else
                        store.RecoverListFiles();
                } catch (const Refused&) {
                    // A pair on its way: waited for, nothing done.
                }
                files::SetJournalObserver(former);
                told += observed.told;

                const std::vector<std::string> names = LinesOf(dir.Exists(NamesFile) ? dir.Read(NamesFile) : "");
                const std::vector<std::string> links = LinesOf(dir.Exists(LinksFile) ? dir.Read(LinksFile) : "");
                for (size_t i = 0; i < std::min(names.size(), links.size()); ++i)
                    ASSERT_EQ(NumberOf(names[i]), NumberOf(links[i]))
                        << where << ": line " << i + 1 << " holds \"" << names[i] << "\" beside \"" << links[i] << "\"";
                // Lines without a partner only where a stopped add had put its name in alone,
                // and only told.
                if (names.size() != links.size()) {
                    EXPECT_GT(observed.told, 0) << where << ": " << names.size() << " names, " << links.size() << " links";
                }
                // Nothing of the change left once a start is over (a lookup leaves what a change
                // of one file, the scratch copy, left behind to the next start).
                if (byALookup)
                    ListStore(dir.path()).RecoverListFiles();
                for (const auto& [path, content] : dir.Tree())
                    EXPECT_TRUE(path == NamesFile || path == LinksFile || path == TempFile || path.starts_with("Sicherungen/")
                                || path.find(".fremd-") != std::string::npos)
                        << where << ": left " << path;
            }
        }
        if (!reached)
            break;
        ++stops;
    }
    EXPECT_GT(stops, 5);
    std::cout << c.label << ": " << stops << " stops, " << edited << " edits, " << told << " told\n";
}

INSTANTIATE_TEST_SUITE_P(
    EveryStop, EditedAfterAKill,
    testing::Values(
        KilledCase{"DeleteOfTheTwentieth", Forty("\r\n"), [](ListStore& s) { s.DeleteEntry({"Eintrag 20", "http://eintrag.example/20"}); }},
        KilledCase{"ImportInReverse", Forty("\r\n"),
                   [](ListStore& s) {
                       std::string names, links;
                       for (int k = 40; k >= 1; --k) {
                           names += "Eintrag " + std::to_string(k) + "\r\n";
                           links += "http://eintrag.example/" + std::to_string(k) + "\r\n";
                       }
                       s.ReplaceList(names, links);
                   }},
        KilledCase{"RenameInALinuxList", Forty("\n"), [](ListStore& s) { s.RenameEntry("Eintrag 20", "Eintrag zwanzig 20"); }},
        KilledCase{"Add", Forty("\r\n"), [](ListStore& s) { s.AppendEntry("Eintrag 41", "http://eintrag.example/41"); }},
        KilledCase{"Reset", Forty("\r\n"), [](ListStore& s) { s.ResetList(); }}),
    [](const testing::TestParamInfo<KilledCase>& info) { return info.param.label; });

} // namespace
} // namespace hopolo
