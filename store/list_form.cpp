#include "store/list_form.h"

#include "store/cp1252.h"
#include "store/lines.h"
#include "store/utf8.h"

namespace hopolo {

namespace {

// Characters a list written in Windows-1252 could mean: what UTF-8 text from such a list holds.
// A Windows-1252 letter before one or two of the code page's symbols reads as a character of
// another script (NKo, Hebrew, CJK and so on), never as one of these.
bool CouldMean(char32_t c)
{
    return (c >= 0x0080 && c <= 0x024F)    // Latin-1 Supplement, Latin Extended-A and -B
        || c == 0x02C6 || c == 0x02DC      // the code page's two modifier letters
        || (c >= 0x1E00 && c <= 0x1EFF)    // Latin Extended Additional
        || (c >= 0x2000 && c <= 0x206F)    // General Punctuation
        || (c >= 0x20A0 && c <= 0x20CF)    // Currency Symbols
        || (c >= 0x2100 && c <= 0x21FF);   // Letterlike Symbols, Number Forms, Arrows
}

// The UTF-8 text as Windows-1252; throws Unstorable for the characters it lacks.
std::string ToCp1252(std::string_view utf8, std::string_view file)
{
    if (utf8.starts_with(ByteOrderMark))
        utf8.remove_prefix(ByteOrderMark.size());
    std::string bytes;
    bytes.reserve(utf8.size());
    const std::string refused = AppendCp1252(bytes, utf8);
    if (!refused.empty())
        throw Unstorable("Die Datei ( " + std::string(file)
                         + " ) enthält Zeichen, die Hopolo nicht speichern kann: " + refused);
    return bytes;
}

std::string WithCrLf(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 16 + 2);
    for (const char c : bytes) {
        if (c == '\n')
            text.push_back('\r');
        text.push_back(c);
    }
    return text;
}

} // namespace

void FormScan::Add(std::string_view block)
{
    const size_t seen = seen_;
    seen_ += block.size();
    // A byte-order mark is meant only before everything else.
    const auto meant = [](char32_t c, size_t at) { return CouldMean(c) || (c == 0xFEFF && at == 0); };
    if (!cr_)
        cr_ = block.find('\r') != std::string_view::npos;
    if (!lf_)
        lf_ = block.find('\n') != std::string_view::npos;
    if (invalid_)
        return;
    size_t at = 0;
    if (!pending_.empty()) {
        const size_t length = LengthOfLead(static_cast<unsigned char>(pending_.front()));
        while (pending_.size() < length && at < block.size())
            pending_.push_back(block[at++]);
        if (pending_.size() < length)
            return;
        const auto [c, decoded] = DecodeAt(pending_, 0);
        pending_.clear();
        if (decoded == 0 || !meant(c, seen - (length - at))) {
            invalid_ = true;
            return;
        }
        several_ = true;
    }
    for (at = NextHighByte(block, at); at < block.size(); at = NextHighByte(block, at)) {
        const size_t length = LengthOfLead(static_cast<unsigned char>(block[at]));
        if (length != 0 && block.size() - at < length) {
            pending_.assign(block.substr(at));
            return;
        }
        const auto [c, decoded] = DecodeAt(block, at);
        if (decoded == 0 || !meant(c, seen + at)) {
            invalid_ = true;
            return;
        }
        several_ = true;
        at += decoded;
    }
}

TextForm FormScan::Form() const
{
    return !invalid_ && several_ && pending_.empty() ? TextForm::Utf8 : TextForm::Cp1252;
}

FileForm FormFound(const FormScan& scan)
{
    return {scan.LfEnds(), scan.Form()};
}

FileForm FormOf(std::string_view bytes)
{
    FormScan scan;
    scan.Add(bytes);
    return FormFound(scan);
}

FileForm FormOf(const Lines& lines)
{
    return {lines.lineEnd() == LineEnd::Lf && lines.bytes().find('\n') != std::string_view::npos, lines.form()};
}

bool IsUtf8Text(std::string_view bytes)
{
    return FormOf(bytes).text == TextForm::Utf8;
}

std::optional<std::string> InListForm(std::string_view bytes, std::string_view file)
{
    const bool lfEnds = LineEndOf(bytes) == LineEnd::Lf && bytes.find('\n') != std::string_view::npos;
    const bool utf8 = IsUtf8Text(bytes);
    if (!lfEnds && !utf8)
        return std::nullopt;
    std::string text = utf8 ? ToCp1252(bytes, file) : std::string(bytes);
    return lfEnds ? WithCrLf(text) : text;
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
