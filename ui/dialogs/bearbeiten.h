#pragma once

// The window "Beartbeiten": renames every entry of one name; the links stay.

#include "ui/dialogs/dialog_window.h"

#include <optional>
#include <string>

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
    // The bytes the names file holds for the name last put into "Name Jetzt:" from the list.
    std::optional<std::string> chosen_;
};

} // namespace hopolo
