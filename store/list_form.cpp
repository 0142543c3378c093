#include "store/list_form.h"

#include "store/lines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace hopolo {

namespace {

// The characters Windows-1252 keeps at bytes 80 to 9F. The five bytes it leaves unassigned read
// as the control characters of the same value, as the windows decode them, so they come back as
// those bytes.
constexpr std::array<std::pair<char32_t, unsigned char>, 32> HighBytes{{
    {0x20AC, 0x80}, {0x0081, 0x81}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84},
    {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89},
    {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x008D, 0x8D}, {0x017D, 0x8E},
    {0x008F, 0x8F}, {0x0090, 0x90}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93},
    {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
    {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x009D, 0x9D},
    {0x017E, 0x9E}, {0x0178, 0x9F},
}};

// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int Cp1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (const auto& [character, byte] : HighBytes)
        if (character == c)
            return byte;
    return -1;
}

// Decodes the character of several bytes that starts at bytes[at]: its value and its length,
// or a length of 0 when the bytes there are no valid UTF-8 (overlong forms, surrogates and
// values beyond U+10FFFF included).
std::pair<char32_t, size_t> DecodeAt(std::string_view bytes, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    size_t length;
    char32_t c;
    char32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (bytes.size() - at < length)
        return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, length};
}

// Where the next byte beyond ASCII is, from at on; bytes.size() when there is none.
size_t NextHighByte(std::string_view bytes, size_t at)
{
    // Eight bytes at a time: lists are mostly ASCII.
    constexpr uint64_t HighBits = 0x8080808080808080u;
    while (bytes.size() - at >= 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        if (word & HighBits)
            break;
        at += 8;
    }
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80)
        ++at;
    return at;
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The length of the UTF-8 character a byte beyond ASCII starts; 0 when it starts none.
size_t LengthOfLead(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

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

void AppendUtf8(std::string& bytes, char32_t c)
{
    if (c < 0x80) {
        bytes.push_back(char(c));
    } else if (c < 0x800) {
        bytes.push_back(char(0xC0 | (c >> 6)));
        bytes.push_back(char(0x80 | (c & 0x3F)));
    } else {
        bytes.push_back(char(0xE0 | (c >> 12)));
        bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        bytes.push_back(char(0x80 | (c & 0x3F)));
    }
}

// The character a Windows-1252 byte stands for.
char32_t Cp1252Character(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return HighBytes[byte - 0x80].first;
    return byte;
}

std::string Cp1252ToUtf8(std::string_view line)
{
    std::string bytes;
    bytes.reserve(line.size() + line.size() / 8);
    for (const char byte : line)
        AppendUtf8(bytes, Cp1252Character(static_cast<unsigned char>(byte)));
    return bytes;
}

// Adds the UTF-8 text to bytes as Windows-1252; gives the characters the code page lacks, each
// once, in UTF-8 (bytes then holds nothing for them).
std::string AppendCp1252(std::string& bytes, std::string_view utf8)
{
    std::string lacking;
    for (size_t at = 0; at < utf8.size();) {
        const size_t high = NextHighByte(utf8, at);
        bytes.append(utf8.substr(at, high - at));
        if (high == utf8.size())
            break;
        auto [c, length] = DecodeAt(utf8, high);
        if (length == 0) // no UTF-8 there: the byte stands for itself
            c = 0xFFFD, length = 1;
        const std::string_view character = utf8.substr(high, length);
        if (const int byte = Cp1252Byte(c); byte >= 0)
            bytes.push_back(char(byte));
        else if (lacking.find(character) == std::string::npos)
            lacking.append(character);
        at = high + length;
    }
    return lacking;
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
