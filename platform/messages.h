#pragma once

// Message boxes: the program's only way of telling the user something. Each is modal, carries
// the program's title and German button labels, and answers with the button pressed.

#include <QString>

class QWidget;

namespace hopolo {

inline constexpr const char* MessageTitle = "Kiv-Soft Hopolo 3.01";

// ListFolderOrHome: which of the two folders an import takes its list from, "Ordner der Liste"
// (Answer::ListFolder) or "Persönlicher Ordner" (Answer::HomeFolder), or "Abbruch" (Answer::No).
enum class MessageButtons { Ok, YesNo, ListFolderOrHome };
enum class MessageIcon { None, Information, Critical };
enum class Answer { Ok, Yes, No, ListFolder, HomeFolder };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Shows text over owner (may be null) and waits for the answer. Closing a box with a choice
    // without choosing counts as No.
    virtual Answer Show(QWidget* owner, const QString& text, MessageButtons buttons,
                        MessageIcon icon) = 0;
};

// The real boxes, drawn by Qt.
class QtMessageBoxes : public MessageBoxes {
public:
    Answer Show(QWidget* owner, const QString& text, MessageButtons buttons,
                MessageIcon icon) override;
};

} // namespace hopolo
