// Lists made elsewhere: the list files and import sources as Windows, a Linux editor or a script
// writes them, each read as the same entries before and after the program changes them.

#include "store/list_exchange.h"
#include "store/list_form.h"
#include "store/list_store.h"

#include "files/error.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>
#include <string>
#include <vector>

namespace hopolo {
namespace {

using test::TempFolder;
using Strings = std::vector<std::string>;

const std::string Snowman = "\xE2\x98\x83"; // U+2603, which Windows-1252 lacks

struct FormCase {
    const char* label;
    std::string names;
    std::string links;
    Strings shown;        // the names as read, in the list's bytes
    Strings found;        // the link each of them finds
    std::string refused;  // the characters named when the files cannot be taken on; empty: none
    std::string namesAfter; // the files once an entry "Neu" is added
    std::string linksAfter;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.label; }

class ListForm : public testing::TestWithParam<FormCase> {};

// The start (or the window, seeing the names file changed) takes the files on; then the list
// reads as the case says, and an added entry is one more line of each file.
TEST_P(ListForm, ReadsTheSameEntriesBeforeAndAfterAChange)
{
    const FormCase& c = GetParam();
    TempFolder dir;
    dir.Put({{"dat1.kiv", c.names}, {"dat2.kiv", c.links}});
    ListStore store(dir.path());

    if (c.refused.empty()) {
        store.AdoptListFiles();
    } else {
        try {
            store.AdoptListFiles();
            ADD_FAILURE() << "taken on";
        } catch (const Unstorable& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Die Datei ( dat1.kiv ) enthält Zeichen, die Hopolo nicht speichern kann: " + c.refused);
        }
        EXPECT_EQ(dir.Read("dat1.kiv"), c.names);
        EXPECT_EQ(dir.Read("dat2.kiv"), c.links);
    }

    EXPECT_EQ(store.ReadNames().ToStrings(), c.shown);
    for (size_t i = 0; i < c.shown.size(); ++i) {
        const auto first = c.shown.begin();
        const EntryRef entry{c.shown[i], size_t(std::count(first, first + std::ptrdiff_t(i), c.shown[i])),
                             size_t(std::count(first, c.shown.end(), c.shown[i]))};
        EXPECT_EQ(store.FindLink(entry), c.found[i]) << c.shown[i];
        EXPECT_TRUE(store.NameFound());
    }

    store.AppendEntry("Neu", "www.neu");
    EXPECT_EQ(dir.Read("dat1.kiv"), c.namesAfter);
    EXPECT_EQ(dir.Read("dat2.kiv"), c.linksAfter);
    Strings shown = c.shown;
    shown.push_back("Neu");
    EXPECT_EQ(store.ReadNames().ToStrings(), shown);
    EXPECT_EQ(store.FindLink({"Neu"}), "www.neu");
}

INSTANTIATE_TEST_SUITE_P(
    ListFiles, ListForm,
    testing::Values(
        FormCase{"CrLfAsWindowsWritesIt", "Alpha\r\nB\xE4r\xB4s\r\n", "www.a\r\nwww.b\r\n", {"Alpha", "B\xE4r\xB4s"},
                 {"www.a", "www.b"}, "", "Alpha\r\nB\xE4r\xB4s\r\nNeu\r\n", "www.a\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"LfOnly", "Alpha\nB\xE4r\n", "www.a\nwww.b", {"Alpha", "B\xE4r"}, {"www.a", "www.b"}, "",
                 "Alpha\r\nB\xE4r\r\nNeu\r\n", "www.a\r\nwww.b\r\nwww.neu\r\n"},
        // One file made on Linux beside one from Windows: each is read by its own line ends.
        FormCase{"LfOnlyLinksBesideCrLfNames", "a\r\nb\r\n", "www.a\nwww.b\n", {"a", "b"}, {"www.a", "www.b"}, "",
                 "a\r\nb\r\nNeu\r\n", "www.a\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"LoneLfInsideACrLfLine", "zwei\nZeilen\r\nB\r\n", "www.z\r\nwww.b\r\n", {"zwei\nZeilen", "B"},
                 {"www.z", "www.b"}, "", "zwei\nZeilen\r\nB\r\nNeu\r\n", "www.z\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"Utf8WithUmlautsAndEuro", "S\xC3\xBC" "ddeutsche\r\nGer\xC3\xA4te unter 100 \xE2\x82\xAC\r\n",
                 "www.s\r\nwww.g\xC3\xA4rten\r\n", {"S\xFC" "ddeutsche", "Ger\xE4te unter 100 \x80"},
                 {"www.s", "www.g\xE4rten"}, "", "S\xFC" "ddeutsche\r\nGer\xE4te unter 100 \x80\r\nNeu\r\n",
                 "www.s\r\nwww.g\xE4rten\r\nwww.neu\r\n"},
        // As Windows editors save UTF-8: a byte-order mark first.
        FormCase{"Utf8WithByteOrderMarkAndLfOnly", "\xEF\xBB\xBFM\xC3\xBC" "de\n", "www.m\n", {"M\xFC" "de"},
                 {"www.m"}, "", "M\xFC" "de\r\nNeu\r\n", "www.m\r\nwww.neu\r\n"},
        FormCase{"Utf8WithACharacterWindows1252Lacks", "Schnee " + Snowman + " \xC3\xA4" + Snowman + "\r\n",
                 "www.s\r\n", {"Schnee " + Snowman + " \xC3\xA4" + Snowman}, {"www.s"}, Snowman,
                 "Schnee " + Snowman + " \xC3\xA4" + Snowman + "\r\nNeu\r\n", "www.s\r\nwww.neu\r\n"},
        // Windows-1252 letters stand between ASCII bytes, never in UTF-8's sequences.
        FormCase{"Windows1252ThatIsNoUtf8", "B\xE4r\r\n\xC4gypten \x80\r\n\xFC\r\n", "1\r\n2\r\n3\r\n",
                 {"B\xE4r", "\xC4gypten \x80", "\xFC"}, {"1", "2", "3"}, "",
                 "B\xE4r\r\n\xC4gypten \x80\r\n\xFC\r\nNeu\r\n", "1\r\n2\r\n3\r\nwww.neu\r\n"}),
    [](const testing::TestParamInfo<FormCase>& info) { return info.param.label; });

// A pair made on Linux copied in while the program runs, before anything takes it on: read line
// by line at once, and each change keeps it so.
TEST(ListFormCopiedIn, LfOnlyListsChangeLineByLine)
{
    TempFolder dir;
    dir.Put({{"dat1.kiv", "a\nb\nc\n"}, {"dat2.kiv", "1\n2\n3"}});
    ListStore store(dir.path());
    EXPECT_EQ(store.ReadNames().ToStrings(), (Strings{"a", "b", "c"}));
    EXPECT_EQ(store.FindLink({"c"}), "3");

    store.DeleteEntry({"b"});
    EXPECT_EQ(dir.Read("dat1.kiv"), "a\r\nc\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "1\r\n3\r\n");

    dir.Put({{"dat1.kiv", "a\nb\n"}, {"dat2.kiv", "1\n2\n"}});
    store.AppendEntry("d", "4");
    EXPECT_EQ(dir.Read("dat1.kiv"), "a\r\nb\r\nd\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "1\r\n2\r\n4\r\n");

    dir.Put({{"dat1.kiv", "a\nb\n"}, {"dat2.kiv", "1\n2\n"}});
    store.RenameEntry("b", "B");
    EXPECT_EQ(store.ReadNames().ToStrings(), (Strings{"a", "B"}));
    EXPECT_EQ(store.FindLink({"B"}), "2");
}

TEST(ListFormText, Utf8IsTextOfSeveralByteCharactersOnly)
{
    EXPECT_TRUE(IsUtf8Text("\xC3\xA4"));
    EXPECT_TRUE(IsUtf8Text("a \xF0\x9F\x98\x80 b"));
    EXPECT_FALSE(IsUtf8Text("plain ASCII"));
    EXPECT_FALSE(IsUtf8Text(""));
    EXPECT_FALSE(IsUtf8Text("\xC3\xA4\xE4"));      // a Windows-1252 letter after a UTF-8 one
    EXPECT_FALSE(IsUtf8Text("\xC0\x80"));          // overlong
    EXPECT_FALSE(IsUtf8Text("\xED\xA0\x80"));      // a surrogate
    EXPECT_FALSE(IsUtf8Text("\xF4\x90\x80\x80"));  // beyond U+10FFFF
    EXPECT_FALSE(IsUtf8Text("ab\xE2\x82"));        // cut short at the end
    // Every Windows-1252 character comes back as its byte, the unassigned five included.
    EXPECT_EQ(InListForm("\xE2\x80\x9E\xC5\xA0\xC5\xB8\xC2\x81\xC2\x9D\xC3\xBF", "f"),
              "\x84\x8A\x9F\x81\x9D\xFF");
    EXPECT_EQ(InListForm("a\r\nb", "f"), std::nullopt);
    EXPECT_EQ(InListForm("ab", "f"), std::nullopt);
}

// The import takes its sources in the list's form, all or nothing.
TEST(ListFormImport, SourcesComeInAsTheListsOwnFiles)
{
    TempFolder dir;
    dir.Put({{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}, {"kiv1.wtr", "K\xC3\xA4se\nBrot\n"},
             {"kiv2.wtr", "www.k\nwww.b\n"}, {"hp.kiv", "www." + Snowman + "\n"}});
    ListStore store(dir.path());
    ImportList(store, dir.path(), NamesExportFile, LinksExportFile);
    EXPECT_EQ(dir.Read("dat1.kiv"), "K\xE4se\r\nBrot\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "www.k\r\nwww.b\r\n");

    EXPECT_THROW(ImportList(store, dir.path(), Version100File, Version100File), Unstorable);
    EXPECT_EQ(dir.Read("dat1.kiv"), "K\xE4se\r\nBrot\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "www.k\r\nwww.b\r\n");
}

} // namespace
} // namespace hopolo
