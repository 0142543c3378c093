// The journal's own format, and what the start-up recovery does with what a change cut short
// leaves behind. (The fault sweep cuts every change short at every call; these are the
// leftovers it cannot make: torn journals, foreign files, an unreadable journal.)

#include "store/list_exchange.h"
#include "store/list_store.h"

#include "files/error.h"
#include "files/journal.h"
#include "left_over_change.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>
#include <ostream>
#include <string>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using files::Journal;
using files::JournalKind;
using files::JournalStep;
using test::TempFolder;
using test::With;
using Tree = std::map<std::string, std::string>;

JournalStep Step(std::string target, std::string side, std::string backup, bool existed, std::uint64_t formerSize,
                 std::uint64_t size, files::Fingerprint added, files::Fingerprint former = {}, std::string through = {})
{
    return {std::move(target), std::move(side), std::move(backup), existed, formerSize, size, added, former,
            std::move(through)};
}

Journal TwoFileReplace()
{
    // Names may hold any byte, the field separators and line ends included.
    Journal journal;
    journal.steps = {Step("dat1.kiv", ".dat1.kiv.neu-7-0", ".dat1.kiv.alt-7-1", true, 0, 12,
                          {0xFEDCBA9876543210, 0x0123456789ABCDEF}, {5, 6}, "12:\n x"),
                     Step("/x y/12:\n dat2", ".dat2.neu-7-2", "", false, 0, 0, {1, 0})};
    journal.machine = "0f 1:\n";
    return journal;
}

bool SameJournal(const Journal& a, const Journal& b)
{
    if (a.kind != b.kind || a.steps.size() != b.steps.size() || a.machine != b.machine || a.format != b.format)
        return false;
    for (size_t i = 0; i < a.steps.size(); ++i) {
        const JournalStep &x = a.steps[i], &y = b.steps[i];
        if (x.target != y.target || x.side != y.side || x.backup != y.backup || x.existed != y.existed
            || x.formerSize != y.formerSize || x.size != y.size || x.added != y.added || x.former != y.former
            || x.through != y.through)
            return false;
    }
    return true;
}

TEST(JournalFormat, ReadsBackWhatWasWritten)
{
    for (JournalKind kind : {JournalKind::Replace, JournalKind::Append, JournalKind::Remove}) {
        Journal journal = TwoFileReplace();
        journal.kind = kind;
        journal.steps[1].formerSize = 1234567890123;
        // As written over a kept journal file: zero bytes up to the file's length.
        const std::string bytes = files::EncodeJournal(journal);
        for (const std::string& stored : {bytes, bytes + std::string(files::JournalBlockSize, '\0')}) {
            const std::optional<Journal> read = files::DecodeJournal(stored);
            ASSERT_TRUE(read.has_value()) << int(kind) << ", " << stored.size() << " bytes";
            EXPECT_TRUE(SameJournal(*read, journal)) << int(kind) << ", " << stored.size() << " bytes";
        }
    }
}

// A journal cut short anywhere, or with any byte changed, is not taken for a whole one.
// Recovery tells a finished change from an unfinished one by the content's fingerprint: any one
// bit changed anywhere (the last, unaligned bytes included), or a byte more or less, changes it.
TEST(JournalFormat, EveryChangedBitChangesTheFingerprint)
{
    const std::string content = "Morvane.Pc\xB4s Software\r\nhttp://x.example/\r\n\xFF";
    const std::uint64_t original = files::ContentHash(content);
    const files::Fingerprint fingerprint = files::FingerprintOf(content);
    auto differs = [&](const std::string& changed) {
        const files::Fingerprint other = files::FingerprintOf(changed);
        // Each half on its own, so that neither hash leans on the other.
        return files::ContentHash(changed) != original && other.first != fingerprint.first
            && other.second != fingerprint.second;
    };
    for (size_t at = 0; at < content.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = content;
            changed[at] = char(changed[at] ^ (1 << bit));
            EXPECT_TRUE(differs(changed)) << "byte " << at << ", bit " << bit;
        }
    }
    EXPECT_TRUE(differs(content + '\0'));
    EXPECT_TRUE(differs(content.substr(1)));
    EXPECT_NE(files::FingerprintOf(""), files::FingerprintOf(std::string(1, '\0')));
    EXPECT_NE(files::FingerprintOf(std::string(8, '\0')), files::FingerprintOf(std::string(9, '\0')));
    // The edges of a content tell its length, its head and its tail apart.
    EXPECT_NE(files::EdgeFingerprint(3, "abc", "abc"), files::EdgeFingerprint(4, "abc", "abc"));
    EXPECT_NE(files::EdgeFingerprint(6, "abc", "def"), files::EdgeFingerprint(6, "abd", "def"));
    EXPECT_NE(files::EdgeFingerprint(6, "abc", "def"), files::EdgeFingerprint(6, "abc", "deg"));
}

TEST(JournalFormat, AnythingButAWholeJournalIsRefused)
{
    const std::string whole = files::EncodeJournal(TwoFileReplace());
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(files::DecodeJournal(whole.substr(0, length)).has_value()) << "cut at " << length;
    for (size_t at = 0; at < whole.size(); ++at) {
        std::string changed = whole;
        changed[at] = char(changed[at] ^ 0x01);
        EXPECT_FALSE(files::DecodeJournal(changed).has_value()) << "byte " << at << " changed";
    }
    EXPECT_FALSE(files::DecodeJournal(whole + "\n").has_value());
    EXPECT_FALSE(files::DecodeJournal(std::string(whole.size(), '\0')).has_value());
}

struct LeftoverCase {
    const char* label;
    Tree before;
    Tree after;
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.label; }

class Leftovers : public testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftovers, AreClearedAtStartWithoutTouchingTheList)
{
    TempFolder dir;
    dir.Put(GetParam().before);

    ListStore(dir.path()).RecoverListFiles();

    EXPECT_EQ(dir.Tree(), GetParam().after);
}

const Tree List{{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}};

const std::string Torn = files::EncodeJournal(TwoFileReplace()).substr(0, 60);

INSTANTIATE_TEST_SUITE_P(
    ListFiles, Leftovers,
    testing::Values(
        LeftoverCase{"NothingToDo", List, List},
        // Never synced, so its change had not begun: the list stays as it is.
        LeftoverCase{"TornJournal",
                     With(List, {{test::OwnJournal(), Torn}, {".dat1.kiv.neu-7-0", "x\r\n"}}), List},
        LeftoverCase{"EmptyJournal", With(List, {{test::OwnJournal(), ""}}), List},
        // Cut short while written over a cleared one: the rest of the file still zero bytes.
        LeftoverCase{"TornJournalOverAClearedOne", With(List, {{test::OwnJournal(), Torn + std::string(4000, '\0')}}), List},
        LeftoverCase{"SideFilesOfAChangeOfOneFile",
                     With(List, {{".kiv.tmp.neu-12-3", "half"}, {".dat1.kiv.alt-12-4", "a\r\n"},
                                 {".DAT2.KIV.weg-1-0", "1\r\n"}, {"." + test::OwnJournal() + ".neu-5-9", "half"}}),
                     List},
        LeftoverCase{"NamesLikeOursAreNotOurs",
                     With(List, {{".dat1.kiv.neu", "1"}, {".dat1.kiv.neu-12", "2"}, {"dat1.kiv.neu-1-2", "3"},
                                 {".dat1.kiv.alt-x-1", "4"}, {".dat1.kiv.old-1-2", "5"}, {".profile", "6"},
                                 {".neu-1-2", "7"}}),
                     With(List, {{".dat1.kiv.neu", "1"}, {".dat1.kiv.neu-12", "2"}, {"dat1.kiv.neu-1-2", "3"},
                                 {".dat1.kiv.alt-x-1", "4"}, {".dat1.kiv.old-1-2", "5"}, {".profile", "6"},
                                 {".neu-1-2", "7"}})},
        // Beside a file a link leads to, only the side files of that file are ours.
        LeftoverCase{"SideFilesBesideALinkedList",
                     {{"dat1.kiv", "-> sync/names"}, {"dat2.kiv", "1\r\n"}, {"sync/names", "a\r\n"},
                      {"sync/.names.neu-3-1", "half"}, {"sync/.other.neu-3-2", "theirs"}},
                     {{"dat1.kiv", "-> sync/names"}, {"dat2.kiv", "1\r\n"}, {"sync/names", "a\r\n"},
                      {"sync/.other.neu-3-2", "theirs"}}}),
    [](const testing::TestParamInfo<LeftoverCase>& info) { return info.param.label; });

// Journals the program may not apply, and things that are no journal at all where one
// belongs. None may change a file outside the list's folder, nor the list: the start sets them
// aside, and a lookup and a change after it work on the list as it was, within the hold's wait.
struct ForeignCase {
    const char* label;
    // Puts the journal (or what stands in its place) into list, beside the files of outside.
    std::function<void(const fs::path& list, const fs::path& outside)> plant;
    bool setAside; // false: one of ours cut short, cleared as such
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.label; }

class ForeignJournals : public testing::TestWithParam<ForeignCase> {};

const Tree Outside{{"outside/victim.txt", "thesis"}, {"outside/dat1.kiv", "x\r\ny\r\nz\r\n"},
                   {"outside/dat2.kiv", "7\r\n8\r\n9\r\n"}};
const Tree ListBefore{{"list/dat1.kiv", "a\r\nb\r\n"}, {"list/dat2.kiv", "1\r\n2\r\n"}};

// A journal of this machine's: dat1.kiv and dat2.kiv each found as the change began
// (ListBefore) and grown by one entry, with names as given.
Journal AppendJournal(std::string names = "dat1.kiv", std::string links = "dat2.kiv")
{
    const std::string namesBefore = "a\r\nb\r\n", linksBefore = "1\r\n2\r\n";
    Journal journal;
    journal.kind = JournalKind::Append;
    journal.machine = files::MachineKey();
    journal.steps = {Step(std::move(names), "", "", true, 6, 3, files::FingerprintOf("c\r\n"),
                          files::EdgeFingerprint(6, namesBefore, namesBefore)),
                     Step(std::move(links), "", "", true, 6, 3, files::FingerprintOf("3\r\n"),
                          files::EdgeFingerprint(6, linksBefore, linksBefore))};
    return journal;
}

auto Planted(const Journal& journal, std::string padding = {})
{
    return [bytes = files::EncodeJournal(journal) + padding](const fs::path& list, const fs::path&) {
        std::ofstream(list / test::OwnJournal(), std::ios::binary) << bytes;
    };
}

auto PlantedBytes(std::string bytes)
{
    return [bytes](const fs::path& list, const fs::path&) { std::ofstream(list / test::OwnJournal(), std::ios::binary) << bytes; };
}

Journal Changed(Journal journal, const std::function<void(Journal&)>& change)
{
    change(journal);
    return journal;
}

INSTANTIATE_TEST_SUITE_P(
    Start, ForeignJournals,
    testing::Values(
        ForeignCase{"NamingAFullPath",
                    [](const fs::path& list, const fs::path& outside) {
                        Planted(AppendJournal((outside / "victim.txt").string()))(list, outside);
                    },
                    true},
        ForeignCase{"NamingAFileOfAnotherFolder",
                    [](const fs::path& list, const fs::path& outside) {
                        Planted(AppendJournal((outside / "dat1.kiv").string(), (outside / "dat2.kiv").string()))(list, outside);
                    },
                    true},
        ForeignCase{"NamingTheFolderAbove", Planted(AppendJournal("../outside/victim.txt")), true},
        ForeignCase{"RemovingTheFolderAbove",
                    Planted(Changed(AppendJournal(), [](Journal& j) {
                        j.kind = JournalKind::Remove;
                        j.steps[0].target = "..";
                        j.steps[0].side = "...weg-1-1";
                    })),
                    true},
        ForeignCase{"NamingAFileNotOfTheList", Planted(AppendJournal("victim.txt")), true},
        ForeignCase{"ReachingOutThroughAListFile",
                    Planted(Changed(AppendJournal(), [](Journal& j) { j.steps[0].through = "dat1.kiv"; })), true},
        ForeignCase{"ASideFileNotOurs",
                    Planted(Changed(AppendJournal(), [](Journal& j) {
                        j.kind = JournalKind::Replace;
                        j.steps[0].side = "victim.txt";
                    })),
                    true},
        ForeignCase{"OfAnotherMachine",
                    Planted(Changed(AppendJournal(), [](Journal& j) { j.machine = "another machine"; })), true},
        // Cut short on this machine with the files two entries further: not the files it was
        // written for.
        ForeignCase{"ForOtherContent",
                    Planted(Changed(AppendJournal(), [](Journal& j) { j.steps[1].formerSize = 3; })), true},
        ForeignCase{"ForFilesOfTheSameLengthButOtherBytes",
                    Planted(Changed(AppendJournal(), [](Journal& j) {
                        j.steps[0].former = files::EdgeFingerprint(6, "A\r\nb\r\n", "A\r\nb\r\n");
                    })),
                    true},
        ForeignCase{"PaddedToSeveralBlocks",
                    Planted(AppendJournal("../outside/victim.txt"), std::string(3 * files::JournalBlockSize, '\0')),
                    true},
        ForeignCase{"CutShort", PlantedBytes(files::EncodeJournal(AppendJournal()).substr(0, 80)), false},
        // Power lost while its first block was written: its first byte on disk, zero bytes after.
        ForeignCase{"TornToItsFirstByte", PlantedBytes("h" + std::string(files::JournalBlockSize - 1, '\0')), false},
        ForeignCase{"Huge", PlantedBytes("hopolo-journal 2 " + std::string(4 << 20, 'x')), true},
        ForeignCase{"SomeoneElsesFile", PlantedBytes("Liebe Grüße\n"), true},
        ForeignCase{"APipe",
                    [](const fs::path& list, const fs::path&) { ASSERT_EQ(::mkfifo((list / test::OwnJournal()).c_str(), 0644), 0); },
                    true},
        ForeignCase{"ALinkToAFileOutside",
                    [](const fs::path& list, const fs::path& outside) {
                        fs::create_symlink(outside / "victim.txt", list / test::OwnJournal());
                    },
                    true},
        ForeignCase{"ALinkToADevice",
                    [](const fs::path& list, const fs::path&) { fs::create_symlink("/dev/urandom", list / test::OwnJournal()); },
                    true},
        ForeignCase{"ADevice",
                    [](const fs::path& list, const fs::path&) {
                        if (::mknod((list / test::OwnJournal()).c_str(), S_IFCHR | 0644, makedev(1, 9)) != 0)
                            GTEST_SKIP() << "no devices may be made here";
                    },
                    true},
        ForeignCase{"AFolder",
                    [](const fs::path& list, const fs::path&) { fs::create_directory(list / test::OwnJournal()); }, true}),
    [](const testing::TestParamInfo<ForeignCase>& info) { return info.param.label; });

struct CountSetAside : files::JournalObserver {
    void JournalSetAside(const fs::path& aside) noexcept override { names.push_back(aside.filename().string()); }
    std::vector<std::string> names;
};

TEST_P(ForeignJournals, ChangeNothingButThemselves)
{
    TempFolder dir;
    dir.Put(With(Outside, ListBefore));
    GetParam().plant(dir / "list", dir / "outside");
    if (testing::Test::IsSkipped())
        return;
    CountSetAside told;
    files::JournalObserver* former = files::SetJournalObserver(&told);
    const auto begin = std::chrono::steady_clock::now();

    ListStore store(dir / "list");
    store.RecoverListFiles();
    // The list as it was (what was set aside may be a pipe: not read).
    EXPECT_EQ(dir.Read("list/dat1.kiv"), ListBefore.at("list/dat1.kiv"));
    EXPECT_EQ(dir.Read("list/dat2.kiv"), ListBefore.at("list/dat2.kiv"));
    EXPECT_EQ(store.FindLink({"b", "2"}), "2");
    store.AppendEntry("n", "l");
    const auto spent = std::chrono::steady_clock::now() - begin;
    files::SetJournalObserver(former);

    // Set aside under a name of its own, the user told once.
    ASSERT_EQ(told.names.size(), GetParam().setAside ? 1u : 0u);
    if (GetParam().setAside) {
        EXPECT_TRUE(told.names[0].starts_with(test::OwnJournal() + ".fremd-")) << told.names[0];
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / "list" / told.names[0])));
        fs::remove_all(dir / "list" / told.names[0]);
    }
    // Changed by the one change alone.
    Tree expected = With(Outside, ListBefore);
    expected["list/dat1.kiv"] += "n\r\n";
    expected["list/dat2.kiv"] += "l\r\n";
    EXPECT_EQ(dir.Tree(), expected);
    EXPECT_LT(spent, files::LockWait());
}

// What checks a journal's change before it is finished, each with a left-over change that must
// be undone or set aside, never finished: the bytes a change added are known by their content,
// not their length; a journal is read only where it belongs, never through a link; and a
// journal naming a machine was written on another one where this one has no id.
struct CheckedCase {
    const char* label;
    const char* machineId; // this machine's id during the case; null: the system's
    std::function<Tree()> left;
    Tree after; // once the start is over, what was set aside left out
    bool setAside;
};

void PrintTo(const CheckedCase& c, std::ostream* os) { *os << c.label; }

class CheckedJournals : public testing::TestWithParam<CheckedCase> {};

TEST_P(CheckedJournals, AreNeverFinishedOnTheirLengthOrThroughALink)
{
    const CheckedCase& c = GetParam();
    const std::string former = c.machineId ? files::SetMachineId(c.machineId) : files::MachineId();
    TempFolder dir;
    dir.Put(c.left());
    CountSetAside told;
    files::JournalObserver* formerObserver = files::SetJournalObserver(&told);
    ListStore(dir.path()).RecoverListFiles();
    files::SetJournalObserver(formerObserver);
    files::SetMachineId(former);
    Tree after = dir.Tree();
    EXPECT_EQ(std::erase_if(after, [](const auto& entry) { return entry.first.find(".fremd-") != std::string::npos; }),
              c.setAside ? 1u : 0u);
    EXPECT_EQ(told.names.size(), c.setAside ? 1u : 0u);
    EXPECT_EQ(after, c.after);
}

const Tree Before{{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}};
// An add of "c" and "3" stopped once the names had it.
const Tree NamesAdded{{"dat1.kiv", "a\r\nb\r\nc\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}};

INSTANTIATE_TEST_SUITE_P(
    Start, CheckedJournals,
    testing::Values(
        CheckedCase{"ASideFileOfTheNewLengthButOtherBytes", nullptr,
                    [] {
                        Tree left = test::LeftOverChange("", NamesFile, LinksFile, "a\r\n", "1\r\n");
                        left.at(".dat2.kiv.neu-7-2") = "8\r\n";
                        return left;
                    },
                    {{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}}, false},
        // The disk kept the files' new lengths but not the bytes: zero bytes where they go.
        CheckedCase{"AnAppendWhoseAddedBytesAreZeros", nullptr,
                    [] {
                        return With(Before, {{"dat1.kiv", std::string("a\r\nb\r\n\0\0\0", 9)},
                                             {"dat2.kiv", "1\r\n2\r\n3\r\n"},
                                             {test::OwnJournal(), files::EncodeJournal(AppendJournal())}});
                    },
                    Before, false},
        CheckedCase{"ALinkToAWholeJournal", nullptr,
                    [] {
                        return With(NamesAdded, {{"elsewhere/journal", files::EncodeJournal(AppendJournal())},
                                                 {test::OwnJournal(), "-> elsewhere/journal"}});
                    },
                    With(NamesAdded, {{"elsewhere/journal", files::EncodeJournal(AppendJournal())}}), true},
        CheckedCase{"NamingAMachineWhereThisOneHasNone", "",
                    [] {
                        return With(NamesAdded, {{JournalFile, files::EncodeJournal(Changed(AppendJournal(), [](Journal& j) {
                                                      j.machine = "0123456789abcdef";
                                                  }))}});
                    },
                    NamesAdded, true},
        // Written where there was no id either: undone, as it finds its files.
        CheckedCase{"NamingNoMachineWhereThisOneHasNone", "",
                    [] {
                        return With(NamesAdded, {{JournalFile, files::EncodeJournal(Changed(AppendJournal(), [](Journal& j) {
                                                      j.machine.clear();
                                                  }))}});
                    },
                    Before, false}),
    [](const testing::TestParamInfo<CheckedCase>& info) { return info.param.label; });

struct FormerFormatCase {
    const char* label;
    Tree before;
    Tree after;
};

void PrintTo(const FormerFormatCase& c, std::ostream* os) { *os << c.label; }

class FormerFormat : public testing::TestWithParam<FormerFormatCase> {};

// What the former version wrote: both files grown by an entry ("b", "2") from one each.
const std::string FormerAppend = "hopolo-journal 1 9:anhaengen 1:2 \n"
                                 "8:dat1.kiv 0: 0: 1:1 1:3 1:3 16:0b3ceac9c6c55522 \n"
                                 "8:dat2.kiv 0: 0: 1:1 1:3 1:3 16:99e6e0d29f541989 \n"
                                 "ende b82011b76e0f8963\n";

// Settled still at the start when it names the list's own files; one that names files elsewhere
// by their full paths (as the former version did for a pair behind links) is set aside.
TEST_P(FormerFormat, IsSettledWhenItNamesTheListsOwnFiles)
{
    TempFolder dir;
    dir.Put(GetParam().before);
    ListStore(dir / "list").RecoverListFiles();
    Tree after = dir.Tree();
    for (auto it = after.begin(); it != after.end();)
        it = it->first.find(".kiv.journal.fremd-") != std::string::npos ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    StartUpRecovery, FormerFormat,
    testing::Values(
        FormerFormatCase{"Finished",
                         {{"list/dat1.kiv", "a\r\nb\r\n"}, {"list/dat2.kiv", "1\r\n2\r\n"}, {"list/.kiv.journal", FormerAppend}},
                         {{"list/dat1.kiv", "a\r\nb\r\n"}, {"list/dat2.kiv", "1\r\n2\r\n"}}},
        FormerFormatCase{"CutShort",
                         {{"list/dat1.kiv", "a\r\nb\r\n"}, {"list/dat2.kiv", "1\r\n2"}, {"list/.kiv.journal", FormerAppend}},
                         {{"list/dat1.kiv", "a\r\n"}, {"list/dat2.kiv", "1\r\n"}}},
        FormerFormatCase{"NamingFilesElsewhere",
                         {{"list/dat1.kiv", "-> ../pair/names"}, {"list/dat2.kiv", "-> ../pair/links"},
                          {"pair/names", "a\r\nb\r\n"}, {"pair/links", "1\r\n"},
                          {"list/.kiv.journal", "hopolo-journal 1 9:anhaengen 1:1 \n"
                                                "8:/x/names 0: 0: 1:1 1:3 1:3 16:0b3ceac9c6c55522 \n"
                                                "ende 18322093fd5ee087\n"}},
                         {{"list/dat1.kiv", "-> ../pair/names"}, {"list/dat2.kiv", "-> ../pair/links"},
                          {"pair/names", "a\r\nb\r\n"}, {"pair/links", "1\r\n"}}}),
    [](const testing::TestParamInfo<FormerFormatCase>& info) { return info.param.label; });

// System calls that put a link to the user's file wherever the change is about to make a side
// file: none may be written through.
class LinksAtSideFiles : public files::SysCalls {
public:
    explicit LinksAtSideFiles(fs::path victim) : victim_(std::move(victim)) {}
    int open(const char* path, int flags, mode_t mode) override
    {
        if (flags & O_CREAT)
            Plant(path);
        return SysCalls::open(path, flags, mode);
    }
    int link(const char* from, const char* to) override
    {
        Plant(to);
        return SysCalls::link(from, to);
    }

private:
    void Plant(const fs::path& path)
    {
        const std::string name = path.filename().string();
        std::error_code ec;
        for (const char* kind : {".neu-", ".alt-", ".weg-"})
            if (name.starts_with('.') && name.find(kind) != std::string::npos)
                fs::create_symlink(victim_, path, ec);
    }
    fs::path victim_;
};

using Change = std::function<void(ListStore&)>;

struct LinkedFileCase {
    const char* label;
    std::string link; // the file of ours that is a link to the user's file; empty for the side files
};

void PrintTo(const LinkedFileCase& c, std::ostream* os) { *os << c.label; }

class OursAsLinks : public testing::TestWithParam<LinkedFileCase> {};

TEST_P(OursAsLinks, LeaveTheFileTheyLeadToAlone)
{
    const std::vector<std::pair<const char*, Change>> changes{
        {"append", [](ListStore& s) { s.AppendEntry("n", "l"); }},
        {"rename", [](ListStore& s) { s.RenameEntry("a", "z"); }},
        {"delete", [](ListStore& s) { s.DeleteEntry({"b", "2"}); }},
        {"replace", [](ListStore& s) { s.ReplaceList("x\r\n", "9\r\n"); }},
        {"reset", [](ListStore& s) { s.ResetList(); }},
    };
    for (const auto& [what, change] : changes) {
        TempFolder dir;
        dir.Put({{"victim.txt", "thesis"}, {"list/dat1.kiv", "a\r\nb\r\n"}, {"list/dat2.kiv", "1\r\n2\r\n"}});
        const std::string link = GetParam().link;
        if (!link.empty())
            fs::create_symlink(dir / "victim.txt", dir / "list" / link);
        LinksAtSideFiles sys(dir / "victim.txt");
        files::SysCalls& calls = link.empty() ? static_cast<files::SysCalls&>(sys) : files::RealSysCalls();
        try {
            ListStore store(dir / "list", calls);
            store.RecoverListFiles();
            change(store);
        } catch (const Error&) {
            // Refused (a link where the side file goes): as good, so long as nothing is written through.
        }
        EXPECT_EQ(dir.Read("victim.txt"), "thesis") << what;
        // The pair whole: both files or neither, an entry in each for each.
        ASSERT_EQ(dir.Exists("list/dat1.kiv"), dir.Exists("list/dat2.kiv")) << what;
        if (dir.Exists("list/dat1.kiv")) {
            EXPECT_EQ(std::ranges::count(dir.Read("list/dat1.kiv"), '\n'), std::ranges::count(dir.Read("list/dat2.kiv"), '\n'))
                << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, OursAsLinks,
                         testing::Values(LinkedFileCase{"ScratchCopy", "kiv.tmp"}, LinkedFileCase{"Journal", test::OwnJournal()},
                                         LinkedFileCase{"SideFiles", ""}),
                         [](const testing::TestParamInfo<LinkedFileCase>& info) { return info.param.label; });

// The export's journal in the home folder keeps to the same rules: one naming a file beside the
// home folder is set aside, the export's files and that file as they were.
TEST(StartUpRecovery, SetsAsideAForeignExportJournal)
{
    TempFolder dir;
    Journal journal = AppendJournal("../victim.txt", "kiv2.wtr");
    dir.Put({{"victim.txt", "thesis"}, {"home/kiv1.wtr", "a\r\nb\r\nc\r\n"}, {"home/kiv2.wtr", "1\r\n2\r\n"},
             {"home/.kiv-export.journal", files::EncodeJournal(journal)}});
    RecoverExport(ExportFolder(dir / "home"));
    Tree after = dir.Tree();
    ASSERT_EQ(std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("home/.kiv-export.journal.fremd-"); }),
              1u);
    EXPECT_EQ(after, (Tree{{"victim.txt", "thesis"}, {"home/kiv1.wtr", "a\r\nb\r\nc\r\n"}, {"home/kiv2.wtr", "1\r\n2\r\n"}}));
}

// A cleared journal far larger than one needs is cut back by the next change, rather than written
// and synced whole each time.
TEST(StartUpRecovery, CutsBackAnOversizedClearedJournal)
{
    TempFolder dir;
    dir.Put(ListBefore);
    std::ofstream(dir / "list" / test::OwnJournal()).close();
    fs::resize_file(dir / "list" / test::OwnJournal(), 64 << 20);
    ListStore store(dir / "list");
    store.RecoverListFiles();
    store.AppendEntry("n", "l");
    EXPECT_EQ(fs::file_size(dir / "list" / test::OwnJournal()), files::JournalBlockSize);
    EXPECT_EQ(dir.Read("list/dat1.kiv"), "a\r\nb\r\nn\r\n");
}

} // namespace
} // namespace hopolo
