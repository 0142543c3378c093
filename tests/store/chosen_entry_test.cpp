// Two copies on one list with repeated names: what the other copy (or a sync tool) does between
// the user's choice and the action never turns the lookup or the delete onto another entry. The
// chosen entry alone is opened or deleted, or nothing.

#include "store/list_store.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace hopolo {
namespace {

using test::TempFolder;
using State = std::map<std::string, std::string>;

// Forum with the link f1, Wetter, Forum with f2: the user chooses the second Forum.
const State Shown{{"dat1.kiv", "Forum\r\nWetter\r\nForum\r\n"}, {"dat2.kiv", "f1\r\nwetter\r\nf2\r\n"}};
constexpr size_t ChosenRow = 2;

struct MeanwhileCase {
    const char* label;
    // What the other copy does, given the list as the user's copy read it.
    std::function<void(ListStore& other, const ListLines& shown, const TempFolder& dir)> meanwhile;
    std::string opened;   // the link the lookup gives; empty: none, the entry is gone
    State afterDelete;    // the list once the user's delete is done
};

void PrintTo(const MeanwhileCase& c, std::ostream* os) { *os << c.label; }

class ChosenEntry : public testing::TestWithParam<MeanwhileCase> {};

TEST_P(ChosenEntry, IsTheOneOpenedAndDeletedOrNone)
{
    const MeanwhileCase& c = GetParam();
    for (const bool deleting : {false, true}) {
        TempFolder dir;
        dir.Put(Shown);
        ListStore mine(dir.path());
        ListStore other(dir.path());
        const ListLines shown = mine.ReadList();
        const EntryRef chosen = EntryAt(shown, ChosenRow);
        c.meanwhile(other, shown, dir);
        const State before = dir.Snapshot();

        if (!deleting) {
            EXPECT_EQ(mine.FindLink(chosen), c.opened);
            EXPECT_EQ(mine.EntryFound(), !c.opened.empty());
            EXPECT_EQ(dir.Snapshot(), before);
            continue;
        }
        mine.DeleteEntry(chosen);
        State after = dir.Snapshot();
        after.erase(TempFile);
        EXPECT_EQ(after, c.afterDelete);
    }
}

INSTANTIATE_TEST_SUITE_P(
    TwoCopies, ChosenEntry,
    testing::Values(
        MeanwhileCase{"OtherDeletesTheOtherEqualNameAndAddsOne",
                      [](ListStore& other, const ListLines& shown, const TempFolder&) {
                          other.DeleteEntry(EntryAt(shown, 0));
                          other.AppendEntry("Forum", "f3");
                      },
                      "f2", {{"dat1.kiv", "Wetter\r\nForum\r\n"}, {"dat2.kiv", "wetter\r\nf3\r\n"}}},
        MeanwhileCase{"OtherAddsOne",
                      [](ListStore& other, const ListLines&, const TempFolder&) { other.AppendEntry("Forum", "f3"); },
                      "f2", {{"dat1.kiv", "Forum\r\nWetter\r\nForum\r\n"}, {"dat2.kiv", "f1\r\nwetter\r\nf3\r\n"}}},
        MeanwhileCase{"OtherDeletesTheChosenOne",
                      [](ListStore& other, const ListLines& shown, const TempFolder&) {
                          other.DeleteEntry(EntryAt(shown, ChosenRow));
                      },
                      "", {{"dat1.kiv", "Forum\r\nWetter\r\n"}, {"dat2.kiv", "f1\r\nwetter\r\n"}}},
        // As a sync tool brings the pair from another machine.
        MeanwhileCase{"SyncToolSwapsTheirOrder",
                      [](ListStore&, const ListLines&, const TempFolder& dir) {
                          dir.Put({{"dat1.kiv", "Forum\r\nWetter\r\nForum\r\n"}, {"dat2.kiv", "f2\r\nwetter\r\nf1\r\n"}});
                      },
                      "f2", {{"dat1.kiv", "Wetter\r\nForum\r\n"}, {"dat2.kiv", "wetter\r\nf1\r\n"}}},
        MeanwhileCase{"SyncToolChangesTheChosenOnesLink",
                      [](ListStore&, const ListLines&, const TempFolder& dir) {
                          dir.Put({{"dat1.kiv", "Forum\r\nWetter\r\nForum\r\n"}, {"dat2.kiv", "f1\r\nwetter\r\nf2neu\r\n"}});
                      },
                      "", {{"dat1.kiv", "Forum\r\nWetter\r\nForum\r\n"}, {"dat2.kiv", "f1\r\nwetter\r\nf2neu\r\n"}}},
        // Another entry equal to it in name and link is the same to the user: one of them goes.
        MeanwhileCase{"OtherDeletesTheChosenOneAndAddsItAgain",
                      [](ListStore& other, const ListLines& shown, const TempFolder&) {
                          other.DeleteEntry(EntryAt(shown, ChosenRow));
                          other.AppendEntry("Wiki", "wiki");
                          other.AppendEntry("Forum", "f2");
                      },
                      "f2", {{"dat1.kiv", "Forum\r\nWetter\r\nWiki\r\n"}, {"dat2.kiv", "f1\r\nwetter\r\nwiki\r\n"}}}),
    [](const testing::TestParamInfo<MeanwhileCase>& info) { return info.param.label; });

} // namespace
} // namespace hopolo
