#pragma once

// Building the list's files anew in the list's own form, from lines read in either form.

#include "store/lines.h"
#include "store/text_form.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo {

// The list's files as a change writes them, in the list's own form (Windows-1252, CR LF),
// built a line at a time from lines read in either form. The characters Windows-1252 lacks are
// gathered with the entries that hold them; Check then refuses the change, naming them.
class ListInForm {
public:
    std::string names;
    std::string links;

    void AddName(std::string_view name, TextForm form);
    // entry: the name beside the link (in nameForm), to name it should the link not fit.
    void AddLink(std::string_view link, TextForm form, std::string_view entry, TextForm nameForm);
    // Every entry of the files read, each name and each link as far as its file goes, but for
    // the entry at line left (counted from 0), when one is given.
    void AddEntries(const Lines& names, const Lines& links, std::optional<size_t> left = std::nullopt);
    // Throws Unstorable when a line held characters Windows-1252 lacks.
    void Check() const;

private:
    void Add(std::string& bytes, std::string_view line, TextForm form, std::string_view entry,
             TextForm entryForm);

    std::string lacking_;              // each character once, in UTF-8, in the order met
    std::vector<std::string> entries_; // the names of the entries holding them, in UTF-8
};

} // namespace hopolo
