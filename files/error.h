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

// What an action that gave up waiting for a folder did not do, as the user is told: the
// sentence that follows the one naming the folder.
inline constexpr const char* NothingChanged = "Es wurde nichts geändert; bitte versuchen Sie es gleich noch einmal.";

// An action that was not done, and changed nothing, for a reason the user can see to: the
// windows show the text and carry on, unlike every other Error, which ends the program.
class Refused : public Error {
public:
    using Error::Error;
};

// Another program (a second copy of this one, say) kept a folder locked for a change of its
// own for longer than a change here waits. Nothing was done, and the action may simply be
// tried again.
class FolderBusy : public Refused {
public:
    // situation names who holds what; undone says what the action did not do for it.
    FolderBusy(const std::string& situation, const std::string& undone)
        : Refused(situation + " " + undone), situation_(situation)
    {
    }

    // Who holds what, without what was not done: for a caller that tells the consequence in
    // its own words (a start, which ends).
    const std::string& Situation() const { return situation_; }

private:
    std::string situation_;
};

// The two files of a list do not belong together yet, and another program (a sync tool bringing
// a change from another machine, say) seems to be bringing them into line: the action could
// only hand out or write a name beside another entry's link. Nothing was done, and the action
// may simply be tried again in a moment.
class InTransit : public Refused {
public:
    // folder: where the list lies; undone: what the action did not do (NothingChanged, say).
    InTransit(const std::string& folder, const std::string& undone)
        : Refused("Die Liste im Ordner " + folder
                  + " wird anscheinend gerade von einem anderen Programm abgeglichen (etwa einem "
                    "Programm, das Ordner zwischen Rechnern abgleicht): ihre beiden Dateien passen noch "
                    "nicht zueinander. "
                  + undone)
    {
    }
};

// The copy of the list that an import or a reset keeps before it replaces the list could not be
// made. Neither the copy nor the change was made.
class NotSaved : public Refused {
public:
    using Refused::Refused;
};

} // namespace hopolo
