// A pair of list files whose line counts differ: while a sync tool may still be bringing it, it
// is neither looked up in nor changed; once it has stood so, the lines both files hold are
// looked up as ever, and an add waits until the user agrees to line it up. In the list's own
// form and in a Linux form, with either file the shorter one.

#include "store/list_exchange.h"
#include "store/list_store.h"
#include "store/pair_rule.h"

#include "files/error.h"
#include "temp_folder.h"
#include "transit_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>

namespace hopolo {
namespace {

using test::TempFolder;
using State = std::map<std::string, std::string>;
using namespace std::chrono_literals;

// Three entries whose third is half delivered: one file holds it, the other not yet.
struct UnevenCase {
    const char* label;
    State files;
    bool namesShorter;
    // Each file after LineUp and an add of "neu"/"http://neu/".
    State linedUpAndAdded;
};

void PrintTo(const UnevenCase& c, std::ostream* os) { *os << c.label; }

const UnevenCase Uneven[] = {
    {"NamesShorterInListForm", {{"dat1.kiv", "Eins\r\nZw\xF6lf\r\n"}, {"dat2.kiv", "http://1/\r\nhttp://12/\r\nhttp://3/\r\n"}}, true,
     {{"dat1.kiv", "Eins\r\nZw\xF6lf\r\n\r\nneu\r\n"}, {"dat2.kiv", "http://1/\r\nhttp://12/\r\nhttp://3/\r\nhttp://neu/\r\n"}}},
    {"LinksShorterInListForm", {{"dat1.kiv", "Eins\r\nZw\xF6lf\r\nDrei\r\n"}, {"dat2.kiv", "http://1/\r\nhttp://12/\r\n"}}, false,
     {{"dat1.kiv", "Eins\r\nZw\xF6lf\r\nDrei\r\nneu\r\n"}, {"dat2.kiv", "http://1/\r\nhttp://12/\r\n\r\nhttp://neu/\r\n"}}},
    // Made on Linux: LF line ends, UTF-8 text; written in the list's form once changed.
    {"NamesShorterInLinuxForm", {{"dat1.kiv", "Eins\nZw\xC3\xB6lf\n"}, {"dat2.kiv", "http://1/\nhttp://12/\nhttp://3/\n"}}, true,
     {{"dat1.kiv", "Eins\r\nZw\xF6lf\r\n\r\nneu\r\n"}, {"dat2.kiv", "http://1/\r\nhttp://12/\r\nhttp://3/\r\nhttp://neu/\r\n"}}},
    {"LinksShorterInLinuxForm", {{"dat1.kiv", "Eins\nZw\xC3\xB6lf\nDrei\n"}, {"dat2.kiv", "http://1/\nhttp://12/\n"}}, false,
     {{"dat1.kiv", "Eins\r\nZw\xF6lf\r\nDrei\r\nneu\r\n"}, {"dat2.kiv", "http://1/\r\nhttp://12/\r\n\r\nhttp://neu/\r\n"}}},
};

// The second entry as the list of names addresses it, in the names file's form.
EntryRef Second(const UnevenCase& c)
{
    const bool utf8 = c.files.at("dat1.kiv").find('\xC3') != std::string::npos;
    const TextForm form = utf8 ? TextForm::Utf8 : TextForm::Cp1252;
    return EntryRef{utf8 ? "Zw\xC3\xB6lf" : "Zw\xF6lf", "http://12/", 0, form, form};
}

class UnevenPairs : public testing::TestWithParam<UnevenCase> {};

// Everything that would pair a name with a link, or write beside the pair, is refused and tells
// so; the files stay as they are.
TEST_P(UnevenPairs, InTransitAreNeitherLookedUpInNorChanged)
{
    const UnevenCase& c = GetParam();
    const std::map<std::string, std::function<void(ListStore&)>> actions{
        {"lookup", [&](ListStore& s) { s.FindLink(Second(c)); }},
        {"add", [](ListStore& s) { s.AppendEntry("neu", "http://neu/"); }},
        {"rename", [&](ListStore& s) { s.RenameEntry(Second(c).name, "X", Second(c).form); }},
        {"delete", [&](ListStore& s) { s.DeleteEntry(Second(c)); }},
        {"lining up", [](ListStore& s) { s.LineUp(s.PairNow()); }},
        {"text export", [](ListStore& s) { ExportText(s, files::Folder(s.folder().dir() / "export")); }},
        {"pair export", [](ListStore& s) { ExportListFormat(s, files::Folder(s.folder().dir() / "export")); }},
    };
    for (const auto& [what, action] : actions) {
        TempFolder dir;
        dir.Put(test::With(c.files, {{"export/.keep", ""}}));
        const State before = dir.Tree();
        ListStore store(dir.path());
        const ListStore::Pair pair = store.PairNow();
        EXPECT_TRUE(pair.inTransit) << what;
        EXPECT_EQ(pair.names, c.namesShorter ? 2u : 3u);
        EXPECT_EQ(pair.links, c.namesShorter ? 3u : 2u);
        try {
            action(store);
            ADD_FAILURE() << what << " went ahead";
        } catch (const InTransit& refused) {
            EXPECT_NE(std::string(refused.what()).find(dir.path().string()), std::string::npos) << refused.what();
        }
        EXPECT_EQ(store.CurrentLink(), "") << what;
        EXPECT_EQ(dir.Tree(), before) << what;
    }
}

// Once it has stood so: each name of the lines both files hold opens its own link, the third
// nothing; an add waits for the lining up, which leaves every entry as it was.
TEST_P(UnevenPairs, OnceSettledAreLookedUpInAndLinedUpOnlyWhenAsked)
{
    const UnevenCase& c = GetParam();
    const test::SettledPairs settled;
    TempFolder dir;
    dir.Put(c.files);
    ListStore store(dir.path());
    EXPECT_FALSE(store.PairNow().inTransit);
    EXPECT_EQ(store.FindLink(Second(c)), "http://12/");
    const bool utf8 = Second(c).form == TextForm::Utf8;
    if (!c.namesShorter) {
        EXPECT_EQ(store.FindLink({"Drei", "", 0, Second(c).form, Second(c).linkForm}), "");
        EXPECT_TRUE(store.EntryFound());
        EXPECT_FALSE(store.LinkFound());
    }

    try {
        store.AppendEntry("neu", "http://neu/");
        ADD_FAILURE() << "added to an uneven pair";
    } catch (const UnevenPair& refused) {
        const std::string text = refused.what();
        EXPECT_NE(text.find(c.namesShorter ? "dat1.kiv hat 2 Zeilen" : "dat1.kiv hat 3 Zeilen"), std::string::npos) << text;
        EXPECT_NE(text.find(c.namesShorter ? "dat2.kiv 3 Zeilen" : "dat2.kiv 2 Zeilen"), std::string::npos) << text;
    }
    EXPECT_EQ(dir.Snapshot(), c.files);

    // Agreed to for the pair as it was: changed meanwhile, nothing is done and the user is to be asked anew.
    const ListStore::Pair agreed = store.PairNow();
    const char* longer = c.namesShorter ? "dat2.kiv" : "dat1.kiv";
    dir.Put({{longer, dir.Read(longer) + (utf8 ? "Vier\n" : "Vier\r\n")}});
    EXPECT_THROW(store.LineUp(agreed), PairChanged);
    dir.Put(c.files);

    store.LineUp(store.PairNow());
    EXPECT_TRUE(store.PairNow().Even());
    EXPECT_EQ(store.FindLink(Second(c)), "http://12/");
    store.AppendEntry("neu", "http://neu/");
    EXPECT_EQ(dir.Snapshot(), c.linedUpAndAdded);
    EXPECT_EQ(store.FindLink({"neu", "http://neu/"}), "http://neu/");
}

INSTANTIATE_TEST_SUITE_P(BothOrdersBothForms, UnevenPairs, testing::ValuesIn(Uneven),
                         [](const testing::TestParamInfo<UnevenCase>& info) { return info.param.label; });

// In transit for as long as the last file to arrive is new; then settled, by itself.
TEST(UnevenPairTransit, EndsOnceTheLastFileHasStood)
{
    const test::TransitTimeFor briefly(300ms);
    TempFolder dir;
    dir.Put(Uneven[0].files);
    ListStore store(dir.path());
    EXPECT_THROW(store.FindLink(Second(Uneven[0])), InTransit);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(store.FindLink(Second(Uneven[0])), "http://12/");
    // The missing line arrives, late: even, and looked up at once.
    dir.Put({{"dat1.kiv", "Eins\r\nZw\xF6lf\r\nDrei\r\n"}});
    EXPECT_EQ(store.FindLink({"Drei", "http://3/"}), "http://3/");
    // A file of an even pair just arrived is no reason to wait.
    dir.Put({{"dat2.kiv", "http://1/\r\nhttp://12/\r\nhttp://drei/\r\n"}});
    EXPECT_EQ(store.FindLink({"Drei", "http://drei/"}), "http://drei/");
}

// The counts follow what other programs do between two adds: appended to, written over in
// place or replaced, each file is counted again as it now is.
TEST(UnevenPairCounts, FollowEveryChangeOfEitherFile)
{
    const test::SettledPairs settled;
    TempFolder dir;
    dir.Put({{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", "1\r\n2\r\n"}});
    ListStore store(dir.path());
    store.AppendEntry("c", "3");
    struct Change {
        const char* what;
        std::function<void()> make;
        size_t names, links; // the lines after it
    };
    const std::vector<Change> changes{
        {"a name appended", [&] { dir.Put({{"dat1.kiv", dir.Read("dat1.kiv") + "x\r\n"}}); }, 4, 3},
        {"a link appended, unended", [&] { dir.Put({{"dat2.kiv", dir.Read("dat2.kiv") + "y\n"}}); }, 4, 4},
        {"the names written over in place, LF only", [&] { dir.Write("dat1.kiv", "a\nb\nc\nx\n"); }, 4, 5},
        {"the links replaced by another file",
         [&] {
             dir.Write("new", "1\r\n2\r\n3\r\ny\r\n");
             std::filesystem::rename(dir / "new", dir / "dat2.kiv");
         },
         4, 4},
    };
    for (const Change& change : changes) {
        change.make();
        const ListStore::Pair pair = store.PairNow();
        EXPECT_EQ(pair.names, change.names) << change.what;
        EXPECT_EQ(pair.links, change.links) << change.what;
        if (change.names == change.links) {
            EXPECT_NO_THROW(store.AppendEntry("n", "l")) << change.what;
            EXPECT_TRUE(store.PairNow().Even()) << change.what;
        } else {
            EXPECT_THROW(store.AppendEntry("n", "l"), UnevenPair) << change.what;
        }
    }
}

} // namespace
} // namespace hopolo
