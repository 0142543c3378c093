#pragma once

// The window "Löschen": the names as they stand when it opens; the chosen entry, name and
// link, is deleted after a question.

#include "ui/dialogs/dialog_window.h"

namespace hopolo {

class DelDialog : public DialogWindow {
    Q_OBJECT
public:
    explicit DelDialog(Manager& manager);

private:
    void Work() override;

    NamesList* list1_;
};

} // namespace hopolo
