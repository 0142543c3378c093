/*
 * Builds the names and links file bytes a line at a time, in Windows-1252 while every added line
 * fits it. On the first UTF-8 line it cannot hold, it records what was missing, converts
 * everything built so far to UTF-8, and continues in UTF-8. AddEntries feeds AddName and AddLink,
 * and both go through Add. NoteBeyond gathers the missing characters and up to EntriesNoted entry
 * names for Beyond. Finish must follow the last line added, since it may still switch the form and
 * prepend byte-order marks.
 */
#include "store/list_in_form.h"

#include "store/cp1252.h"
#include "store/list_form.h"
#include "store/utf8.h"

#include <algorithm>

namespace hopolo {

namespace {

// The characters of the UTF-8 text that Windows-1252 lacks, each once, in UTF-8.
std::string LackingIn(std::string_view utf8)
{
    std::string lacking;
    for (size_t at = NextHighByte(utf8, 0); at < utf8.size(); at = NextHighByte(utf8, at)) {
        const auto [c, length] = DecodeAt(utf8, at);
        const size_t taken = std::max<size_t>(1, length);
        const std::string_view character = utf8.substr(at, taken);
        if (length != 0 && Cp1252Byte(c) < 0 && lacking.find(character) == std::string::npos)
            lacking.append(character);
        at += taken;
    }
    return lacking;
}

// The bytes of a UTF-8 file that reads as UTF-8: a byte-order mark first where its text alone
// would read as Windows-1252 (a single letter of another script glued to Latin letters).
void KeepUtf8(std::string& bytes)
{
    if (NeedsByteOrderMark(bytes))
        bytes.insert(0, ByteOrderMark);
}

} // namespace

void ListInForm::AddEntries(const Lines& names, const Lines& links, std::optional<size_t> left)
{
    // Runs to the end of the longer file. When left is nullopt the comparison is never true, so no
    // line is skipped.
    for (size_t i = 0; i < std::max(names.size(), links.size()); ++i) {
        if (i == left)
            continue;
        // A link past the end of the names file is noted under an empty name.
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
    // A mark read at the head of a line would otherwise land in the middle of the built file.
    if (form == TextForm::Utf8 && line.starts_with(ByteOrderMark))
        line.remove_prefix(ByteOrderMark.size());
    if (form == TextForm::Cp1252) {
        if (form_ == TextForm::Cp1252)
            bytes.append(line);
        else
            bytes.append(Cp1252ToUtf8(line));
    } else if (form_ == TextForm::Cp1252) {
        const size_t before = bytes.size();
        const std::string lacking = AppendCp1252(bytes, line);
        if (!lacking.empty()) {
            NoteBeyond(lacking, entry, entryForm);
            // The partly appended Windows-1252 bytes are cut off before the switch, so they are
            // not converted along with the earlier lines.
            bytes.resize(before);
            SwitchToUtf8();
            bytes.append(line);
        }
    } else {
        bytes.append(line);
        // Once enough entries are noted, the scan is skipped; NoteBeyond would ignore the result
        // anyway.
        if (beyond_.entries.size() < EntriesNoted)
            if (const std::string lacking = LackingIn(line); !lacking.empty())
                NoteBeyond(lacking, entry, entryForm);
    }
    bytes.append("\r\n");
}

void ListInForm::SwitchToUtf8()
{
    form_ = TextForm::Utf8;
    names = Cp1252ToUtf8(names);
    links = Cp1252ToUtf8(links);
}

void ListInForm::NoteBeyond(std::string_view lacking, std::string_view entry, TextForm entryForm)
{
    // Both characters and names stop being collected here, so Beyond holds only the characters of
    // the first EntriesNoted entries.
    if (beyond_.entries.size() >= EntriesNoted)
        return;
    for (size_t at = 0; at < lacking.size();) {
        const size_t length = std::max<size_t>(1, DecodeAt(lacking, at).second);
        const std::string_view character = lacking.substr(at, length);
        if (beyond_.characters.find(character) == std::string::npos)
            beyond_.characters.append(character);
        at += length;
    }
    std::string name = *InForm(entry, entryForm, TextForm::Utf8);
    if (std::string_view(name).starts_with(ByteOrderMark))
        name.erase(0, ByteOrderMark.size());
    // The same name noted twice, for example once for itself and once for its link, is listed
    // once.
    if (std::find(beyond_.entries.begin(), beyond_.entries.end(), name) == beyond_.entries.end())
        beyond_.entries.push_back(std::move(name));
}

TextForm ListInForm::Finish()
{
    // Windows-1252 bytes that happen to read as UTF-8 ("Ã©", typed so) would change their text.
    if (form_ == TextForm::Cp1252
        && (FormOf(names).text == TextForm::Utf8 || FormOf(links).text == TextForm::Utf8))
        SwitchToUtf8();
    if (form_ == TextForm::Utf8) {
        KeepUtf8(names);
        KeepUtf8(links);
    }
    return form_;
}

std::optional<BeyondCodePage> ListInForm::Beyond() const
{
    if (beyond_.characters.empty())
        return std::nullopt;
    return beyond_;
}

} // namespace hopolo
