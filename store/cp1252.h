#pragma once

// The Western Windows code page (1252), in which the list files keep their text: each of its
// bytes and the character it stands for.

#include <string>
#include <string_view>

namespace hopolo {

// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int Cp1252Byte(char32_t c);

// The character a Windows-1252 byte stands for.
char32_t Cp1252Character(unsigned char byte);

// The Windows-1252 text line in UTF-8.
std::string Cp1252ToUtf8(std::string_view line);

// Adds the UTF-8 text to bytes as Windows-1252; gives the characters the code page lacks, each
// once, in UTF-8 (bytes then holds nothing for them).
std::string AppendCp1252(std::string& bytes, std::string_view utf8);

} // namespace hopolo
