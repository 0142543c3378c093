#pragma once

// The list files hold 8-bit text in the Western Windows code page (1252), or UTF-8 text when a
// file was made on Linux. These two functions are the only place where that text meets the
// windows' Unicode strings. Every Windows-1252 byte value decodes to a character (the five
// bytes the code page leaves unassigned become the C1 control characters of the same value),
// so bytes read and written back never change.

#include "store/text_form.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace hopolo::codepage {

// bytes as read from a file in form.
QString Decode(std::string_view bytes, TextForm form = TextForm::Cp1252);

// The bytes for text in form, or nothing when text holds a character the code page cannot store.
std::optional<std::string> Encode(const QString& text, TextForm form = TextForm::Cp1252);

} // namespace hopolo::codepage
