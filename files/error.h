#pragma once

#include <stdexcept>
#include <string>

namespace hopolo {

// The one error the program raises for anything that goes wrong with its files or the system.
// The text is German, UTF-8, and names what failed and on which file; the windows show it
// to the user as it stands and then end the program.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& text) : std::runtime_error(text) {}
};

// Another program (a second copy of this one, say) kept a folder locked for a change of its
// own for longer than a change here waits. Nothing was changed, and the action may simply be
// tried again: the windows show the text and carry on, unlike every other Error.
class FolderBusy : public Error {
public:
    using Error::Error;
};

// A file brought in holds characters the list cannot keep (its code page lacks them). Nothing
// was changed: the windows show the text and carry on, as for FolderBusy.
class Unstorable : public Error {
public:
    using Error::Error;
};

} // namespace hopolo
