#pragma once

// What every dialog opened from the main window shares: a top-level window of its own
// (with its own task-bar entry), the program's blue and icon, a client area sized in twips,
// and the way back to the main window. Command1 does a dialog's work; Command2 closes it.

#include <QWidget>

#include <functional>

namespace hopolo {

class Manager;

class DialogWindow : public QWidget {
    Q_OBJECT
public:
    enum class Border { Fixed, Sizable };

    DialogWindow(Manager& manager, const QString& caption, int clientWidthTwips,
                 int clientHeightTwips, Border border = Border::Fixed);

protected:
    Manager& manager() { return manager_; }

    // Closes this dialog (it is destroyed) and brings the main window to the front.
    void CloseAndShowManager();

    // Runs a user action under the program's error rule.
    void Run(const std::function<void()>& action);

private:
    Manager& manager_;
};

} // namespace hopolo
