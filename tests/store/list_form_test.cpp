// Lists made elsewhere: the list files and import sources as Windows, a Linux editor or a script
// writes them, each read as the same entries before and after the program changes them.

#include "store/list_exchange.h"
#include "store/list_form.h"
#include "store/list_store.h"

#include "files/error.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace hopolo {
namespace {

using test::TempFolder;
using Strings = std::vector<std::string>;

// "Łódź → Kraków": characters Windows-1252 lacks, in UTF-8.
const std::string Lodz = "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x86\x92 Krak\xC3\xB3w";

std::string Refusal(const std::string& entry, const std::string& characters)
{
    return "Der Eintrag ( " + entry + " ) enthält Zeichen, die Hopolo nicht speichern kann: " + characters
           + "\nLöschen oder ändern Sie ihn, damit Hopolo die Liste ändern kann.";
}

struct FormCase {
    const char* label;
    std::string names;
    std::string links;
    Strings shown;        // the names as read: the file's bytes
    TextForm namesForm;
    Strings found;        // the link each of them finds
    TextForm linksForm;
    std::string refused;  // the refusal of an added entry "Neu"; empty: added
    std::string namesAfter; // the files once "Neu" is added
    std::string linksAfter;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.label; }

class ListForm : public testing::TestWithParam<FormCase> {};

// The files are read as they are, each by its own form, and never rewritten by reading; an
// added entry writes both in the list's form, or is refused and writes nothing.
TEST_P(ListForm, ReadsEachFileInItsFormAndAChangeWritesBothInTheListsForm)
{
    const FormCase& c = GetParam();
    TempFolder dir;
    dir.Put({{"dat1.kiv", c.names}, {"dat2.kiv", c.links}});
    ListStore store(dir.path());

    const Lines names = store.ReadNames();
    EXPECT_EQ(names.ToStrings(), c.shown);
    EXPECT_EQ(names.form(), c.namesForm);
    for (size_t i = 0; i < c.shown.size(); ++i) {
        const auto first = c.shown.begin();
        const EntryRef entry{c.shown[i], size_t(std::count(first, first + std::ptrdiff_t(i), c.shown[i])),
                             size_t(std::count(first, c.shown.end(), c.shown[i])), c.namesForm};
        EXPECT_EQ(store.FindLink(entry), c.found[i]) << c.shown[i];
        EXPECT_TRUE(store.NameFound());
        EXPECT_EQ(store.LinkForm(), c.linksForm);
    }
    EXPECT_EQ(dir.Read("dat1.kiv"), c.names);
    EXPECT_EQ(dir.Read("dat2.kiv"), c.links);

    if (c.refused.empty()) {
        store.AppendEntry("Neu", "www.neu");
    } else {
        try {
            store.AppendEntry("Neu", "www.neu");
            ADD_FAILURE() << "added";
        } catch (const Unstorable& e) {
            EXPECT_EQ(std::string(e.what()), c.refused);
        }
    }
    EXPECT_EQ(dir.Read("dat1.kiv"), c.namesAfter);
    EXPECT_EQ(dir.Read("dat2.kiv"), c.linksAfter);
    if (c.refused.empty()) {
        EXPECT_EQ(store.FindLink({"Neu"}), "www.neu");
        EXPECT_EQ(store.NamePos(), int(c.shown.size() + 1));
    }
}

constexpr TextForm Cp1252 = TextForm::Cp1252;
constexpr TextForm Utf8 = TextForm::Utf8;

INSTANTIATE_TEST_SUITE_P(
    ListFiles, ListForm,
    testing::Values(
        FormCase{"CrLfAsWindowsWritesIt", "Alpha\r\nB\xE4r\xB4s\r\n", "www.a\r\nwww.b\r\n", {"Alpha", "B\xE4r\xB4s"},
                 Cp1252, {"www.a", "www.b"}, Cp1252, "", "Alpha\r\nB\xE4r\xB4s\r\nNeu\r\n",
                 "www.a\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"LfOnly", "Alpha\nB\xE4r\n", "www.a\nwww.b", {"Alpha", "B\xE4r"}, Cp1252, {"www.a", "www.b"},
                 Cp1252, "", "Alpha\r\nB\xE4r\r\nNeu\r\n", "www.a\r\nwww.b\r\nwww.neu\r\n"},
        // One file made on Linux beside one from Windows: each is read by its own line ends,
        // and either one brings both into the list's form.
        FormCase{"LfOnlyLinksBesideCrLfNames", "a\r\nb\r\n", "www.a\nwww.b\n", {"a", "b"}, Cp1252,
                 {"www.a", "www.b"}, Cp1252, "", "a\r\nb\r\nNeu\r\n", "www.a\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"LfOnlyLinksWithoutLastLineEndBesideCrLfNames", "a\r\nb\r\n", "www.a\nwww.b", {"a", "b"}, Cp1252,
                 {"www.a", "www.b"}, Cp1252, "", "a\r\nb\r\nNeu\r\n", "www.a\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"LfOnlyNamesBesideCrLfLinks", "a\nb\n", "www.a\r\nwww.b\r\n", {"a", "b"}, Cp1252,
                 {"www.a", "www.b"}, Cp1252, "", "a\r\nb\r\nNeu\r\n", "www.a\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"LoneLfInsideACrLfLine", "zwei\nZeilen\r\nB\r\n", "www.z\r\nwww.b\r\n", {"zwei\nZeilen", "B"},
                 Cp1252, {"www.z", "www.b"}, Cp1252, "", "zwei\nZeilen\r\nB\r\nNeu\r\n",
                 "www.z\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"Utf8WithUmlautsAndEuro", "S\xC3\xBC" "ddeutsche\r\nGer\xC3\xA4te unter 100 \xE2\x82\xAC\r\n",
                 "www.s\r\nwww.g\xC3\xA4rten\r\n", {"S\xC3\xBC" "ddeutsche", "Ger\xC3\xA4te unter 100 \xE2\x82\xAC"},
                 Utf8, {"www.s", "www.g\xC3\xA4rten"}, Utf8, "",
                 "S\xFC" "ddeutsche\r\nGer\xE4te unter 100 \x80\r\nNeu\r\n", "www.s\r\nwww.g\xE4rten\r\nwww.neu\r\n"},
        // A UTF-8 links file beside a names file in the list's form: the links are converted.
        FormCase{"Utf8LinksBesideWindows1252Names", "K\xE4se\r\n", "www.k\xC3\xA4se.example\r\n", {"K\xE4se"},
                 Cp1252, {"www.k\xC3\xA4se.example"}, Utf8, "", "K\xE4se\r\nNeu\r\n",
                 "www.k\xE4se.example\r\nwww.neu\r\n"},
        // As Windows editors save UTF-8: a byte-order mark first, part of the first line as read.
        FormCase{"Utf8WithByteOrderMarkAndLfOnly", "\xEF\xBB\xBFM\xC3\xBC" "de\n", "www.m\n",
                 {"\xEF\xBB\xBFM\xC3\xBC" "de"}, Utf8, {"www.m"}, Cp1252, "", "M\xFC" "de\r\nNeu\r\n",
                 "www.m\r\nwww.neu\r\n"},
        FormCase{"Utf8WithCharactersWindows1252Lacks", "B\xC3\xA4" "cker\r\n" + Lodz + "\r\n", "www.b\r\nwww.l\r\n",
                 {"B\xC3\xA4" "cker", Lodz}, Utf8, {"www.b", "www.l"}, Cp1252,
                 Refusal(Lodz, "\xC5\x81\xC5\xBA\xE2\x86\x92"), "B\xC3\xA4" "cker\r\n" + Lodz + "\r\n",
                 "www.b\r\nwww.l\r\n"},
        // The entry named is the one beside the link that holds them.
        FormCase{"Utf8LinkWithACharacterWindows1252Lacks", "Gr\xFC\xDF" "e\r\n", "www.\xE2\x86\x92.example\r\n",
                 {"Gr\xFC\xDF" "e"}, Cp1252, {"www.\xE2\x86\x92.example"}, Utf8,
                 Refusal("Gr\xC3\xBC\xC3\x9F" "e", "\xE2\x86\x92"), "Gr\xFC\xDF" "e\r\n", "www.\xE2\x86\x92.example\r\n"},
        // Windows-1252 letters stand between ASCII bytes, never in UTF-8's sequences.
        FormCase{"Windows1252ThatIsNoUtf8", "B\xE4r\r\n\xC4gypten \x80\r\n\xFC\r\n", "1\r\n2\r\n3\r\n",
                 {"B\xE4r", "\xC4gypten \x80", "\xFC"}, Cp1252, {"1", "2", "3"}, Cp1252, "",
                 "B\xE4r\r\n\xC4gypten \x80\r\n\xFC\r\nNeu\r\n", "1\r\n2\r\n3\r\nwww.neu\r\n"},
        FormCase{"Windows1252ThatIsUtf8ByAccident", "Gru\xDF\x85\r\nSpa\xDF\x99\r\n", "1\r\n2\r\n",
                 {"Gru\xDF\x85", "Spa\xDF\x99"}, Cp1252, {"1", "2"}, Cp1252, "",
                 "Gru\xDF\x85\r\nSpa\xDF\x99\r\nNeu\r\n", "1\r\n2\r\nwww.neu\r\n"}),
    [](const testing::TestParamInfo<FormCase>& info) { return info.param.label; });

// The edits of a UTF-8 list holding "Łódź → Kraków": each writes the list as it would be after
// it, in the list's form when every character then fits, else nothing.
struct Utf8EditCase {
    const char* label;
    std::function<void(ListStore&)> edit;
    std::string refused; // empty: done
    std::string namesAfter;
    std::string linksAfter;
};

void PrintTo(const Utf8EditCase& c, std::ostream* os) { *os << c.label; }

class Utf8ListEdit : public testing::TestWithParam<Utf8EditCase> {};

const std::string Utf8Names = "\xC3\x84pfel & Birnen\n" + Lodz + "\nB\xC3\xA4" "ckerei M\xC3\xBCller\n";
const std::string Utf8Links = "http://www.\xC3\xA4pfel.example/\nhttp://www.lodz.example/\n"
                              "http://www.b\xC3\xA4" "ckerei.example/\n";

TEST_P(Utf8ListEdit, WritesTheListInItsFormOrNothing)
{
    const Utf8EditCase& c = GetParam();
    TempFolder dir;
    dir.Put({{"dat1.kiv", Utf8Names}, {"dat2.kiv", Utf8Links}});
    ListStore store(dir.path());
    if (c.refused.empty()) {
        c.edit(store);
    } else {
        try {
            c.edit(store);
            ADD_FAILURE() << "done";
        } catch (const Unstorable& e) {
            EXPECT_EQ(std::string(e.what()), c.refused);
        }
    }
    EXPECT_EQ(dir.Read("dat1.kiv"), c.namesAfter);
    EXPECT_EQ(dir.Read("dat2.kiv"), c.linksAfter);
}

const std::string OddRefused = Refusal(Lodz, "\xC5\x81\xC5\xBA\xE2\x86\x92");

INSTANTIATE_TEST_SUITE_P(
    ListFiles, Utf8ListEdit,
    testing::Values(
        Utf8EditCase{"DeleteTheOddEntry", [](ListStore& s) { s.DeleteEntry({Lodz, 0, 1, TextForm::Utf8}); }, "",
                     "\xC4pfel & Birnen\r\nB\xE4" "ckerei M\xFCller\r\n",
                     "http://www.\xE4pfel.example/\r\nhttp://www.b\xE4" "ckerei.example/\r\n"},
        // The name as another window read it from the file in the list's form.
        Utf8EditCase{"RenameAnotherEntryChosenInWindows1252",
                     [](ListStore& s) { s.RenameEntry("B\xE4" "ckerei M\xFCller", "B", TextForm::Cp1252); },
                     OddRefused, Utf8Names, Utf8Links},
        Utf8EditCase{"RenameTheOddEntry", [](ListStore& s) { s.RenameEntry(Lodz, "Lodz \x96 Krakau", TextForm::Utf8); },
                     "", "\xC4pfel & Birnen\r\nLodz \x96 Krakau\r\nB\xE4" "ckerei M\xFCller\r\n",
                     "http://www.\xE4pfel.example/\r\nhttp://www.lodz.example/\r\nhttp://www.b\xE4" "ckerei.example/\r\n"},
        Utf8EditCase{"DeleteAnotherEntry",
                     [](ListStore& s) { s.DeleteEntry({"\xC3\x84pfel & Birnen", 0, 1, TextForm::Utf8}); }, OddRefused,
                     Utf8Names, Utf8Links},
        Utf8EditCase{"Add", [](ListStore& s) { s.AppendEntry("Neu", "www.neu"); }, OddRefused, Utf8Names,
                     Utf8Links}),
    [](const testing::TestParamInfo<Utf8EditCase>& info) { return info.param.label; });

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
    EXPECT_EQ(dir.Read("dat1.kiv"), "a\r\nB\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "1\r\n2\r\n");
    EXPECT_EQ(store.FindLink({"B"}), "2");
}

// A links file changed elsewhere after the store has looked at it: the next append reads its
// form anew, whether the file was added to or written over in place.
struct LaterChangeCase {
    const char* label;
    std::string linksBefore;
    std::function<void(TempFolder&)> change;
    std::string linksAfter; // once "Neu" is added
};

void PrintTo(const LaterChangeCase& c, std::ostream* os) { *os << c.label; }

class LaterChange : public testing::TestWithParam<LaterChangeCase> {};

TEST_P(LaterChange, TheNextAppendSeesTheFileAsItIsNow)
{
    const LaterChangeCase& c = GetParam();
    TempFolder dir;
    dir.Put({{"dat1.kiv", "a\r\nb\r\n"}, {"dat2.kiv", c.linksBefore}});
    ListStore store(dir.path());
    EXPECT_EQ(store.FindLink({"b"}), "2");
    store.AppendEntry("c", "3");
    c.change(dir);
    // With a name to each link, as the program that changed the links left the list.
    dir.Put({{"dat1.kiv", dir.Read("dat1.kiv") + "x\r\n"}});
    store.AppendEntry("Neu", "www.neu");
    EXPECT_EQ(dir.Read("dat2.kiv"), c.linksAfter);
}

void AppendTo(TempFolder& dir, const std::string& bytes)
{
    dir.Put({{"dat2.kiv", dir.Read("dat2.kiv") + bytes}});
}

INSTANTIATE_TEST_SUITE_P(
    ListFiles, LaterChange,
    testing::Values(
        LaterChangeCase{"Utf8Appended", "1\r\n2\r\n", [](TempFolder& d) { AppendTo(d, "w\xC3\xA4\r\n"); },
                        "1\r\n2\r\n3\r\nw\xE4\r\nwww.neu\r\n"},
        LaterChangeCase{"Windows1252Appended", "1\r\n2\r\n", [](TempFolder& d) { AppendTo(d, "w\xE4\r\n"); },
                        "1\r\n2\r\n3\r\nw\xE4\r\nwww.neu\r\n"},
        // Written over in place, longer: what was there before changed too.
        LaterChangeCase{"RewrittenInUtf8InPlace", "\xE4\r\n2\r\n",
                        [](TempFolder& d) { d.Put({{"dat2.kiv", "\xC3\xA4\r\n2\r\n3\r\n\xC3\xB6\r\n"}}); },
                        "\xE4\r\n2\r\n3\r\n\xF6\r\nwww.neu\r\n"}),
    [](const testing::TestParamInfo<LaterChangeCase>& info) { return info.param.label; });

// Which files read as UTF-8: text whose UTF-8 reading gives characters a list written in
// Windows-1252 could mean, and nothing else.
struct TextCase {
    const char* label;
    std::string bytes;
    TextForm form;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class FileText : public testing::TestWithParam<TextCase> {};

TEST_P(FileText, IsUtf8OnlyWhenItsCharactersCouldBeMeant)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(FormOf(c.bytes).text, c.form);
    // Read a block at a time, a character cut between two blocks anywhere.
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
        FormScan scan;
        scan.Add(std::string_view(c.bytes).substr(0, cut));
        scan.Add(std::string_view(c.bytes).substr(cut));
        EXPECT_EQ(scan.Form(), c.form) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ListFiles, FileText,
    testing::Values(
        TextCase{"Umlaut", "\xC3\xA4", TextForm::Utf8},
        TextCase{"LodzToKrakow", Lodz + "\r\n", TextForm::Utf8},
        TextCase{"EuroEllipsisTradeMarkDashQuotes", "\xE2\x82\xAC \xE2\x80\xA6 \xE2\x84\xA2 \xE2\x80\x93 \xE2\x80\x9E"
                 "a\xE2\x80\x9C", TextForm::Utf8},
        TextCase{"ModifierLettersOfTheCodePage", "\xCB\x86 \xCB\x9C", TextForm::Utf8},
        TextCase{"LatinExtendedAdditional", "Vi\xE1\xBB\x87t", TextForm::Utf8},
        TextCase{"NumberForms", "\xE2\x85\xA0 \xE2\x85\x93", TextForm::Utf8},
        TextCase{"UnassignedFiveAsControlCharacters", "\xC2\x81\xC2\x9D", TextForm::Utf8},
        TextCase{"ByteOrderMarkBeforeAscii", "\xEF\xBB\xBF" "abc", TextForm::Utf8},
        TextCase{"ByteOrderMarkInside", "a\xEF\xBB\xBF" "bc", TextForm::Cp1252},
        // Windows-1252 whose bytes make valid UTF-8 of another script.
        TextCase{"SharpSBeforeEllipsis", "Gru\xDF\x85\r\n", TextForm::Cp1252},
        TextCase{"SharpSBeforeTradeMark", "Spa\xDF\x99\r\n", TextForm::Cp1252},
        TextCase{"SharpSBeforeDash", "Fu\xDF\x96" "Ball\r\n", TextForm::Cp1252},
        TextCase{"UmlautBeforeTwoSymbols", "\xE4\x80\x99", TextForm::Cp1252},
        TextCase{"Emoji", "a \xF0\x9F\x98\x80 b", TextForm::Cp1252},
        TextCase{"Snowman", "\xE2\x98\x83", TextForm::Cp1252},
        TextCase{"PlainAscii", "plain ASCII", TextForm::Cp1252},
        TextCase{"Empty", "", TextForm::Cp1252},
        TextCase{"Windows1252AfterUtf8", "\xC3\xA4\xE4", TextForm::Cp1252},
        TextCase{"OverlongTwoBytes", "\xC0\x80", TextForm::Cp1252},
        TextCase{"OverlongThreeBytes", "\xE0\x80\x80", TextForm::Cp1252},
        TextCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", TextForm::Cp1252},
        TextCase{"Surrogate", "\xED\xA0\x80", TextForm::Cp1252},
        TextCase{"BeyondTheLastCharacter", "\xF4\x90\x80\x80", TextForm::Cp1252},
        TextCase{"CutShortAtTheEnd", "ab\xE2\x82", TextForm::Cp1252}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.label; });

TEST(ListFormText, Utf8ComesInAsWindows1252)
{
    // Every Windows-1252 character comes back as its byte, the unassigned five included.
    EXPECT_EQ(InListForm("\xE2\x80\x9E\xC5\xA0\xC5\xB8\xC2\x81\xC2\x9D\xC3\xBF", "f"),
              "\x84\x8A\x9F\x81\x9D\xFF");
    EXPECT_EQ(InListForm("a\r\nb", "f"), std::nullopt);
    EXPECT_EQ(InListForm("ab", "f"), std::nullopt);
    EXPECT_EQ(InForm("\x80\xE4\x81", TextForm::Cp1252, TextForm::Utf8), "\xE2\x82\xAC\xC3\xA4\xC2\x81");
    EXPECT_EQ(InForm("\xEF\xBB\xBF\xC3\xA4", TextForm::Utf8, TextForm::Cp1252), "\xE4");
    EXPECT_EQ(InForm(Lodz, TextForm::Utf8, TextForm::Cp1252), std::nullopt);
}

// The import takes its sources in the list's form, all or nothing.
TEST(ListFormImport, SourcesComeInAsTheListsOwnFiles)
{
    TempFolder dir;
    dir.Put({{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}, {"kiv1.wtr", "K\xC3\xA4se\nBrot\n"},
             {"kiv2.wtr", "www.k\nwww.b\n"}, {"hp.kiv", "www." + Lodz + "\n"}});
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
