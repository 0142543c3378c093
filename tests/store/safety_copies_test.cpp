// The safety copies an import and a reset keep of the list they replace: where they are, that
// they are the list byte for byte and bring it back, which of them go, and that one that cannot
// be made stops the change.

#include "store/list_exchange.h"
#include "store/list_store.h"

#include "failing_sys_calls.h"
#include "files/error.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::With;
using Tree = std::map<std::string, std::string>;
using Change = std::function<void(ListStore&)>;

const Change Import100 = [](ListStore& s) { ImportList(s, s.folder().dir(), Version100File, Version100File); };
const Change Reset = [](ListStore& s) { s.ResetList(); };

std::string LocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

// The folders inside dir/Sicherungen, by name.
std::vector<std::string> CopyFolders(const TempFolder& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / SafetyCopiesFolder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct KeptCase {
    const char* label;
    Tree list; // the list's folder, import sources included
    Change change;
    Tree kept; // the copy's two files; empty for no copy
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.label; }

class KeptBeforeTheChange : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptBeforeTheChange, HoldsTheFormerListAndImportsBack)
{
    const KeptCase& c = GetParam();
    TempFolder dir;
    dir.Put(c.list);
    ListStore store(dir.path());
    const std::string before = LocalTime();
    c.change(store);
    const std::string after = LocalTime();

    if (c.kept.empty()) {
        EXPECT_FALSE(dir.Exists(SafetyCopiesFolder));
        return;
    }
    // Named for the local time it was made at.
    const std::vector<std::string> copies = CopyFolders(dir);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_GE(copies[0], before);
    EXPECT_LE(copies[0], after);
    const fs::path copy = dir / SafetyCopiesFolder / copies[0];
    Tree found;
    for (const auto& entry : fs::directory_iterator(copy))
        found[entry.path().filename().string()] = TempFolder::ReadAt(entry.path());
    EXPECT_EQ(found, c.kept);

    // The pair imported brings the list back as it was.
    ListStore(dir.path()).CheckListFiles();
    ImportList(store, copy, NamesExportFile, LinksExportFile);
    EXPECT_EQ(dir.Read(NamesFile), c.kept.at(NamesExportFile));
    EXPECT_EQ(dir.Read(LinksFile), c.kept.at(LinksExportFile));
}

// Bytes as they stand: a lone LF, a byte of the code page, no line end at the end.
const Tree OddList{{"dat1.kiv", "B\xE4r\nzwei\r\nohne Ende"}, {"dat2.kiv", "1\r\n\xFF"}};
const Tree OddKept{{"kiv1.wtr", "B\xE4r\nzwei\r\nohne Ende"}, {"kiv2.wtr", "1\r\n\xFF"}};

INSTANTIATE_TEST_SUITE_P(
    SafetyCopies, KeptBeforeTheChange,
    testing::Values(KeptCase{"ImportKeepsThePairByteForByte", With(OddList, {{"hp.kiv", "www.a\r\n"}}), Import100, OddKept},
                    KeptCase{"ResetKeepsThePairByteForByte", OddList, Reset, OddKept},
                    KeptCase{"ImportWithoutALinksFileKeepsAnEmptyOne", {{"dat1.kiv", "a\r\n"}, {"hp.kiv", "www.a\r\n"}},
                             Import100, {{"kiv1.wtr", "a\r\n"}, {"kiv2.wtr", ""}}},
                    KeptCase{"ImportOfAListThatIsGoneKeepsNothing", {{"dat2.kiv", "1\r\n"}, {"hp.kiv", "www.a\r\n"}},
                             Import100, {}}),
    [](const testing::TestParamInfo<KeptCase>& info) { return info.param.label; });

// Sets when the folder at path was last written to the local time name gives
// ("2020-01-01_00-00-00"): when a copy of that name was made, by a clock that was right.
void MadeAt(const fs::path& path, const std::string& name)
{
    std::tm local{};
    local.tm_isdst = -1;
    ASSERT_NE(::strptime(name.c_str(), "%Y-%m-%d_%H-%M-%S", &local), nullptr) << name;
    const timespec made{std::mktime(&local), 0};
    const timespec times[2] = {made, made};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct PruneCase {
    const char* label;
    std::vector<std::string> copies; // there before the import, each holding a pair
    std::vector<std::string> gone;   // the ones the imports' copies make go
    // When some of them were made, where that is not the time their name gives (a clock that
    // was wrong, or stood in another time zone).
    std::map<std::string, std::string> madeAt = {};
    int imports = 1;
};

void PrintTo(const PruneCase& c, std::ostream* os) { *os << c.label; }

class OnlyTheNewestStay : public testing::TestWithParam<PruneCase> {};

TEST_P(OnlyTheNewestStay, TheOldestOfOursGoesAndNothingElse)
{
    const PruneCase& c = GetParam();
    TempFolder dir;
    dir.Put({{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}, {"hp.kiv", "www.a\r\n"}});
    const std::string copies = std::string(SafetyCopiesFolder) + "/";
    for (const std::string& copy : c.copies) {
        dir.Put({{copies + copy + "/kiv1.wtr", "alt\r\n"}, {copies + copy + "/kiv2.wtr", "www.alt\r\n"}});
        MadeAt(dir / (copies + copy), c.madeAt.count(copy) ? c.madeAt.at(copy) : copy.substr(0, 19));
    }
    // Older than every copy, but not ours to remove: a folder of another name, one holding a
    // file of the user's, one holding a link, a link to a folder of copies, a file.
    const Tree foreign{{copies + "Fotos/kiv1.wtr", "bild"},
                       {copies + "2001-01-01_00-00-00/kiv1.wtr", "alt\r\n"},
                       {copies + "2001-01-01_00-00-00/notiz.txt", "meins"},
                       {copies + "2001-01-01_00-00-01/kiv1.wtr", "-> ../../elsewhere/kiv1.wtr"},
                       {copies + "2001-01-01_00-00-02", "-> ../elsewhere"},
                       {copies + "2001-01-01_00-00-03_01/kiv1.wtr", "alt\r\n"},
                       {copies + "2001-01-01_00-00-04", "eine Datei"},
                       {"elsewhere/kiv1.wtr", "alt\r\n"},
                       {"elsewhere/kiv2.wtr", "www.alt\r\n"}};
    dir.Put(foreign);
    ListStore store(dir.path());

    for (int i = 0; i < c.imports; ++i)
        Import100(store);

    const Tree tree = dir.Tree();
    for (const std::string& copy : c.copies)
        EXPECT_EQ(tree.count(copies + copy + "/kiv1.wtr"), std::count(c.gone.begin(), c.gone.end(), copy) ? 0u : 1u)
            << copy;
    for (const auto& [path, bytes] : foreign)
        EXPECT_EQ(tree.count(path) ? tree.at(path) : "<missing>", bytes) << path;
    // Every copy just made is kept, whatever the names of the others.
    int made = 0;
    for (const std::string& name : CopyFolders(dir))
        made += name.starts_with(LocalTime().substr(0, 10)) && tree.count(copies + name + "/kiv1.wtr");
    EXPECT_EQ(made, c.imports);
}

std::vector<std::string> TenCopies(std::vector<std::string> first, const std::string& minute = "2020-01-01_00-00-")
{
    for (int second = 10; first.size() < SafetyCopiesKept; ++second)
        first.push_back(minute + std::to_string(second));
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    SafetyCopies, OnlyTheNewestStay,
    testing::Values(PruneCase{"TheEarliestSecond", TenCopies({"2020-01-01_00-00-00"}), {"2020-01-01_00-00-00"}},
                    PruneCase{"TheEarliestDay", TenCopies({"2019-12-31_23-59-59"}), {"2019-12-31_23-59-59"}},
                    // "_10" was made after "_2" in the same second.
                    PruneCase{"TheFirstOfOneSecond", TenCopies({"2020-01-01_00-00-00_10", "2020-01-01_00-00-00_2"}),
                              {"2020-01-01_00-00-00_2"}},
                    PruneCase{"TheOneWithoutNumberBeforeItsSecond",
                              TenCopies({"2020-01-01_00-00-00_2", "2020-01-01_00-00-00"}), {"2020-01-01_00-00-00"}},
                    PruneCase{"NoneWhileFewerThanTen", {"2020-01-01_00-00-00"}, {}},
                    // The clock now stands behind the copies made before (set back, or a machine
                    // that starts at 2000): the copies just made are the newest all the same, and
                    // stay, as many imports as there are.
                    PruneCase{"ClockBehindTheNewestName", TenCopies({}, "2099-01-01_00-00-"),
                              {"2099-01-01_00-00-10", "2099-01-01_00-00-11"}, {}, 2},
                    // Named in one time zone, made in order in another (a flight west): when they
                    // were made counts, not their names.
                    PruneCase{"MadeInAnotherOrderThanNamed", TenCopies({"2020-01-01_00-00-00"}),
                              {"2020-01-01_00-00-10"}, {{"2020-01-01_00-00-00", "2020-01-01_06-00-00"}}}),
    [](const testing::TestParamInfo<PruneCase>& info) { return info.param.label; });

// Where the copies belong stands something that is no folder of this user's: no copy is made
// through it, nothing is removed there, and the import or the reset is refused with nothing
// changed. The start takes nothing away there either.
struct ForeignCopiesCase {
    const char* label;
    Tree put; // besides the list
    std::string why;
    bool otherUser = false; // Sicherungen a folder of another user's
};

void PrintTo(const ForeignCopiesCase& c, std::ostream* os) { *os << c.label; }

class ForeignCopiesFolder : public testing::TestWithParam<ForeignCopiesCase> {};

TEST_P(ForeignCopiesFolder, RefusesTheChangeAndTouchesNothingThere)
{
    const ForeignCopiesCase& c = GetParam();
    for (const Change& change : {Import100, Reset}) {
        TempFolder dir;
        dir.Put(With(c.put, {{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}, {"hp.kiv", "www.a\r\n"}}));
        if (c.otherUser) {
            if (::geteuid() != 0)
                GTEST_SKIP() << "only root can give a folder to another user";
            ASSERT_EQ(::chown((dir / SafetyCopiesFolder).c_str(), 65534, 65534), 0);
        }
        const Tree before = dir.Tree();
        ListStore store(dir.path());
        store.RecoverListFiles();
        try {
            change(store);
            ADD_FAILURE() << "changed";
        } catch (const NotSaved& e) {
            EXPECT_EQ(std::string(e.what()), "Die Sicherungskopie der Liste kann nicht angelegt werden ( "
                                                 + (dir / SafetyCopiesFolder).string()
                                                 + " ): Ordner wird nicht benutzt: Sicherungen (" + c.why
                                                 + ")\nEs wurde nichts geändert.");
        }
        EXPECT_EQ(dir.Tree(), before);
    }
}

// Ten copies and one cut short, where the link leads: a pruning or a tidying there would take
// one of them away.
const Tree ElsewhereFull = With(
    {{"elsewhere/2020-01-01_00-00-00/kiv1.wtr", "meins"}, {"elsewhere/.2020-01-01_00-00-01.neu-1-0/kiv1.wtr", "meins"}},
    [] {
        Tree copies;
        for (const std::string& name : TenCopies({}))
            copies["elsewhere/" + name + "/kiv1.wtr"] = "alt\r\n";
        return copies;
    }());

INSTANTIATE_TEST_SUITE_P(
    SafetyCopies, ForeignCopiesFolder,
    testing::Values(ForeignCopiesCase{"ALinkToAFolder", With(ElsewhereFull, {{"Sicherungen", "-> elsewhere"}}),
                                      "eine Verknüpfung, kein eigener Ordner"},
                    ForeignCopiesCase{"ALinkToNothing", {{"Sicherungen", "-> elsewhere"}},
                                      "eine Verknüpfung, kein eigener Ordner"},
                    ForeignCopiesCase{"AnotherUsersFolder", {{"Sicherungen/2020-01-01_00-00-00/kiv1.wtr", "alt\r\n"}},
                                      "ein Ordner eines anderen Benutzers", true}),
    [](const testing::TestParamInfo<ForeignCopiesCase>& info) { return info.param.label; });

// Copies made within one second are told apart by a number.
TEST(SafetyCopies, AFurtherCopyInTheSameSecondIsNumbered)
{
    TempFolder dir;
    dir.Put({{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}, {"hp.kiv", "www.a\r\n"}});
    const std::string copies = std::string(SafetyCopiesFolder) + "/";
    // This second and the next few are taken, as two imports in a second would leave them.
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 5; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
        dir.Put({{copies + text + "/kiv1.wtr", "x"}, {copies + text + "/kiv2.wtr", "y"},
                 {copies + text + "_2/kiv1.wtr", "x"}, {copies + text + "_2/kiv2.wtr", "y"}});
    }
    ListStore store(dir.path());
    Import100(store);
    const Tree tree = dir.Tree();
    size_t third = 0;
    for (const auto& [path, bytes] : tree)
        third += path.ends_with("_3/kiv1.wtr") && bytes == "a\r\n";
    EXPECT_EQ(third, 1u);
}

struct FailCase {
    const char* label;
    Change change;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.label; }

class ACopyThatFails : public testing::TestWithParam<FailCase> {};

// Each call of the copy failing in turn: the change is refused naming the folder and the
// reason, and nothing is changed, the copy included.
TEST_P(ACopyThatFails, StopsTheChangeAndChangesNothing)
{
    int refused = 0;
    for (int n = 1;; ++n) {
        TempFolder dir;
        dir.Put({{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}, {"hp.kiv", "www.a\r\n"}});
        const Tree before = dir.Tree();
        test::FailingSysCalls sys;
        ListStore store(dir.path(), sys);
        sys.FailCall(n);
        std::string error;
        try {
            GetParam().change(store);
        } catch (const NotSaved& e) {
            error = e.what();
        } catch (const Error&) {
        }
        if (sys.failed().empty())
            break;
        if (sys.failedOn().find(SafetyCopiesFolder) == std::string::npos || sys.failed() == "rmdir"
            || sys.failed() == "unlink")
            continue;
        ++refused;
        const std::string step = "call " + std::to_string(n) + ", " + sys.failed() + " of " + sys.failedOn();
        EXPECT_TRUE(error.starts_with("Die Sicherungskopie der Liste kann nicht angelegt werden ( "
                                      + (dir / SafetyCopiesFolder).string()))
            << step << ": " << error;
        EXPECT_TRUE(error.ends_with("\nEs wurde nichts geändert.")) << step << ": " << error;
        EXPECT_EQ(dir.Tree(), before) << step;
    }
    EXPECT_GT(refused, 5);
}

INSTANTIATE_TEST_SUITE_P(SafetyCopies, ACopyThatFails,
                         testing::Values(FailCase{"Import", Import100}, FailCase{"Reset", Reset}),
                         [](const testing::TestParamInfo<FailCase>& info) { return info.param.label; });

} // namespace
} // namespace hopolo
