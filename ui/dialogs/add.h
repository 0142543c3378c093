#pragma once

// The window "Hinzufügen": a new entry's name and link, checked and added at the end of the list.

#include "ui/dialogs/dialog_window.h"

class QLineEdit;

namespace hopolo {

class AddDialog : public DialogWindow {
    Q_OBJECT
public:
    explicit AddDialog(Manager& manager);

    // A name or link counts as not given when it is empty, one space or three spaces.
    static bool IsBlank(const QString& text);
    // A link must begin with one of the schemes or "www." the program knows, in any case.
    static bool HasKnownBeginning(const QString& link);

private:
    void Work() override;

    QLineEdit* text1_;
    QLineEdit* text2_;
};

} // namespace hopolo
