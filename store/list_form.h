#pragma once

// Lists made elsewhere, beside the form this program keeps its lists in. The list files hold
// Windows-1252 text with CR LF line ends, as the Windows program wrote them. A list written on
// Linux may end its lines with LF only, or hold UTF-8 text: such a file is read as it is, each
// file by its own form, and written only by a change the user makes, both files whole, so that
// what this program adds can never change how the lines already there read.
//
// Which of the two forms a file's text is in is decided for the whole file, as a reader of it
// would decide: bytes that are no valid UTF-8 are Windows-1252; valid UTF-8 is UTF-8 when it
// begins with a byte-order mark, or when a character of several bytes in it is one that UTF-8
// text holds where it stands. Windows-1252 text is valid UTF-8 only by accident: an accented
// capital or ß (C2-DF) directly before one of the code page's signs (80-BF), or a small accented
// letter (E0-EF) before two of them, which reads as a single character of another script (IPA,
// Syriac, NKo, Hebrew, CJK and so on) glued to Latin letters. UTF-8 text holds Latin letters
// with their accents, signs, emoji, and the letters of other scripts in whole words.

#include "files/error.h"
#include "store/lines.h"
#include "store/text_form.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hopolo {

class Lines;

// What a file's bytes are written in, found a block at a time. Given the bytes of a file and
// then those added to its end, it finds what it would find given the whole file at once.
class FormScan {
public:
    void Add(std::string_view block);
    // After the last block: UTF-8 when the bytes are valid UTF-8 and begin with a byte-order
    // mark or hold a character that UTF-8 text means where it stands (see above).
    TextForm Form() const;
    // LF line ends: at least one LF, and no CR at all.
    bool LfEnds() const { return lf_ && !cr_; }
    // The bytes are valid UTF-8: ASCII, or characters of several bytes as UTF-8 writes them.
    bool ValidUtf8() const { return !invalid_ && pending_.empty(); }
    // No byte beyond ASCII.
    bool Ascii() const { return !high_; }
    // UTF-8 text (Form) that holds a character Windows-1252 lacks.
    bool BeyondCp1252() const { return beyond_ && Form() == TextForm::Utf8; }

private:
    // What stands beside a character of several bytes: nothing that joins it to a word (a line
    // end, a space, a digit, a sign), an ASCII letter, or another character of several bytes.
    enum class Side : unsigned char { Apart, Letter, Character };
    static Side SideOf(char byte);
    static bool MeantBeside(Side left, Side right);

    // The character c of several bytes at the file's byte position at, what stands left of it,
    // and the block it ends in at end.
    void Take(char32_t c, size_t at, Side left, std::string_view block, size_t end);

    std::string pending_;    // the first bytes of a character the next block completes
    Side pendingLeft_ = Side::Apart;
    size_t seen_ = 0;        // the bytes of the blocks before
    Side last_ = Side::Apart; // what the blocks before end with
    bool invalid_ = false;
    bool high_ = false;
    bool meant_ = false;     // a character of several bytes that UTF-8 text means where it stands
    bool beyond_ = false;
    // A letter of another script at the very end, whose right side the next block tells.
    bool waiting_ = false;
    Side waitingLeft_ = Side::Apart;
    bool cr_ = false;
    bool lf_ = false;
};

// The form of one file.
struct FileForm {
    bool lfEnds = false;
    TextForm text = TextForm::Cp1252;
    bool validUtf8 = true; // see FormScan
    bool ascii = true;
    bool beyondCp1252 = false;
    // CR LF line ends (or no line end at all) and Windows-1252: what this program writes of a
    // list Windows-1252 can hold.
    bool IsListForm() const { return !lfEnds && text == TextForm::Cp1252; }
    // The same for form: for UTF-8 also a file of ASCII only, which reads the same in both.
    bool IsListForm(TextForm form) const
    {
        return form == TextForm::Cp1252 ? IsListForm() : !lfEnds && (text == TextForm::Utf8 || ascii);
    }
};

FileForm FormOf(std::string_view bytes);
// The form of the bytes scan was given.
FileForm FormFound(const FormScan& scan);
// The line ends and the text form of the file lines were read from, as the store found them.
FileForm FormOf(const Lines& lines);

// True when the bytes, UTF-8 text, would read as Windows-1252 without a byte-order mark first
// (a single letter of another script glued to Latin letters, and nothing else beyond ASCII).
bool NeedsByteOrderMark(std::string_view utf8);

// True when a file of form before still reads in form once added (whole lines, starting a line)
// is appended to it, or holds ASCII only then, which reads the same in both forms.
bool ReadsInFormAfterAppend(const FileForm& before, std::string_view added, TextForm form);

// The import's sources in the form a change would write them: byte for byte when both are
// in the list's own form (every file of this program and its Windows forerunners); else both
// anew, CR LF, in Windows-1252 when it holds every line of both, else in UTF-8 (ListInForm).
std::pair<std::string, std::string> InListForm(std::string names, std::string links);

// One line's text, read in from, in the form to; nothing when to is Windows-1252 and lacks one
// of its characters. A byte-order mark at its start is dropped on the way to Windows-1252.
std::optional<std::string> InForm(std::string_view line, TextForm from, TextForm to);

} // namespace hopolo
