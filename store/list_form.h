#pragma once

// Lists made elsewhere, in the form this program keeps its lists in. The list files hold
// Windows-1252 text with CR LF line ends, as the Windows program wrote them. A list written on
// Linux may end its lines with LF only, or hold UTF-8 text: such a file is converted once, when
// the program takes it on, so that what it adds later (CR LF, Windows-1252 bytes) can never
// change how the lines already there read.

#include "files/error.h"

#include <optional>
#include <string>
#include <string_view>

namespace hopolo {

// True when bytes are valid UTF-8 and hold at least one character of several bytes. Text in
// Windows-1252 almost never is: its letters beyond ASCII stand alone, between ASCII bytes.
bool IsUtf8Text(std::string_view bytes);

// The bytes in the list's own form: LF line ends (in bytes with no CR at all) become CR LF, and
// UTF-8 text (IsUtf8Text) becomes Windows-1252, a leading byte-order mark dropped. Nothing when
// bytes are in that form already (every file of this program, and every file of plain ASCII or
// Windows-1252 text with CR LF). Throws Unstorable, naming file and the characters, when the
// text holds characters Windows-1252 lacks.
std::optional<std::string> InListForm(std::string_view bytes, std::string_view file);

} // namespace hopolo
