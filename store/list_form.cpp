#include "store/list_form.h"

#include "store/cp1252.h"
#include "store/lines.h"
#include "store/list_in_form.h"
#include "store/utf8.h"

#include <cstring>
#include <utility>

namespace hopolo {

namespace {

// Characters UTF-8 text holds wherever they stand: Latin letters with their accents, the marks
// that put accents on letters, signs, and emoji. The accidents of Windows-1252 give some of them
// too ("Ä…" reads as "ą"), but no text in that code page holds them: an accented capital is
// followed by letters, not by the code page's signs.
bool MeantAnywhere(char32_t c)
{
    return c <= 0x017F                     // Latin-1 Supplement and Latin Extended-A
        || c == 0x01A0 || c == 0x01A1 || c == 0x01AF || c == 0x01B0 // Vietnamese horns
        || (c >= 0x01CD && c <= 0x01DC)    // Pinyin's tones
        || (c >= 0x0218 && c <= 0x021B)    // Romanian's commas below
        || (c >= 0x02B0 && c <= 0x036F)    // modifier letters, combining accents
        || (c >= 0x1E00 && c <= 0x1EFF)    // Latin Extended Additional
        || (c >= 0x2000 && c <= 0x2BFF)    // punctuation, currency, letterlike, arrows, maths,
                                           // shapes, symbols, dingbats
        || (c >= 0x2E00 && c <= 0x2E7F)    // Supplemental Punctuation
        || (c >= 0xFE00 && c <= 0xFE0F)    // variation selectors (emoji presentation)
        || c == 0xFFFD                     // the replacement character
        || c >= 0x10000;                   // emoji and the rest: four bytes, never by accident
}

constexpr bool IsAsciiLetter(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

} // namespace

FormScan::Side FormScan::SideOf(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0x80)
        return Side::Character;
    return IsAsciiLetter(b) ? Side::Letter : Side::Apart;
}

// A letter of another script (or of Latin Extended-B, IPA) is meant in a word of its own
// script, or standing apart; glued alone to Latin letters it is what Windows-1252 gives by
// accident: "CAFÉ…", "TÜV®", "Spaß™".
bool FormScan::MeantBeside(Side left, Side right)
{
    if (left == Side::Character || right == Side::Character)
        return true;
    return left != Side::Letter && right != Side::Letter;
}

void FormScan::Take(char32_t c, size_t at, Side left, std::string_view block, size_t end)
{
    // Latin-1's letters and signs are the code page's own.
    if (!beyond_ && (c < 0xA0 || c > 0xFF) && Cp1252Byte(c) < 0)
        beyond_ = true;
    if (meant_)
        return;
    if (c == 0xFEFF) {
        // A byte-order mark is meant only before everything else.
        meant_ = at == 0;
    } else if (MeantAnywhere(c)) {
        meant_ = true;
    } else if (left == Side::Character) {
        meant_ = true;
    } else if (end < block.size()) {
        meant_ = MeantBeside(left, SideOf(block[end]));
    } else {
        waiting_ = true;
        waitingLeft_ = left;
    }
}

void FormScan::Add(std::string_view block)
{
    if (block.empty())
        return;
    const size_t seen = seen_;
    seen_ += block.size();
    if (!cr_)
        cr_ = std::memchr(block.data(), '\r', block.size()) != nullptr;
    if (!lf_)
        lf_ = std::memchr(block.data(), '\n', block.size()) != nullptr;
    if (invalid_)
        return;
    const auto leftOf = [&](size_t at) { return at == 0 ? last_ : SideOf(block[at - 1]); };
    size_t at = 0;
    if (!pending_.empty()) {
        const size_t length = LengthOfLead(static_cast<unsigned char>(pending_.front()));
        const size_t before = pending_.size();
        while (pending_.size() < length && at < block.size())
            pending_.push_back(block[at++]);
        if (pending_.size() < length)
            return;
        const auto [c, decoded] = DecodeAt(pending_, 0);
        pending_.clear();
        if (decoded == 0) {
            invalid_ = true;
            return;
        }
        Take(c, seen - before, pendingLeft_, block, at);
    } else if (waiting_) {
        waiting_ = false;
        meant_ = MeantBeside(waitingLeft_, SideOf(block.front()));
    }
    for (at = NextHighByte(block, at); at < block.size();) {
        high_ = true;
        const size_t length = ValidLengthAt(block, at);
        if (length == 0) {
            const size_t needed = LengthOfLead(static_cast<unsigned char>(block[at]));
            if (needed == 0 || block.size() - at >= needed) {
                invalid_ = true;
                return;
            }
            pending_.assign(block.substr(at));
            pendingLeft_ = leftOf(at);
            last_ = Side::Character;
            return;
        }
        // Once both are known, only whether the rest is valid UTF-8 is left to find.
        if (!meant_ || !beyond_)
            Take(ValueAt(block, at, length), seen + at, leftOf(at), block, at + length);
        at += length;
        if (at < block.size() && static_cast<unsigned char>(block[at]) < 0x80)
            at = NextHighByte(block, at);
    }
    last_ = SideOf(block.back());
}

TextForm FormScan::Form() const
{
    if (!ValidUtf8() || !high_)
        return TextForm::Cp1252;
    const bool meant = meant_ || (waiting_ && MeantBeside(waitingLeft_, Side::Apart));
    return meant ? TextForm::Utf8 : TextForm::Cp1252;
}

FileForm FormFound(const FormScan& scan)
{
    return {scan.LfEnds(), scan.Form(), scan.ValidUtf8(), scan.Ascii(), scan.BeyondCp1252()};
}

FileForm FormOf(std::string_view bytes)
{
    FormScan scan;
    scan.Add(bytes);
    return FormFound(scan);
}

FileForm FormOf(const Lines& lines)
{
    FileForm form;
    form.lfEnds = lines.lineEnd() == LineEnd::Lf && lines.bytes().find('\n') != std::string_view::npos;
    form.text = lines.form();
    return form;
}

bool NeedsByteOrderMark(std::string_view utf8)
{
    const FileForm form = FormOf(utf8);
    return form.validUtf8 && !form.ascii && form.text == TextForm::Cp1252;
}

bool ReadsInFormAfterAppend(const FileForm& before, std::string_view added, TextForm form)
{
    if (before.ascii && NextHighByte(added, 0) == added.size())
        return true;
    TextForm after;
    if (!before.validUtf8) {
        after = TextForm::Cp1252;
    } else if (before.text == TextForm::Utf8) {
        after = FormOf(added).validUtf8 ? TextForm::Utf8 : TextForm::Cp1252;
    } else {
        // Nothing before them that UTF-8 text means: the added lines decide, read as they stand
        // in the file, after a line end.
        FormScan scan;
        scan.Add("\n");
        scan.Add(added);
        after = scan.Form();
    }
    return after == form;
}

std::pair<std::string, std::string> InListForm(std::string names, std::string links)
{
    const FileForm namesForm = FormOf(names);
    const FileForm linksForm = FormOf(links);
    if (namesForm.IsListForm() && linksForm.IsListForm())
        return {std::move(names), std::move(links)};
    Lines namesLines(names);
    Lines linksLines(links);
    namesLines.SetForm(namesForm.text);
    linksLines.SetForm(linksForm.text);
    ListInForm list;
    list.names.reserve(names.size() + namesLines.size() + 2);
    list.links.reserve(links.size() + linksLines.size() + 2);
    for (size_t i = 0; i < namesLines.size(); ++i)
        list.AddName(namesLines[i], namesLines.form());
    for (size_t i = 0; i < linksLines.size(); ++i)
        list.AddLink(linksLines[i], linksLines.form(), i < namesLines.size() ? namesLines[i] : std::string_view(),
                     namesLines.form());
    list.Finish();
    return {std::move(list.names), std::move(list.links)};
}

std::optional<std::string> InForm(std::string_view line, TextForm from, TextForm to)
{
    if (from == to)
        return std::string(line);
    if (to == TextForm::Utf8)
        return Cp1252ToUtf8(line);
    if (line.starts_with(ByteOrderMark))
        line.remove_prefix(ByteOrderMark.size());
    std::string bytes;
    bytes.reserve(line.size());
    if (!AppendCp1252(bytes, line).empty())
        return std::nullopt;
    return bytes;
}

} // namespace hopolo
