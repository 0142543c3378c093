#pragma once

// Reading and writing UTF-8 a character at a time, as the list files' text forms need it.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace hopolo {

inline constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Decodes the character of several bytes that starts at bytes[at]: its value and its length,
// or a length of 0 when the bytes there are no valid UTF-8 (overlong forms, surrogates and
// values beyond U+10FFFF included).
std::pair<char32_t, size_t> DecodeAt(std::string_view bytes, size_t at);

// Where the next byte beyond ASCII is, from at on; bytes.size() when there is none.
size_t NextHighByte(std::string_view bytes, size_t at);

// The length of the UTF-8 character a byte beyond ASCII starts; 0 when it starts none.
size_t LengthOfLead(unsigned char lead);

// Adds the character c (below U+10000) to bytes in UTF-8.
void AppendUtf8(std::string& bytes, char32_t c);

} // namespace hopolo
