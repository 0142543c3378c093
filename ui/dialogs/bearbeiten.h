#pragma once

// The window "Beartbeiten": renames every entry of one name; the links stay.

#include "ui/dialogs/dialog_window.h"

class QLineEdit;

namespace hopolo {

class BearbeitenDialog : public DialogWindow {
    Q_OBJECT
public:
    explicit BearbeitenDialog(Manager& manager);

private:
    void Work() override;
    void CopySelectedName();

    NamesList* list1_;
    QLineEdit* text1_;
    QLineEdit* text2_;
};

} // namespace hopolo
