#pragma once

// The window "Export": the whole list written into the user's home folder, as a readable
// text file or as the list-format pair the import reads back.

#include "ui/dialogs/dialog_window.h"

class QRadioButton;

namespace hopolo {

class ExportDialog : public DialogWindow {
    Q_OBJECT
public:
    explicit ExportDialog(Manager& manager);

private:
    void Work() override;

    QRadioButton* option1_;
    QRadioButton* option2_;
};

} // namespace hopolo
