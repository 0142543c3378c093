#include "store/utf8.h"

#include <cstdint>
#include <cstring>

namespace hopolo {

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

} // namespace hopolo
