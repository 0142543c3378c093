#include "store/cp1252.h"

#include "store/utf8.h"

#include <array>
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

} // namespace

int Cp1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    for (const auto& [character, byte] : HighBytes)
        if (character == c)
            return byte;
    return -1;
}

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

} // namespace hopolo
