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

struct FormCase {
    const char* label;
    std::string names;
    std::string links;
    Strings shown;        // the names as read: the file's bytes
    TextForm namesForm;
    Strings found;        // the link each of them finds
    TextForm linksForm;
    std::string namesAfter; // the files once "Neu" is added
    std::string linksAfter;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.label; }

class ListForm : public testing::TestWithParam<FormCase> {};

// The files are read as they are, each by its own form, and never rewritten by reading; an
// added entry writes both in the form the list needs.
TEST_P(ListForm, ReadsEachFileInItsFormAndAChangeWritesBothInTheListsForm)
{
    const FormCase& c = GetParam();
    TempFolder dir;
    dir.Put({{"dat1.kiv", c.names}, {"dat2.kiv", c.links}});
    ListStore store(dir.path());

    const Lines names = store.ReadNames();
    EXPECT_EQ(names.ToStrings(), c.shown);
    EXPECT_EQ(names.form(), c.namesForm);
    // Each entry as a window that shows the list addresses it.
    const ListLines list = store.ReadList();
    for (size_t i = 0; i < c.shown.size(); ++i) {
        const EntryRef entry = EntryAt(list, i);
        EXPECT_EQ(store.FindLink(entry), c.found[i]) << c.shown[i];
        EXPECT_TRUE(store.EntryFound());
        EXPECT_EQ(store.LinkForm(), c.linksForm);
    }
    EXPECT_EQ(dir.Read("dat1.kiv"), c.names);
    EXPECT_EQ(dir.Read("dat2.kiv"), c.links);

    store.AppendEntry("Neu", "www.neu");
    EXPECT_EQ(dir.Read("dat1.kiv"), c.namesAfter);
    EXPECT_EQ(dir.Read("dat2.kiv"), c.linksAfter);
    EXPECT_EQ(store.FindLink({"Neu", "www.neu"}), "www.neu");
    EXPECT_EQ(store.NamePos(), int(c.shown.size() + 1));
}

constexpr TextForm Cp1252 = TextForm::Cp1252;
constexpr TextForm Utf8 = TextForm::Utf8;

INSTANTIATE_TEST_SUITE_P(
    ListFiles, ListForm,
    testing::Values(
        FormCase{"CrLfAsWindowsWritesIt", "Alpha\r\nB\xE4r\xB4s\r\n", "www.a\r\nwww.b\r\n", {"Alpha", "B\xE4r\xB4s"},
                 Cp1252, {"www.a", "www.b"}, Cp1252, "Alpha\r\nB\xE4r\xB4s\r\nNeu\r\n",
                 "www.a\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"LfOnly", "Alpha\nB\xE4r\n", "www.a\nwww.b", {"Alpha", "B\xE4r"}, Cp1252, {"www.a", "www.b"},
                 Cp1252, "Alpha\r\nB\xE4r\r\nNeu\r\n", "www.a\r\nwww.b\r\nwww.neu\r\n"},
        // One file made on Linux beside one from Windows: each is read by its own line ends,
        // and either one brings both into the list's form.
        FormCase{"LfOnlyLinksBesideCrLfNames", "a\r\nb\r\n", "www.a\nwww.b\n", {"a", "b"}, Cp1252,
                 {"www.a", "www.b"}, Cp1252, "a\r\nb\r\nNeu\r\n", "www.a\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"LfOnlyLinksWithoutLastLineEndBesideCrLfNames", "a\r\nb\r\n", "www.a\nwww.b", {"a", "b"}, Cp1252,
                 {"www.a", "www.b"}, Cp1252, "a\r\nb\r\nNeu\r\n", "www.a\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"LfOnlyNamesBesideCrLfLinks", "a\nb\n", "www.a\r\nwww.b\r\n", {"a", "b"}, Cp1252,
                 {"www.a", "www.b"}, Cp1252, "a\r\nb\r\nNeu\r\n", "www.a\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"LoneLfInsideACrLfLine", "zwei\nZeilen\r\nB\r\n", "www.z\r\nwww.b\r\n", {"zwei\nZeilen", "B"},
                 Cp1252, {"www.z", "www.b"}, Cp1252, "zwei\nZeilen\r\nB\r\nNeu\r\n",
                 "www.z\r\nwww.b\r\nwww.neu\r\n"},
        FormCase{"Utf8WithUmlautsAndEuro", "S\xC3\xBC" "ddeutsche\r\nGer\xC3\xA4te unter 100 \xE2\x82\xAC\r\n",
                 "www.s\r\nwww.g\xC3\xA4rten\r\n", {"S\xC3\xBC" "ddeutsche", "Ger\xC3\xA4te unter 100 \xE2\x82\xAC"},
                 Utf8, {"www.s", "www.g\xC3\xA4rten"}, Utf8,
                 "S\xFC" "ddeutsche\r\nGer\xE4te unter 100 \x80\r\nNeu\r\n", "www.s\r\nwww.g\xE4rten\r\nwww.neu\r\n"},
        // A UTF-8 links file beside a names file in the list's form: the links are converted.
        FormCase{"Utf8LinksBesideWindows1252Names", "K\xE4se\r\n", "www.k\xC3\xA4se.example\r\n", {"K\xE4se"},
                 Cp1252, {"www.k\xC3\xA4se.example"}, Utf8, "K\xE4se\r\nNeu\r\n",
                 "www.k\xE4se.example\r\nwww.neu\r\n"},
        // As Windows editors save UTF-8: a byte-order mark first, no part of the first line.
        FormCase{"Utf8WithByteOrderMarkAndLfOnly", "\xEF\xBB\xBFM\xC3\xBC" "de\n", "www.m\n",
                 {"M\xC3\xBC" "de"}, Utf8, {"www.m"}, Cp1252, "M\xFC" "de\r\nNeu\r\n",
                 "www.m\r\nwww.neu\r\n"},
        // Characters Windows-1252 lacks keep the list in UTF-8: added to as it is.
        FormCase{"Utf8WithCharactersWindows1252Lacks", "B\xC3\xA4" "cker\r\n" + Lodz + "\r\n", "www.b\r\nwww.l\r\n",
                 {"B\xC3\xA4" "cker", Lodz}, Utf8, {"www.b", "www.l"}, Cp1252,
                 "B\xC3\xA4" "cker\r\n" + Lodz + "\r\nNeu\r\n", "www.b\r\nwww.l\r\nwww.neu\r\n"},
        // In the links only: the names come into UTF-8 beside them.
        FormCase{"Utf8LinkWithACharacterWindows1252Lacks", "Gr\xFC\xDF" "e\r\n", "www.\xE2\x86\x92.example\r\n",
                 {"Gr\xFC\xDF" "e"}, Cp1252, {"www.\xE2\x86\x92.example"}, Utf8,
                 "Gr\xC3\xBC\xC3\x9F" "e\r\nNeu\r\n", "www.\xE2\x86\x92.example\r\nwww.neu\r\n"},
        // Windows-1252 letters stand between ASCII bytes, never in UTF-8's sequences.
        FormCase{"Windows1252ThatIsNoUtf8", "B\xE4r\r\n\xC4gypten \x80\r\n\xFC\r\n", "1\r\n2\r\n3\r\n",
                 {"B\xE4r", "\xC4gypten \x80", "\xFC"}, Cp1252, {"1", "2", "3"}, Cp1252,
                 "B\xE4r\r\n\xC4gypten \x80\r\n\xFC\r\nNeu\r\n", "1\r\n2\r\n3\r\nwww.neu\r\n"},
        FormCase{"Windows1252ThatIsUtf8ByAccident", "Gru\xDF\x85\r\nSpa\xDF\x99\r\n", "1\r\n2\r\n",
                 {"Gru\xDF\x85", "Spa\xDF\x99"}, Cp1252, {"1", "2"}, Cp1252,
                 "Gru\xDF\x85\r\nSpa\xDF\x99\r\nNeu\r\n", "1\r\n2\r\nwww.neu\r\n"}),
    [](const testing::TestParamInfo<FormCase>& info) { return info.param.label; });

// The edits of a UTF-8 list holding "Łódź → Kraków": each writes the list as it is after it, in
// Windows-1252 when every character then fits, else in UTF-8, both files in one form, CR LF.
struct Utf8EditCase {
    const char* label;
    std::function<void(ListStore&)> edit;
    std::string namesAfter;
    std::string linksAfter;
};

void PrintTo(const Utf8EditCase& c, std::ostream* os) { *os << c.label; }

class Utf8ListEdit : public testing::TestWithParam<Utf8EditCase> {};

const std::string Utf8Names = "\xC3\x84pfel & Birnen\n" + Lodz + "\nB\xC3\xA4" "ckerei M\xC3\xBCller\n";
const std::string Utf8Links = "http://www.\xC3\xA4pfel.example/\nhttp://www.lodz.example/\n"
                              "http://www.b\xC3\xA4" "ckerei.example/\n";

TEST_P(Utf8ListEdit, WritesTheListInTheFormItNeeds)
{
    const Utf8EditCase& c = GetParam();
    TempFolder dir;
    dir.Put({{"dat1.kiv", Utf8Names}, {"dat2.kiv", Utf8Links}});
    ListStore store(dir.path());
    c.edit(store);
    EXPECT_EQ(dir.Read("dat1.kiv"), c.namesAfter);
    EXPECT_EQ(dir.Read("dat2.kiv"), c.linksAfter);
}

INSTANTIATE_TEST_SUITE_P(
    ListFiles, Utf8ListEdit,
    testing::Values(
        Utf8EditCase{"DeleteTheOddEntry", [](ListStore& s) { s.DeleteEntry({Lodz, "http://www.lodz.example/", 0, TextForm::Utf8, TextForm::Utf8}); },
                     "\xC4pfel & Birnen\r\nB\xE4" "ckerei M\xFCller\r\n",
                     "http://www.\xE4pfel.example/\r\nhttp://www.b\xE4" "ckerei.example/\r\n"},
        // The name as another window read it from the file in the list's form.
        Utf8EditCase{"RenameAnotherEntryChosenInWindows1252",
                     [](ListStore& s) { s.RenameEntry("B\xE4" "ckerei M\xFCller", "B", TextForm::Cp1252); },
                     "\xC3\x84pfel & Birnen\r\n" + Lodz + "\r\nB\r\n",
                     "http://www.\xC3\xA4pfel.example/\r\nhttp://www.lodz.example/\r\nhttp://www.b\xC3\xA4"
                     "ckerei.example/\r\n"},
        Utf8EditCase{"RenameTheOddEntry", [](ListStore& s) { s.RenameEntry(Lodz, "Lodz \x96 Krakau", TextForm::Utf8); },
                     "\xC4pfel & Birnen\r\nLodz \x96 Krakau\r\nB\xE4" "ckerei M\xFCller\r\n",
                     "http://www.\xE4pfel.example/\r\nhttp://www.lodz.example/\r\nhttp://www.b\xE4" "ckerei.example/\r\n"},
        Utf8EditCase{"DeleteAnotherEntry",
                     [](ListStore& s) { s.DeleteEntry({"\xC3\x84pfel & Birnen", "http://www.\xC3\xA4pfel.example/", 0, TextForm::Utf8, TextForm::Utf8}); },
                     Lodz + "\r\nB\xC3\xA4" "ckerei M\xC3\xBCller\r\n",
                     "http://www.lodz.example/\r\nhttp://www.b\xC3\xA4" "ckerei.example/\r\n"},
        Utf8EditCase{"Add", [](ListStore& s) { s.AppendEntry("Neu", "www.neu"); },
                     "\xC3\x84pfel & Birnen\r\n" + Lodz + "\r\nB\xC3\xA4" "ckerei M\xC3\xBCller\r\nNeu\r\n",
                     "http://www.\xC3\xA4pfel.example/\r\nhttp://www.lodz.example/\r\nhttp://www.b\xC3\xA4"
                     "ckerei.example/\r\nwww.neu\r\n"},
        // A name the code page lacks, added to a list it fits whole: the list comes into UTF-8.
        Utf8EditCase{"RenameTheOddEntryToAnotherOne",
                     [](ListStore& s) { s.RenameEntry(Lodz, "\xE2\x98\x85", TextForm::Utf8, TextForm::Utf8); },
                     "\xC3\x84pfel & Birnen\r\n\xE2\x98\x85\r\nB\xC3\xA4" "ckerei M\xC3\xBCller\r\n",
                     "http://www.\xC3\xA4pfel.example/\r\nhttp://www.lodz.example/\r\nhttp://www.b\xC3\xA4"
                     "ckerei.example/\r\n"}),
    [](const testing::TestParamInfo<Utf8EditCase>& info) { return info.param.label; });

// A pair made on Linux copied in while the program runs, before anything takes it on: read line
// by line at once, and each change keeps it so.
TEST(ListFormCopiedIn, LfOnlyListsChangeLineByLine)
{
    TempFolder dir;
    dir.Put({{"dat1.kiv", "a\nb\nc\n"}, {"dat2.kiv", "1\n2\n3"}});
    ListStore store(dir.path());
    EXPECT_EQ(store.ReadNames().ToStrings(), (Strings{"a", "b", "c"}));
    EXPECT_EQ(store.FindLink({"c", "3"}), "3");

    store.DeleteEntry({"b", "2"});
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
    EXPECT_EQ(store.FindLink({"B", "2"}), "2");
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
    EXPECT_EQ(store.FindLink({"b", "2"}), "2");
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

// Which files read as UTF-8: valid UTF-8 whose text is what UTF-8 text holds (Latin letters with
// accents, signs, emoji, words of other scripts), not what Windows-1252 gives by accident (a
// single letter of another script glued to Latin letters).
struct TextCase {
    const char* label;
    std::string bytes;
    TextForm form;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class FileText : public testing::TestWithParam<TextCase> {};

TEST_P(FileText, IsUtf8WhenItReadsAsUtf8Text)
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
    FormScan byBytes;
    for (const char byte : c.bytes)
        byBytes.Add(std::string_view(&byte, 1));
    EXPECT_EQ(byBytes.Form(), c.form) << "a byte at a time";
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
        // A byte-order mark decides, whatever follows.
        TextCase{"ByteOrderMarkBeforeALetterGluedToLatin", "\xEF\xBB\xBF" "CAF\xC9\x85\r\n", TextForm::Utf8},
        // Windows-1252 whose bytes make valid UTF-8 of another script, glued to Latin letters.
        TextCase{"SharpSBeforeEllipsis", "Gru\xDF\x85\r\n", TextForm::Cp1252},
        TextCase{"SharpSBeforeTradeMark", "Spa\xDF\x99\r\n", TextForm::Cp1252},
        TextCase{"SharpSBeforeDash", "Fu\xDF\x96" "Ball\r\n", TextForm::Cp1252},
        TextCase{"CapitalBeforeEllipsis", "CAF\xC9\x85\r\n", TextForm::Cp1252},
        TextCase{"CapitalBeforeRegistered", "T\xDCV\xAE\r\n", TextForm::Cp1252},
        TextCase{"CapitalBeforeDashAtTheStart", "\xD6KO\x96Test\r\n", TextForm::Cp1252},
        TextCase{"SmallLetterBeforeTwoSymbols", "Caf\xE9\x85\xBB\r\n", TextForm::Cp1252},
        TextCase{"SeveralOfThem", "CAF\xC9\x85\r\nT\xDCV\xAE\r\nSpa\xDF\x99", TextForm::Cp1252},
        // Standing apart, as nothing in Windows-1252 stands ("ä€™"), a letter is meant.
        TextCase{"UmlautBeforeTwoSymbols", "\xE4\x80\x99", TextForm::Utf8},
        TextCase{"GreekLetterApart", "100 \xCE\xA9\r\n", TextForm::Utf8},
        TextCase{"Emoji", "a \xF0\x9F\x98\x80 b", TextForm::Utf8},
        TextCase{"EmojiGlued", "Musik\xF0\x9F\x8E\xB5", TextForm::Utf8},
        TextCase{"Snowman", "\xE2\x98\x83", TextForm::Utf8},
        TextCase{"StarGlued", "\xE2\x98\x85" "Favoriten", TextForm::Utf8},
        // Whole words of other scripts, glued to Latin letters or not.
        TextCase{"CyrillicWord", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\r\n", TextForm::Utf8},
        TextCase{"GreekWord", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", TextForm::Utf8},
        TextCase{"HebrewWord", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", TextForm::Utf8},
        TextCase{"CjkWordGluedToLatin", "Sushi\xE5\xAF\xBF\xE5\x8F\xB8", TextForm::Utf8},
        TextCase{"TurkishDotlessI", "I\xC4\x9F" "d\xC4\xB1r", TextForm::Utf8},
        TextCase{"RomanianCommaBelow", "Ia\xC8\x99i", TextForm::Utf8},
        // Accents as marks of their own, after the letter (as macOS writes file names).
        TextCase{"CombiningDiaeresis", "Mu\xCC\x88ller", TextForm::Utf8},
        // One character meant is enough; the odd ones beside it are what was typed.
        TextCase{"MeantBesideGlued", "M\xC3\xBCller\r\nT\xDC\xAE\r\n", TextForm::Utf8},
        // Glued on its left, the last thing in the file.
        TextCase{"GluedLetterAtTheVeryEnd", "CAF\xC9\x85", TextForm::Cp1252},
        TextCase{"PlainAscii", "plain ASCII", TextForm::Cp1252},
        TextCase{"Empty", "", TextForm::Cp1252},
        TextCase{"Windows1252AfterUtf8", "\xC3\xA4\xE4", TextForm::Cp1252},
        TextCase{"OverlongTwoBytes", "\xC0\x80", TextForm::Cp1252},
        TextCase{"OverlongThreeBytes", "\xE0\x80\x80", TextForm::Cp1252},
        TextCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", TextForm::Cp1252},
        // Overlong forms of characters that would be meant.
        TextCase{"OverlongSmallLetterBeforeEllipsisAndGuillemet", "voil\xE0\x85\xBB\r\n", TextForm::Cp1252},
        TextCase{"OverlongCopyrightSign", "\xE0\x82\xA9", TextForm::Cp1252},
        TextCase{"OverlongFourBytesOfALatinLetter", "\xF0\x80\x85\xBB", TextForm::Cp1252},
        TextCase{"Surrogate", "\xED\xA0\x80", TextForm::Cp1252},
        TextCase{"BeyondTheLastCharacter", "\xF4\x90\x80\x80", TextForm::Cp1252},
        TextCase{"CutShortAtTheEnd", "ab\xE2\x82", TextForm::Cp1252}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.label; });

TEST(ListFormText, SourcesComeInTheFormTheListNeeds)
{
    // Every Windows-1252 character comes back as its byte, the unassigned five included.
    const std::string inCp1252 = "\xE2\x80\x9E\xC5\xA0\xC5\xB8\xC2\x81\xC2\x9D\xC3\xBF";
    EXPECT_EQ(InListForm(inCp1252, "x\n"), std::make_pair(std::string("\x84\x8A\x9F\x81\x9D\xFF\r\n"),
                                                         std::string("x\r\n")));
    EXPECT_EQ(InListForm("a\r\nb", "\xE4"), std::make_pair(std::string("a\r\nb"), std::string("\xE4")));
    // One source with a character Windows-1252 lacks brings both into UTF-8.
    EXPECT_EQ(InListForm("B\xE4r\r\n", "\xEF\xBB\xBF" "www.\xE2\x98\x85\n"),
              std::make_pair(std::string("B\xC3\xA4r\r\n"), std::string("www.\xE2\x98\x85\r\n")));
    EXPECT_EQ(InForm("\x80\xE4\x81", TextForm::Cp1252, TextForm::Utf8), "\xE2\x82\xAC\xC3\xA4\xC2\x81");
    EXPECT_EQ(InForm("\xEF\xBB\xBF\xC3\xA4", TextForm::Utf8, TextForm::Cp1252), "\xE4");
    EXPECT_EQ(InForm(Lodz, TextForm::Utf8, TextForm::Cp1252), std::nullopt);
}

// The import takes its sources in the form the list needs, all or nothing.
TEST(ListFormImport, SourcesComeInAsTheListsOwnFiles)
{
    TempFolder dir;
    dir.Put({{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"}, {"kiv1.wtr", "K\xC3\xA4se\nBrot\n"},
             {"kiv2.wtr", "www.k\nwww.b\n"}, {"hp.kiv", "www." + Lodz + "\n"}});
    ListStore store(dir.path());
    ImportList(store, dir.path(), NamesExportFile, LinksExportFile);
    EXPECT_EQ(dir.Read("dat1.kiv"), "K\xE4se\r\nBrot\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "www.k\r\nwww.b\r\n");

    ImportList(store, dir.path(), Version100File, Version100File);
    EXPECT_EQ(dir.Read("dat1.kiv"), "www." + Lodz + "\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "www." + Lodz + "\r\n");
}

// A pair saved by Notepad, each file with a byte-order mark: no part of the first name or link.
TEST(ListFormImport, ByteOrderMarksOfANotepadPairAreNoPartOfTheList)
{
    TempFolder dir;
    const std::string mark = "\xEF\xBB\xBF";
    dir.Put({{"dat1.kiv", "a\r\n"}, {"dat2.kiv", "1\r\n"},
             {"kiv1.wtr", mark + "M\xC3\xBCller\r\nB\xC3\xA4" "cker\r\n"},
             {"kiv2.wtr", mark + "http://www.m.example/\r\nhttp://www.b.example/\r\n"}});
    ListStore store(dir.path());
    ImportList(store, dir.path(), NamesExportFile, LinksExportFile);
    EXPECT_EQ(dir.Read("dat1.kiv"), "M\xFCller\r\nB\xE4" "cker\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "http://www.m.example/\r\nhttp://www.b.example/\r\n");
    EXPECT_EQ(store.FindLink({"M\xFCller", "http://www.m.example/"}), "http://www.m.example/");

    dir.Put({{"kiv1.wtr", mark + "M\xC3\xBCller\r\n" + Lodz + "\r\n"}});
    ImportList(store, dir.path(), NamesExportFile, LinksExportFile);
    EXPECT_EQ(dir.Read("dat1.kiv"), "M\xC3\xBCller\r\n" + Lodz + "\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "http://www.m.example/\r\nhttp://www.b.example/\r\n");
    EXPECT_EQ(store.FindLink({Lodz, "http://www.b.example/", 0, TextForm::Utf8, TextForm::Cp1252}), "http://www.b.example/");
}

// The list files themselves with a byte-order mark: the first name is shown, found, renamed and
// deleted as it reads.
TEST(ListFormCopiedIn, AByteOrderMarkIsNoPartOfTheFirstLine)
{
    TempFolder dir;
    dir.Put({{"dat1.kiv", "\xEF\xBB\xBF" + Lodz + "\r\nB\r\n"},
             {"dat2.kiv", "\xEF\xBB\xBFhttp://www.l.example/\r\nhttp://www.b.example/\r\n"}});
    ListStore store(dir.path());
    const Lines names = store.ReadNames();
    EXPECT_EQ(names.ToStrings(), (Strings{Lodz, "B"}));
    EXPECT_EQ(store.FindLink({Lodz, "http://www.l.example/", 0, TextForm::Utf8, TextForm::Utf8}), "http://www.l.example/");
    store.RenameEntry(Lodz, Lodz + "!", TextForm::Utf8, TextForm::Utf8);
    EXPECT_EQ(dir.Read("dat1.kiv"), Lodz + "!\r\nB\r\n");
    EXPECT_EQ(dir.Read("dat2.kiv"), "http://www.l.example/\r\nhttp://www.b.example/\r\n");
}

} // namespace
} // namespace hopolo
