// Lists as users have them: made on Linux in UTF-8 (LF or CR LF, a byte-order mark or none) in
// the languages and signs people use, or on Windows in Windows-1252, some of whose text happens
// to be valid UTF-8. Each is read as its writer meant it, and each change leaves both files in
// one form with every name as meant beside its link.

#include "store/list_form.h"
#include "store/list_store.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace hopolo {
namespace {

using test::TempFolder;
using Strings = std::vector<std::string>;

// How a list's files were written.
enum class Written { Utf8Lf, Utf8CrLf, Utf8WithMarkCrLf, Windows };

std::string InUtf8(std::string_view line, TextForm form)
{
    return *InForm(line, form, TextForm::Utf8);
}

// lines (meant, in UTF-8) as one file in form, each ended by end.
std::string FileOf(const Strings& lines, TextForm form, const std::string& end = "\r\n")
{
    std::string bytes;
    for (const std::string& line : lines)
        bytes += *InForm(line, TextForm::Utf8, form) + end;
    return bytes;
}

std::string FileOf(const Strings& lines, Written written)
{
    switch (written) {
    case Written::Utf8Lf:
        return FileOf(lines, TextForm::Utf8, "\n");
    case Written::Utf8CrLf:
        return FileOf(lines, TextForm::Utf8);
    case Written::Utf8WithMarkCrLf:
        return "\xEF\xBB\xBF" + FileOf(lines, TextForm::Utf8);
    case Written::Windows:
        return FileOf(lines, TextForm::Cp1252);
    }
    return {};
}

// The form a change writes: Windows-1252 when it holds every name and link.
TextForm FormFor(const Strings& names, const Strings& links)
{
    const auto fits = [](const std::string& line) { return InForm(line, TextForm::Utf8, TextForm::Cp1252).has_value(); };
    const bool all = std::all_of(names.begin(), names.end(), fits) && std::all_of(links.begin(), links.end(), fits);
    return all ? TextForm::Cp1252 : TextForm::Utf8;
}

struct MeantList {
    const char* label;
    Written written;
    Strings names; // as meant, in UTF-8
    Strings links;
    TextForm found; // the names file's form as read
};

void PrintTo(const MeantList& c, std::ostream* os) { *os << c.label; }

class ListAsMeant : public testing::TestWithParam<MeantList> {
protected:
    TempFolder dir_;

    // The list as the store reads it, the names and the links in UTF-8.
    void ExpectRead(ListStore& store, const Strings& names, const Strings& links, const std::string& after)
    {
        const ListLines list = store.ReadList();
        const Lines& read = list.names;
        ASSERT_EQ(read.size(), names.size()) << after;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(InUtf8(read[i], read.form()), names[i]) << after;
            const std::string link = store.FindLink(EntryAt(list, i));
            EXPECT_EQ(InUtf8(link, store.LinkForm()), links[i]) << after << ": " << names[i];
        }
    }

    // Both files as a change writes the list: one form, CR LF, every name beside its link. (A
    // UTF-8 file that began with a byte-order mark keeps it while it is only added to.)
    void ExpectWritten(ListStore& store, const Strings& names, const Strings& links, const std::string& after)
    {
        const TextForm form = FormFor(names, links);
        const auto text = [&](const char* file) {
            std::string bytes = dir_.Read(file);
            if (form == TextForm::Utf8 && bytes.starts_with("\xEF\xBB\xBF"))
                bytes.erase(0, 3);
            return bytes;
        };
        EXPECT_EQ(text("dat1.kiv"), FileOf(names, form)) << after;
        EXPECT_EQ(text("dat2.kiv"), FileOf(links, form)) << after;
        ExpectRead(store, names, links, after);
    }
};

TEST_P(ListAsMeant, IsReadAsMeantAndEveryChangeKeepsItSo)
{
    const MeantList& c = GetParam();
    const std::string namesFile = FileOf(c.names, c.written);
    const std::string linksFile = FileOf(c.links, c.written);
    dir_.Put({{"dat1.kiv", namesFile}, {"dat2.kiv", linksFile}});
    ListStore store(dir_.path());

    EXPECT_EQ(store.ReadNames().form(), c.found);
    ExpectRead(store, c.names, c.links, "read");
    EXPECT_EQ(dir_.Read("dat1.kiv"), namesFile);
    EXPECT_EQ(dir_.Read("dat2.kiv"), linksFile);

    // As the dialogs take new text: in the list's form.
    Strings names = c.names;
    Strings links = c.links;
    const TextForm typed = store.ListTextForm();
    EXPECT_EQ(typed, c.found);
    const auto inTyped = [&](const std::string& text) { return *InForm(text, TextForm::Utf8, typed); };

    store.AppendEntry(inTyped("Neue Straße"), inTyped("http://www.straße.example/"), typed);
    names.push_back("Neue Straße");
    links.push_back("http://www.straße.example/");
    ExpectWritten(store, names, links, "added");

    store.DeleteEntry(EntryAt(store.ReadList(), 0));
    names.erase(names.begin());
    links.erase(links.begin());
    ExpectWritten(store, names, links, "first deleted");

    store.RenameEntry(std::string(store.ReadNames()[0]), inTyped("Umbenannt – Größe"), store.ReadNames().form(),
                      typed);
    names[0] = "Umbenannt – Größe";
    ExpectWritten(store, names, links, "renamed");
}

constexpr TextForm Cp1252 = TextForm::Cp1252;
constexpr TextForm Utf8 = TextForm::Utf8;

INSTANTIATE_TEST_SUITE_P(
    Lists, ListAsMeant,
    testing::Values(
        MeantList{"GermanUtf8Lf", Written::Utf8Lf, {"Bäckerei Müller", "Grüße aus Köln", "Straße & Weg"},
                  {"http://www.bäckerei-müller.example/", "http://köln.example/", "http://www.weg.example/"}, Utf8},
        MeantList{"GermanUtf8CrLf", Written::Utf8CrLf, {"Bäckerei Müller", "Grüße aus Köln", "Straße & Weg"},
                  {"http://www.bäckerei-müller.example/", "http://köln.example/", "http://www.weg.example/"}, Utf8},
        MeantList{"FrenchUtf8Lf", Written::Utf8Lf, {"Crème brûlée", "Café de l'Église", "Noël « Fête »", "Œuvres"},
                  {"www.creme.example", "www.église.example", "www.noël.example", "www.œuvres.example"}, Utf8},
        MeantList{"PolishUtf8Lf", Written::Utf8Lf, {"Łódź", "Gdańsk", "Kraków – Wawel"},
                  {"http://www.łódź.example/", "http://gdańsk.example/", "http://wawel.example/"}, Utf8},
        MeantList{"PolishUtf8CrLf", Written::Utf8CrLf, {"Łódź", "Gdańsk", "Kraków – Wawel"},
                  {"http://www.łódź.example/", "http://gdańsk.example/", "http://wawel.example/"}, Utf8},
        MeantList{"CzechUtf8Lf", Written::Utf8Lf, {"Plzeň", "České Budějovice", "Řízek"},
                  {"www.plzen.example", "www.budejovice.example", "www.řízek.example"}, Utf8},
        MeantList{"TurkishUtf8Lf", Written::Utf8Lf, {"İstanbul", "Şişli Çarşı", "Iğdır"},
                  {"www.istanbul.example", "www.sisli.example", "www.igdir.example"}, Utf8},
        MeantList{"RussianUtf8Lf", Written::Utf8Lf, {"Москва", "Санкт-Петербург", "Новости в России"},
                  {"http://москва.example/", "http://spb.example/", "http://novosti.example/"}, Utf8},
        MeantList{"GreekUtf8CrLf", Written::Utf8CrLf, {"Αθήνα", "Θεσσαλονίκη", "Widerstand 100 Ω"},
                  {"www.athina.example", "www.thessaloniki.example", "www.ohm.example"}, Utf8},
        // A UTF-8 list whose first name is an emoji: every umlaut as meant.
        MeantList{"EmojiFirstUtf8Lf", Written::Utf8Lf, {"🎵 Musik", "Müller", "Bäcker"},
                  {"www.musik.example", "www.müller.example", "www.bäcker.example"}, Utf8},
        MeantList{"EmojiFirstUtf8CrLf", Written::Utf8CrLf, {"🎵 Musik", "Müller", "Bäcker"},
                  {"www.musik.example", "www.müller.example", "www.bäcker.example"}, Utf8},
        MeantList{"SymbolsUtf8Lf", Written::Utf8Lf, {"★ Favoriten", "✓ Erledigt", "Preis → 5 €"},
                  {"www.stern.example", "www.erledigt.example", "www.preis.example"}, Utf8},
        MeantList{"NotepadUtf8WithMark", Written::Utf8WithMarkCrLf, {"Müller", "Größe", "Łódź"},
                  {"www.müller.example", "www.größe.example", "www.lodz.example"}, Utf8},
        // Windows-1252 lists whose text happens to be valid UTF-8.
        MeantList{"WindowsCafe", Written::Windows, {"CAFÉ…", "Bar"}, {"www.cafe.example", "www.bar.example"}, Cp1252},
        MeantList{"WindowsTuev", Written::Windows, {"TÜV®", "ÖKO–Test"}, {"www.tuev.example", "www.oeko.example"},
                  Cp1252},
        MeantList{"WindowsSpass", Written::Windows, {"SPAß…", "Gruß…", "Spaß™"},
                  {"www.spass.example", "www.gruss.example", "www.spass2.example"}, Cp1252},
        MeantList{"WindowsVoila", Written::Windows, {"voilà…»", "Bar"}, {"www.voila.example", "www.bar.example"},
                  Cp1252},
        // And ones that are not.
        MeantList{"WindowsMuenchen", Written::Windows, {"MÜNCHEN–Berlin", "Bar"},
                  {"www.muenchen.example", "www.bar.example"}, Cp1252},
        MeantList{"WindowsGerman", Written::Windows, {"Morvane.Pc´s Software", "Bäcker", "Müller"},
                  {"http://www.morvane-pc.de/", "www.bäcker.example", "www.müller.example"}, Cp1252},
        MeantList{"Ascii", Written::Windows, {"Alpha", "Beta", "Gamma"}, {"www.a.example", "www.b.example", "www.c.example"},
                  Cp1252}),
    [](const testing::TestParamInfo<MeantList>& info) { return info.param.label; });

// Lists nothing needs to change: a start and a lookup leave both files where and as they are.
struct UntouchedCase {
    const char* label;
    std::string names;
    std::string links;
};

void PrintTo(const UntouchedCase& c, std::ostream* os) { *os << c.label; }

class UntouchedList : public testing::TestWithParam<UntouchedCase> {};

ino_t InodeOf(const std::filesystem::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

TEST_P(UntouchedList, IsNeitherRewrittenByAStartNorByALookup)
{
    const UntouchedCase& c = GetParam();
    TempFolder dir;
    dir.Put({{"dat1.kiv", c.names}, {"dat2.kiv", c.links}});
    const ino_t names = InodeOf(dir / "dat1.kiv");
    const ino_t links = InodeOf(dir / "dat2.kiv");
    const auto before = dir.Tree();

    ListStore store(dir.path());
    store.RecoverListFiles();
    EXPECT_EQ(store.CheckListFiles(), ListStore::Check::Present);
    const ListLines list = store.ReadList();
    ASSERT_FALSE(list.names.empty());
    store.KeptInUtf8();
    store.ListTextForm();
    EXPECT_FALSE(store.FindLink(EntryAt(list, 0)).empty());

    EXPECT_EQ(dir.Tree(), before);
    EXPECT_EQ(InodeOf(dir / "dat1.kiv"), names);
    EXPECT_EQ(InodeOf(dir / "dat2.kiv"), links);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, UntouchedList,
    testing::Values(UntouchedCase{"AsciiOnly", "Alpha\r\nBeta\r\n", "www.a\r\nwww.b\r\n"},
                    UntouchedCase{"AsciiOnlyLf", "Alpha\nBeta\n", "www.a\nwww.b\n"},
                    UntouchedCase{"OneOddNameFromWindows", "CAF\xC9\x85\r\n", "www.cafe\r\n"},
                    UntouchedCase{"OneOddNameInUtf8", "T\xDC\xAE\n", "www.t\n"},
                    UntouchedCase{"OneEmojiNameInUtf8", "\xF0\x9F\x8E\xB5 Musik\n", "www.musik\n"}),
    [](const testing::TestParamInfo<UntouchedCase>& info) { return info.param.label; });

// What a change writes reads back as written, whatever was typed: a UTF-8 file whose text alone
// would read as Windows-1252 gets a byte-order mark, and Windows-1252 bytes that would read as
// UTF-8 are written in UTF-8.
struct ReadBackCase {
    const char* label;
    std::string names;
    std::string links;
    std::function<void(ListStore&)> change;
    std::string namesAfter;
    std::string linksAfter;
    Strings shown; // in UTF-8
};

void PrintTo(const ReadBackCase& c, std::ostream* os) { *os << c.label; }

class WrittenList : public testing::TestWithParam<ReadBackCase> {};

TEST_P(WrittenList, ReadsBackAsWritten)
{
    const ReadBackCase& c = GetParam();
    TempFolder dir;
    dir.Put({{"dat1.kiv", c.names}, {"dat2.kiv", c.links}});
    ListStore store(dir.path());
    c.change(store);
    EXPECT_EQ(dir.Read("dat1.kiv"), c.namesAfter);
    EXPECT_EQ(dir.Read("dat2.kiv"), c.linksAfter);
    const Lines read = store.ReadNames();
    Strings shown;
    for (size_t i = 0; i < read.size(); ++i)
        shown.push_back(InUtf8(read[i], read.form()));
    EXPECT_EQ(shown, c.shown);
}

// "Tܮ": a Syriac letter glued to a Latin one, as "TÜ®" in Windows-1252 reads.
const std::string OddName = "T\xDC\xAE";

INSTANTIATE_TEST_SUITE_P(
    Lists, WrittenList,
    testing::Values(
        ReadBackCase{"OddNameLeftAloneInUtf8", "\xE2\x98\x85\r\n" + OddName + "\r\n", "www.s\r\nwww.t\r\n",
                     [](ListStore& s) { s.DeleteEntry({"\xE2\x98\x85", "www.s", 0, TextForm::Utf8, TextForm::Cp1252}); },
                     "\xEF\xBB\xBF" + OddName + "\r\n", "www.t\r\n", {OddName}},
        ReadBackCase{"OddNameAddedToAsciiInUtf8", "a\r\n", "www.a\r\n",
                     [](ListStore& s) { s.AppendEntry(OddName, "www.t", TextForm::Utf8); },
                     "\xEF\xBB\xBF" "a\r\n" + OddName + "\r\n", "www.a\r\nwww.t\r\n", {"a", OddName}},
        ReadBackCase{"OddLinkAddedInUtf8", "a\r\n", "www.a\r\n",
                     [](ListStore& s) { s.AppendEntry("b", "www." + OddName, TextForm::Utf8); },
                     "a\r\nb\r\n", "\xEF\xBB\xBFwww.a\r\nwww." + OddName + "\r\n", {"a", "b"}},
        ReadBackCase{"OddNameAddedToAUtf8List", "\xE2\x98\x85\r\n", "www.s\r\n",
                     [](ListStore& s) { s.AppendEntry(OddName, "www.t", TextForm::Utf8); },
                     "\xE2\x98\x85\r\n" + OddName + "\r\n", "www.s\r\nwww.t\r\n", {"\xE2\x98\x85", OddName}},
        // "Ã©" typed into a list of the Windows program.
        ReadBackCase{"Windows1252ThatWouldReadAsUtf8", "a\r\n", "www.a\r\n",
                     [](ListStore& s) { s.AppendEntry("\xC3\xA9", "www.e", TextForm::Cp1252); },
                     "a\r\n\xC3\x83\xC2\xA9\r\n", "www.a\r\nwww.e\r\n", {"a", "\xC3\x83\xC2\xA9"}},
        ReadBackCase{"Windows1252ThatWouldReadAsUtf8Renamed", "a\r\nb\r\n", "www.a\r\nwww.b\r\n",
                     [](ListStore& s) { s.RenameEntry("b", "\xC3\xA9"); }, "a\r\n\xC3\x83\xC2\xA9\r\n",
                     "www.a\r\nwww.b\r\n", {"a", "\xC3\x83\xC2\xA9"}}),
    [](const testing::TestParamInfo<ReadBackCase>& info) { return info.param.label; });

} // namespace
} // namespace hopolo
