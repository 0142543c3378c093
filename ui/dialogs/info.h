#pragma once

// The window "Morvane.Pc´s Software (Info)": the program's name, version and purpose, the
// maker's notice, and a button that opens the maker's web page. It belongs to the main window
// and has a fixed place on the screen.

#include "ui/dialogs/dialog_window.h"

namespace hopolo {

class InfoDialog : public DialogWindow {
    Q_OBJECT
public:
    explicit InfoDialog(Manager& manager);

private:
    void Work() override;
    // "OK" only closes: the main window stays where it is.
    void Leave() override { close(); }
};

} // namespace hopolo
