#pragma once

// Lists made elsewhere, beside the form this program keeps its lists in. The list files hold
// Windows-1252 text with CR LF line ends, as the Windows program wrote them. A list written on
// Linux may end its lines with LF only, or hold UTF-8 text: such a file is read as it is, each
// file by its own form, and written in the list's form only by a change the user makes, both
// files whole, so that what this program adds can never change how the lines already there read.

#include "files/error.h"
#include "store/lines.h"
#include "store/text_form.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo {

class Lines;

// What a file's bytes are written in, found a block at a time.
class FormScan {
public:
    void Add(std::string_view block);
    // After the last block: UTF-8 when the bytes are valid UTF-8 whose characters of several
    // bytes are all such as a list could mean (IsUtf8Text), and there is at least one.
    TextForm Form() const;
    // LF line ends: at least one LF, and no CR at all.
    bool LfEnds() const { return lf_ && !cr_; }

private:
    std::string pending_; // the first bytes of a character the next block completes
    size_t seen_ = 0;     // the bytes of the blocks before
    bool invalid_ = false;
    bool several_ = false;
    bool cr_ = false;
    bool lf_ = false;
};

// The form of one file.
struct FileForm {
    bool lfEnds = false;
    TextForm text = TextForm::Cp1252;
    // CR LF line ends (or no line end at all) and Windows-1252: what this program writes.
    bool IsListForm() const { return !lfEnds && text == TextForm::Cp1252; }
};

FileForm FormOf(std::string_view bytes);
// The form of the bytes scan was given.
FileForm FormFound(const FormScan& scan);
// The form of the file lines were read from, as the store found it.
FileForm FormOf(const Lines& lines);

// True when bytes are valid UTF-8 and hold at least one character of several bytes, every one
// of them a character a list written in Windows-1252 could mean too: Latin letters with their
// accents (a leading byte-order mark too), the code page's modifier letters, punctuation, currency and letterlike symbols,
// number forms and arrows. Text in Windows-1252 is rarely valid UTF-8, as its letters beyond
// ASCII stand alone between ASCII bytes; where it is by accident ("ß" before "…"), it reads as
// characters of other scripts, and is Windows-1252 still.
bool IsUtf8Text(std::string_view bytes);

// The bytes in the list's own form: LF line ends (in bytes with no CR at all) become CR LF, and
// UTF-8 text (IsUtf8Text) becomes Windows-1252, a leading byte-order mark dropped. Nothing when
// bytes are in that form already (every file of this program, and every file of plain ASCII or
// Windows-1252 text with CR LF). Throws Unstorable, naming file and the characters, when the
// text holds characters Windows-1252 lacks.
std::optional<std::string> InListForm(std::string_view bytes, std::string_view file);

// One line's text, read in from, in the form to; nothing when to is Windows-1252 and lacks one
// of its characters. A byte-order mark at its start is dropped on the way to Windows-1252.
std::optional<std::string> InForm(std::string_view line, TextForm from, TextForm to);

} // namespace hopolo
