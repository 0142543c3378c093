#pragma once

// The list files hold 8-bit text in the Western Windows code page (1252). These two functions
// are the only place where that text meets the windows' Unicode strings. Every byte value
// decodes to a character (the five bytes the code page leaves unassigned become the C1
// control characters of the same value), so bytes read and written back never change.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace hopolo::codepage {

QString Decode(std::string_view bytes);

// The bytes for text, or nothing when text holds a character the code page cannot store.
std::optional<std::string> Encode(const QString& text);

} // namespace hopolo::codepage
