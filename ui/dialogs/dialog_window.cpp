#include "ui/dialogs/dialog_window.h"

#include "platform/twips.h"
#include "resources/program_icon.h"
#include "ui/look.h"
#include "ui/main/manager.h"

namespace hopolo {

DialogWindow::DialogWindow(Manager& manager, const QString& caption, int clientWidthTwips,
                           int clientHeightTwips, Border border)
    : QWidget(nullptr), manager_(manager)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    const QSize client = TwipsSize(clientWidthTwips, clientHeightTwips);
    if (border == Border::Sizable) {
        flags |= Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
        resize(client);
    } else {
        setFixedSize(client);
    }
    setWindowFlags(flags);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    setWindowIcon(ProgramIcon());
    UseProgramBlue(this);
}

void DialogWindow::CloseAndShowManager()
{
    close();
    manager_.ShowManager();
}

void DialogWindow::Run(const std::function<void()>& action)
{
    Guard(manager_.services(), this, action);
}

} // namespace hopolo
