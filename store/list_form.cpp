#include "store/list_form.h"

#include "store/lines.h"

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

// The UTF-8 text as Windows-1252; throws Unstorable for the characters it lacks.
std::string ToCp1252(std::string_view utf8, std::string_view file)
{
    if (utf8.starts_with(ByteOrderMark))
        utf8.remove_prefix(ByteOrderMark.size());
    std::string bytes;
    bytes.reserve(utf8.size());
    std::string refused; // each character once, in UTF-8, in the order met
    for (size_t at = 0; at < utf8.size();) {
        const size_t high = NextHighByte(utf8, at);
        bytes.append(utf8.substr(at, high - at));
        if (high == utf8.size())
            break;
        const auto [c, length] = DecodeAt(utf8, high);
        const std::string_view character = utf8.substr(high, length);
        if (const int byte = Cp1252Byte(c); byte >= 0)
            bytes.push_back(char(byte));
        else if (refused.find(character) == std::string::npos)
            refused.append(character);
        at = high + length;
    }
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

bool IsUtf8Text(std::string_view bytes)
{
    bool several = false;
    for (size_t at = NextHighByte(bytes, 0); at < bytes.size(); at = NextHighByte(bytes, at)) {
        const size_t length = DecodeAt(bytes, at).second;
        if (length == 0)
            return false;
        several = true;
        at += length;
    }
    return several;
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

} // namespace hopolo
