#pragma once

// Reading and writing UTF-8 a character at a time, as the list files' text forms need it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace hopolo {

inline constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The length of the valid UTF-8 character of several bytes that starts at bytes[at] (2 to 4), or
// 0 when there is none: no lead byte there, a byte that does not continue it, an overlong form,
// a surrogate, a value beyond U+10FFFF, or a character the bytes end inside. The second byte's
// range rules out the last three (as Unicode's table of well-formed sequences gives it).
inline size_t ValidLengthAt(std::string_view bytes, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned char lead = byte(0);
    size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // below: overlong
        else if (lead == 0xED)
            high = 0x9F; // above: surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // below: overlong
        else if (lead == 0xF4)
            high = 0x8F; // above: beyond U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() - at < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    return length;
}

// The value of the valid character of length bytes at bytes[at] (ValidLengthAt).
inline char32_t ValueAt(std::string_view bytes, size_t at, size_t length)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    char32_t c = byte(0) & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
        c = (c << 6) | (byte(i) & 0x3F);
    return c;
}

// Decodes the character of several bytes that starts at bytes[at]: its value and its length,
// or a length of 0 when the bytes there are no valid UTF-8 (ValidLengthAt).
inline std::pair<char32_t, size_t> DecodeAt(std::string_view bytes, size_t at)
{
    const size_t length = ValidLengthAt(bytes, at);
    return {length == 0 ? 0 : ValueAt(bytes, at, length), length};
}

// Where the next byte beyond ASCII is, from at on; bytes.size() when there is none.
inline size_t NextHighByte(std::string_view bytes, size_t at)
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

// The length of the UTF-8 character a byte beyond ASCII starts; 0 when it starts none.
size_t LengthOfLead(unsigned char lead);

// Adds the character c (below U+10000) to bytes in UTF-8.
void AppendUtf8(std::string& bytes, char32_t c);

} // namespace hopolo
