// The journal's own format, and what the start-up recovery does with what a change cut short
// leaves behind. (The fault sweep cuts every change short at every call; these are the
// leftovers it cannot make: torn journals, foreign files, an unreadable journal.)

#include "store/list_store.h"

#include "files/error.h"
#include "files/journal.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

Journal TwoFileReplace()
{
    // Paths may hold any byte, the field separators and line ends included.
    return {JournalKind::Replace,
            {JournalStep{"dat1.kiv", ".dat1.kiv.neu-7-0", ".dat1.kiv.alt-7-1", true, 0, 12, 0xFEDCBA9876543210},
             JournalStep{"/x y/12:\n dat2", ".dat2.neu-7-2", "", false, 0, 0, 1}}};
}

bool SameJournal(const Journal& a, const Journal& b)
{
    if (a.kind != b.kind || a.steps.size() != b.steps.size())
        return false;
    for (size_t i = 0; i < a.steps.size(); ++i) {
        const JournalStep &x = a.steps[i], &y = b.steps[i];
        if (x.target != y.target || x.side != y.side || x.backup != y.backup || x.existed != y.existed
            || x.formerSize != y.formerSize || x.size != y.size || x.hash != y.hash)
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
    for (size_t at = 0; at < content.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = content;
            changed[at] = char(changed[at] ^ (1 << bit));
            EXPECT_NE(files::ContentHash(changed), original) << "byte " << at << ", bit " << bit;
        }
    }
    EXPECT_NE(files::ContentHash(content + '\0'), original);
    EXPECT_NE(files::ContentHash(content.substr(1)), original);
    EXPECT_NE(files::ContentHash(""), files::ContentHash(std::string(1, '\0')));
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
                     With(List, {{".kiv.journal", Torn}, {".dat1.kiv.neu-7-0", "x\r\n"}}), List},
        LeftoverCase{"EmptyJournal", With(List, {{".kiv.journal", ""}}), List},
        // Cut short while written over a cleared one: the rest of the file still zero bytes.
        LeftoverCase{"TornJournalOverAClearedOne", With(List, {{".kiv.journal", Torn + std::string(4000, '\0')}}), List},
        LeftoverCase{"SideFilesOfAChangeOfOneFile",
                     With(List, {{".kiv.tmp.neu-12-3", "half"}, {".dat1.kiv.alt-12-4", "a\r\n"},
                                 {".DAT2.KIV.weg-1-0", "1\r\n"}, {"..kiv.journal.neu-5-9", "half"}}),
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

// A journal that cannot be read may belong to a change half done: the start fails naming it,
// and nothing is changed, nor seeded in place of the list.
TEST(RecoveryFailure, AnUnreadableJournalStopsTheStartAndChangesNothing)
{
    TempFolder dir;
    dir.Put({{"dat2.kiv", "1\r\n"}, {".dat2.kiv.alt-3-1", "0\r\n"}});
    fs::create_directory(dir / ".kiv.journal");
    const Tree before = dir.Tree();

    try {
        ListStore(dir.path()).RecoverListFiles();
        FAIL() << "an unreadable journal went unnoticed";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Datei kann nicht gelesen werden: .kiv.journal (Ist ein Ordner)");
    }
    EXPECT_EQ(dir.Tree(), before);
    EXPECT_TRUE(fs::is_directory(dir / ".kiv.journal"));
}

// List files that are links to a pair elsewhere: the journal is kept beside the pair, where
// every folder that leads there finds it; the one the former version kept beside the links,
// left by a change cut short, is still finished at the start, and goes.
TEST(StartUpRecovery, FinishesAJournalKeptBesideTheLinks)
{
    TempFolder dir;
    const fs::path pair = dir / "pair";
    const std::string newNames = "x\r\n", newLinks = "9\r\n";
    // Stopped after the first swap: the names are in place, the links wait beside theirs.
    dir.Put({{"list/dat1.kiv", "-> ../pair/names"}, {"list/dat2.kiv", "-> ../pair/links"},
             {"pair/names", newNames}, {"pair/.names.alt-7-1", "a\r\n"},
             {"pair/links", "1\r\n"}, {"pair/.links.neu-7-2", newLinks}, {"pair/.links.alt-7-3", "1\r\n"}});
    const Journal journal{JournalKind::Replace,
                          {JournalStep{(pair / "names").string(), (pair / ".names.neu-7-0").string(),
                                       (pair / ".names.alt-7-1").string(), true, 0, newNames.size(),
                                       files::ContentHash(newNames)},
                           JournalStep{(pair / "links").string(), (pair / ".links.neu-7-2").string(),
                                       (pair / ".links.alt-7-3").string(), true, 0, newLinks.size(),
                                       files::ContentHash(newLinks)}}};
    dir.Put({{"list/.kiv.journal", files::EncodeJournal(journal)}});

    ListStore(dir / "list").RecoverListFiles();

    EXPECT_EQ(dir.Tree(), (Tree{{"list/dat1.kiv", "-> ../pair/names"}, {"list/dat2.kiv", "-> ../pair/links"},
                                {"pair/names", newNames}, {"pair/links", newLinks}}));
}

} // namespace
} // namespace hopolo
