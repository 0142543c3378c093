#pragma once

// What every dialog opened from the main window shares: a top-level window (with its own
// task-bar entry, unless it is owned by the main window), the program's blue and icon, a
// client area sized in twips, its controls made the one way, and the way back to the main
// window. Command1 does a dialog's work (Work); Command2 leaves it (Leave: by default it
// closes the dialog and brings the main window to the front). Enter, like Space, presses the
// focused button. Unless a dialog makes Command2 its default and cancel button, Enter
// elsewhere and Esc mean nothing.

#include "platform/messages.h"
#include "ui/names_list.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

class QKeyEvent;
class QRadioButton;

namespace hopolo {

class Manager;

class DialogWindow : public QWidget {
    Q_OBJECT
public:
    // Fixed: a window of its own with a close box. Sizable: also a minimize and a maximize
    // box. Dialog: a fixed dialog border with a close box, owned by the main window, so that
    // it has no task-bar entry of its own and stays in front of the main window.
    enum class Border { Fixed, Sizable, Dialog };

    // The window's object name is name, its client area clientWidthTwips x clientHeightTwips.
    DialogWindow(Manager& manager, const char* name, const QString& caption, int clientWidthTwips,
                 int clientHeightTwips, Border border = Border::Fixed);

protected:
    Manager& manager() { return manager_; }

    // Closes this dialog (it is destroyed) and brings the main window to the front.
    void CloseAndShowManager();

    // Runs a user action under the program's error rule.
    void Run(const std::function<void()>& action);

    // Makes Command1, which runs Work(), and Command2, which runs Leave(), at rectangles given
    // in pixels (TwipsRect).
    void AddCommands(const QString& workCaption, QRect work, QRect leave,
                     const QString& leaveCaption = QStringLiteral("Abbruch"));
    virtual void Work() = 0;
    virtual void Leave() { CloseAndShowManager(); }
    QPushButton* command1() const { return command1_; }
    QPushButton* command2() const { return command2_; }

    // A captioned frame in the program's blue with a single-line text box inside. Screen
    // readers announce the text box by the frame's caption. Rectangles in pixels; the text
    // box's is relative to the frame.
    QLineEdit* AddTextInFrame(const char* frameName, const QString& caption, QRect frame,
                              const char* textName, QRect text);
    // An option button in the window's one group, within which screen readers count it. As
    // the user moves through the group, the option that takes the focus becomes the chosen
    // one. place: in the window's coordinates.
    QRadioButton* AddOption(const char* name, const QString& caption, QRect place);
    NamesList* AddNamesList(const char* name, QRect place);

    // Places the client area at the given distance from the screen's top left corner, in
    // place of the window system's choice.
    void PlaceOnScreen(int leftTwips, int topTwips);

    // Makes Command2 the default and the cancel button: Esc presses it whatever has the focus,
    // and so does Enter when no button has it.
    void UseDefaultAndCancel();
    void keyPressEvent(QKeyEvent* event) override;

    // Tab goes from each widget to the next, in the order given.
    static void SetTabOrder(std::initializer_list<QWidget*> chain);

    // A message with an OK button.
    void Tell(const QString& text, MessageIcon icon);
    // A question with Ja and Nein and no icon; true for Ja.
    bool Ask(const QString& text);

    // The text of box as the bytes of one line of the list files, in form. Text that a line
    // cannot hold (a line break, or a character outside the code page of a Windows-1252 list) is
    // refused: the user is told, naming field, and nothing is given. A line end could only ever
    // be typed by pasting; it would split the entry and shift every later name against its
    // link. form: that of the file the text is to be found in, or for new text the list's
    // (ListStore::ListTextForm).
    std::optional<std::string> StorableLine(const QLineEdit* box, const QString& field,
                                            TextForm form = TextForm::Cp1252);

private:
    Manager& manager_;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    bool defaultAndCancel_ = false;
    QWidget* options_ = nullptr; // the options' container, made with the first one
};

} // namespace hopolo
