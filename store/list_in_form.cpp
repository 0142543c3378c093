#include "store/list_in_form.h"

#include "store/cp1252.h"
#include "store/list_form.h"
#include "store/utf8.h"

#include <algorithm>

namespace hopolo {

void ListInForm::AddEntries(const Lines& names, const Lines& links, std::optional<size_t> left)
{
    for (size_t i = 0; i < std::max(names.size(), links.size()); ++i) {
        if (i == left)
            continue;
        const std::string_view name = i < names.size() ? names[i] : std::string_view();
        if (i < names.size())
            AddName(name, names.form());
        if (i < links.size())
            AddLink(links[i], links.form(), name, names.form());
    }
}

void ListInForm::AddName(std::string_view name, TextForm form)
{
    Add(names, name, form, name, form);
}

void ListInForm::AddLink(std::string_view link, TextForm form, std::string_view entry, TextForm nameForm)
{
    Add(links, link, form, entry, nameForm);
}

void ListInForm::Add(std::string& bytes, std::string_view line, TextForm form, std::string_view entry,
                     TextForm entryForm)
{
    if (form == TextForm::Cp1252) {
        bytes.append(line);
    } else {
        if (line.starts_with(ByteOrderMark))
            line.remove_prefix(ByteOrderMark.size());
        const std::string lacking = AppendCp1252(bytes, line);
        if (!lacking.empty()) {
            for (size_t at = 0; at < lacking.size();) {
                const size_t length = std::max<size_t>(1, DecodeAt(lacking, at).second);
                const std::string_view character = std::string_view(lacking).substr(at, length);
                if (lacking_.find(character) == std::string::npos)
                    lacking_.append(character);
                at += length;
            }
            std::string name = *InForm(entry, entryForm, TextForm::Utf8);
            if (std::string_view(name).starts_with(ByteOrderMark))
                name.erase(0, ByteOrderMark.size());
            if (std::find(entries_.begin(), entries_.end(), name) == entries_.end())
                entries_.push_back(std::move(name));
        }
    }
    bytes.append("\r\n");
}

void ListInForm::Check() const
{
    if (lacking_.empty())
        return;
    // A few entries are enough to find them; the rest show once these are mended.
    constexpr size_t Named = 3;
    std::string named;
    for (size_t i = 0; i < std::min(entries_.size(), Named); ++i)
        named += (i ? ", ( " : "( ") + entries_[i] + " )";
    if (entries_.size() > Named)
        named += ", \xE2\x80\xA6";
    const bool one = entries_.size() == 1;
    throw Unstorable((one ? "Der Eintrag " : "Die Einträge ") + named
                     + (one ? " enthält" : " enthalten") + " Zeichen, die Hopolo nicht speichern kann: "
                     + lacking_ + "\n" + (one ? "Löschen oder ändern Sie ihn" : "Löschen oder ändern Sie sie")
                     + ", damit Hopolo die Liste ändern kann.");
}

} // namespace hopolo
