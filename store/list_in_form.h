#pragma once

// Building the list's files anew in the form a change writes them, from lines read in either form.

#include "store/lines.h"
#include "store/text_form.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo {

// What of a list Windows-1252 lacks: the names of the first entries that hold such characters
// (up to EntriesNoted of them, enough to tell the user of a few and that there are more) and
// their characters, each once, in the order met, all in UTF-8.
struct BeyondCodePage {
    static constexpr size_t EntriesNoted = 4;
    std::string characters;
    std::vector<std::string> entries;
};

// The list's files as a change writes them, built a line at a time from lines read in either
// form, with CR LF line ends: in Windows-1252, as the Windows program wrote every list, when it
// holds every line of both files; else both in UTF-8, which holds any character, so that no
// entry keeps a change of the others from being written. Both files are always in one form.
class ListInForm {
public:
    std::string names;
    std::string links;

    void AddName(std::string_view name, TextForm form);
    // entry: the name beside the link (in nameForm), to name it should the link hold characters
    // Windows-1252 lacks.
    void AddLink(std::string_view link, TextForm form, std::string_view entry, TextForm nameForm);
    // Every entry of the files read, each name and each link as far as its file goes, but for
    // the entry at line left (counted from 0), when one is given.
    void AddEntries(const Lines& names, const Lines& links, std::optional<size_t> left = std::nullopt);
    // Once every line is added: makes sure each file reads in the form it is written in (a
    // Windows-1252 file that would read as UTF-8 is written in UTF-8; a UTF-8 file that would
    // read as Windows-1252 begins with a byte-order mark), and gives that form.
    TextForm Finish();
    TextForm form() const { return form_; }
    // What the lines added hold that Windows-1252 lacks; nothing when they hold none.
    std::optional<BeyondCodePage> Beyond() const;

private:
    void Add(std::string& bytes, std::string_view line, TextForm form, std::string_view entry,
             TextForm entryForm);
    // The lines so far, and every line from now on, in UTF-8.
    void SwitchToUtf8();
    void NoteBeyond(std::string_view lacking, std::string_view entry, TextForm entryForm);

    static constexpr size_t EntriesNoted = BeyondCodePage::EntriesNoted;
    TextForm form_ = TextForm::Cp1252;
    BeyondCodePage beyond_;
};

} // namespace hopolo
