// Each machine that shares a list through a sync tool keeps a journal of its own beside it, named
// by a key drawn from its machine id: another machine's journal is never applied, renamed or
// deleted here, and the list waits while it stands; this machine's own is settled as ever,
// also where the version before left it under the name every machine shared.

#include "store/list_store.h"
#include "store/pair_rule.h"

#include "files/error.h"
#include "files/journal.h"
#include "files/sha256.h"
#include "failing_sys_calls.h"
#include "left_over_change.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using Tree = std::map<std::string, std::string>;

// While it lives, this process takes id for the machine's.
class AsMachine {
public:
    explicit AsMachine(std::string id) : former_(files::SetMachineId(std::move(id))) {}
    ~AsMachine() { files::SetMachineId(former_); }
    AsMachine(const AsMachine&) = delete;
    AsMachine& operator=(const AsMachine&) = delete;

private:
    std::string former_;
};

const std::string ThisMachine = "0123456789abcdef0123456789abcdef";
const std::string OtherMachine = "fedcba9876543210fedcba9876543210";

std::string Hex(const files::Sha256Digest& digest)
{
    std::string text;
    for (std::uint8_t byte : digest) {
        text += "0123456789abcdef"[byte >> 4];
        text += "0123456789abcdef"[byte & 15];
    }
    return text;
}

TEST(MachineKey, IsAnHmacOfTheIdThatDoesNotShowIt)
{
    // FIPS 180-4 and RFC 4231 (test case 2).
    EXPECT_EQ(Hex(files::Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex(files::HmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    const AsMachine here(ThisMachine);
    const std::string key = files::MachineKey();
    EXPECT_TRUE(files::IsMachineKey(key)) << key;
    EXPECT_EQ(ThisMachine.find(key), std::string::npos);
    {
        const AsMachine other(OtherMachine);
        EXPECT_NE(files::MachineKey(), key);
    }
    EXPECT_EQ(files::MachineKey(), key);
    const AsMachine none("");
    EXPECT_EQ(files::MachineKey(), "");
}

// A change this machine's copy was stopped in leaves its journal under this machine's name,
// naming this machine by its key, never by its id.
TEST(MachineJournal, ALeftOverJournalNamesThisMachine)
{
    const AsMachine here(ThisMachine);
    TempFolder dir;
    dir.Put({{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}});
    // Stopped once the journal is whole and a file has begun to change.
    for (int n = 1;; ++n) {
        test::FailingSysCalls sys;
        sys.CrashAt(n);
        try {
            ListStore(dir.path(), sys).DeleteEntry({"a", "1"});
        } catch (const Error&) {
        }
        ASSERT_FALSE(sys.failed().empty()) << "the delete ran to its end without a whole journal being left";
        if (!dir.Exists(test::OwnJournal()))
            continue;
        const std::string bytes = dir.Read(test::OwnJournal());
        const std::optional<files::Journal> journal = files::DecodeJournal(bytes);
        if (!journal)
            continue;
        EXPECT_EQ(test::OwnJournal(), ".kiv.journal." + files::MachineKey());
        EXPECT_EQ(journal->machine, files::MachineKey());
        EXPECT_EQ(bytes.find(ThisMachine), std::string::npos) << "the machine id itself was written";
        break;
    }
}

// What another machine's copy left when it was stopped between its two swaps, as a sync tool
// brings it: the names swapped in ("x"), the links' new version ("9") waiting beside them.
Tree OthersLeftOverChange()
{
    const AsMachine other(OtherMachine);
    return test::LeftOverChange("", NamesFile, LinksFile, "a\r\n", "1\r\n");
}

// The same journal as the version before wrote it there: under the name every machine shared,
// naming the machine by its id.
Tree AsTheVersionBeforeWroteIt(Tree tree, const std::string& id)
{
    const AsMachine other(OtherMachine);
    const std::string journal = test::OwnJournal();
    std::optional<files::Journal> decoded = files::DecodeJournal(tree.at(journal));
    decoded->machine = id;
    tree.erase(journal);
    tree[JournalFile] = files::EncodeJournal(*decoded);
    return tree;
}

struct ForeignCase {
    const char* label;
    Tree left;            // the list folder as the sync tool brought it
    std::string settler; // the id of the machine whose change it is
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.label; }

class OtherMachinesJournal : public testing::TestWithParam<ForeignCase> {};

TEST_P(OtherMachinesJournal, IsLeftAloneAndTheListWaitsForIt)
{
    const AsMachine here(ThisMachine);
    TempFolder dir;
    dir.Put(GetParam().left);
    const Tree before = dir.Tree();
    ListStore store(dir.path());
    store.RecoverListFiles();
    EXPECT_EQ(dir.Tree(), before) << "the start touched another machine's change";

    const std::vector<std::pair<const char*, std::function<void()>>> actions{
        {"lookup", [&] { store.FindLink({"x", "9"}); }},
        {"add", [&] { store.AppendEntry("n", "l"); }},
        {"rename", [&] { store.RenameEntry("x", "y"); }},
        {"delete", [&] { store.DeleteEntry({"x", "9"}); }},
    };
    for (const auto& [what, action] : actions) {
        EXPECT_THROW(action(), InTransit) << what;
        EXPECT_EQ(dir.Tree(), before) << what;
    }

    // That machine settles its change; the sync tool brings the result.
    {
        const AsMachine other(GetParam().settler);
        ListStore(dir.path()).RecoverListFiles();
    }
    EXPECT_EQ(store.FindLink({"x", "9"}), "9");
    store.AppendEntry("n", "l");
    EXPECT_EQ(dir.Read("dat1.kiv"), "x\r\nn\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "9\r\nl\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    SyncedIn, OtherMachinesJournal,
    testing::Values(ForeignCase{"UnderItsOwnName", OthersLeftOverChange(), OtherMachine},
                    ForeignCase{"UnderTheSharedNameOfTheVersionBefore",
                                AsTheVersionBeforeWroteIt(OthersLeftOverChange(), OtherMachine), OtherMachine},
                    ForeignCase{"OfAMachineWithoutAnId", AsTheVersionBeforeWroteIt(OthersLeftOverChange(), ""), ""}),
    [](const testing::TestParamInfo<ForeignCase>& info) { return info.param.label; });

// This machine's change, cut short under the version before, is settled at the start; the
// shared name goes, as it serves no more here.
TEST(MachineJournal, OneOfThisMachineUnderTheSharedNameIsSettled)
{
    const AsMachine here(ThisMachine);
    TempFolder dir;
    Tree left = test::LeftOverChange("", NamesFile, LinksFile, "a\r\n", "1\r\n");
    std::optional<files::Journal> journal = files::DecodeJournal(left.at(test::OwnJournal()));
    journal->machine = ThisMachine;
    left.erase(test::OwnJournal());
    left[JournalFile] = files::EncodeJournal(*journal);
    dir.Put(left);
    ListStore(dir.path()).RecoverListFiles();
    EXPECT_EQ(dir.Tree(), (Tree{{"dat1.kiv", "x\r\n"}, {"dat2.kiv", "9\r\n"}}));
}

// The copies a sync tool makes of a journal that two machines changed at once are never where
// a change looks for its journal: each goes, one of this machine's settled first. Anything else
// stays.
TEST(MachineJournal, ConflictCopiesAreTidied)
{
    const AsMachine here(ThisMachine);
    const std::string key = files::MachineKey();
    const std::string cleared(files::JournalBlockSize, '\0');
    std::string othersJournal;
    {
        const AsMachine other(OtherMachine);
        othersJournal = OthersLeftOverChange().at(test::OwnJournal());
    }
    Tree left = test::LeftOverChange("", NamesFile, LinksFile, "a\r\n", "1\r\n");
    const std::string ours = left.at(test::OwnJournal());
    left.erase(test::OwnJournal());
    left[".kiv.journal.sync-conflict-20250102-101112-ABCDEFG." + key] = ours;
    left[".kiv.sync-conflict-20250102-101112-ABCDEFG.journal"] = othersJournal;
    left[".kiv.journal (conflicted copy 2025-01-02 101112)." + key] = "hopolo-jour";
    left[".kiv.journal (Laptop's conflicted copy 2025-01-02)"] = cleared;
    left[".kiv.journal_conflict-20250102-101112"] = cleared;
    // Not a journal's copy: a file of the user's, a journal set aside, a list file's copy.
    const Tree kept{{".kiv.sync-conflict-20250102-101112-ABCDEFG.notes", "mine"},
                    {".kiv.journal." + key + ".fremd-1735812672", "set aside"},
                    {"dat1.sync-conflict-20250102-101112-ABCDEFG.kiv", "x\r\n"}};
    left.insert(kept.begin(), kept.end());
    TempFolder dir;
    dir.Put(left);
    ListStore(dir.path()).RecoverListFiles();
    EXPECT_EQ(dir.Tree(), test::With(kept, {{"dat1.kiv", "x\r\n"}, {"dat2.kiv", "9\r\n"}}));
}

} // namespace
} // namespace hopolo
