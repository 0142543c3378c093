#include "ui/dialogs/dialog_window.h"

#include "platform/codepage.h"
#include "platform/twips.h"
#include "resources/program_icon.h"
#include "ui/look.h"
#include "ui/manager/manager.h"
#include "ui/names_list.h"

#include <qdrawutil.h>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QScreen>

namespace hopolo {

namespace {

// A frame with a caption, drawn flat on the program's blue: an etched line all around, broken
// by the caption at the top left. (The style's own group box tints its inside.)
class CaptionedFrame : public QGroupBox {
public:
    CaptionedFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent)
    {
        UseProgramBlue(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const int lineY = metrics.height() / 2;
        qDrawShadeRect(&painter, QRect(0, lineY, width(), height() - lineY), palette(), true, 1);

        const QRect captionRect(6, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
        painter.fillRect(captionRect, palette().color(QPalette::Window));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(captionRect, Qt::AlignCenter | Qt::TextShowMnemonic, title());
    }
};

// A single-line text box that a screen reader hears taking the focus. Tabbed into, a box
// selects its text, and Qt 6.4 tells of that selection before it tells of the focus; Orca then
// takes the box for focused already and says nothing of it but "Tab", where it would say its
// caption. An empty box has nothing to select: it takes the focus without selecting, and the
// focus is the first thing told of it.
class TextBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        const Qt::FocusReason reason = event->reason();
        const bool selects = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                             reason == Qt::ShortcutFocusReason;
        if (selects && text().isEmpty()) {
            QFocusEvent plain(event->type(), Qt::OtherFocusReason);
            QLineEdit::focusInEvent(&plain);
            return;
        }
        QLineEdit::focusInEvent(event);
    }
};

// The container of a window's option buttons: it draws nothing and takes no input. A screen
// reader counts an option among the controls of its container ("1 von 2", not "1 von 4" with
// the buttons beside it); unnamed, the group itself is not announced.
class OptionGroup : public QWidget {
public:
    using QWidget::QWidget;
};

// Every dialog is announced as a dialog window named by its caption, as the message boxes are.
// (Qt takes a plain top-level widget for an unnamed panel.) The options' container is a group.
QAccessibleInterface* DialogAccessible(const QString&, QObject* object)
{
    if (auto* group = dynamic_cast<OptionGroup*>(object))
        return new QAccessibleWidget(group, QAccessible::Grouping);
    auto* dialog = qobject_cast<DialogWindow*>(object);
    if (!dialog || !dialog->isWindow())
        return nullptr;
    return new QAccessibleWidget(dialog, QAccessible::Dialog);
}

} // namespace

DialogWindow::DialogWindow(Manager& manager, const char* name, const QString& caption,
                           int clientWidthTwips, int clientHeightTwips, Border border)
    : QWidget(border == Border::Dialog ? &manager : nullptr), manager_(manager)
{
    static const bool announced = (QAccessible::installFactory(DialogAccessible), true);
    Q_UNUSED(announced);
    // A window with a parent is owned by it: the window system shows it in front of its
    // owner and gives it no task-bar entry of its own.
    Qt::WindowFlags flags = (border == Border::Dialog ? Qt::Dialog : Qt::Window) |
                            Qt::CustomizeWindowHint | Qt::WindowTitleHint |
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
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    setWindowIcon(ProgramIcon());
    setFont(ProgramFont());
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

void DialogWindow::AddCommands(const QString& workCaption, QRect work, QRect leave,
                               const QString& leaveCaption)
{
    command1_ = new QPushButton(workCaption, this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(work);
    connect(command1_, &QPushButton::clicked, this, [this] { Run([this] { Work(); }); });

    command2_ = new QPushButton(leaveCaption, this);
    command2_->setObjectName(QStringLiteral("Command2"));
    command2_->setGeometry(leave);
    connect(command2_, &QPushButton::clicked, this, [this] { Run([this] { Leave(); }); });
}

QLineEdit* DialogWindow::AddTextInFrame(const char* frameName, const QString& caption,
                                        QRect frame, const char* textName, QRect text)
{
    auto* box = new CaptionedFrame(caption, this);
    box->setObjectName(QString::fromLatin1(frameName));
    box->setGeometry(frame);

    auto* edit = new TextBox(box);
    edit->setObjectName(QString::fromLatin1(textName));
    edit->setGeometry(text);
    edit->setAccessibleName(caption);
    return edit;
}

namespace {

// An option button that becomes the chosen one when it takes the focus, by Tab, by the arrow
// keys or because its window opens with the focus on it.
class OptionButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QRadioButton::focusInEvent(event);
        setChecked(true);
    }
};

} // namespace

QRadioButton* DialogWindow::AddOption(const char* name, const QString& caption, QRect place)
{
    // The options lie in a container of their own, so that each is counted within its group.
    // It stands at the window's top left corner and reaches as far as the options do: every
    // option keeps its place in the window, and the controls beside them lie outside it.
    if (!options_) {
        options_ = new OptionGroup(this);
        options_->setObjectName(QStringLiteral("Options"));
        options_->setGeometry(0, 0, 0, 0);
    }
    options_->resize(options_->size().expandedTo(QSize(place.right() + 1, place.bottom() + 1)));

    auto* option = new OptionButton(caption, options_);
    option->setObjectName(QString::fromLatin1(name));
    option->setGeometry(place);
    // A button fills its background with the button colour; an option shows the window's.
    option->setBackgroundRole(QPalette::Window);
    UseProgramBlue(option);
    return option;
}

NamesList* DialogWindow::AddNamesList(const char* name, QRect place)
{
    auto* list = new NamesList(this);
    list->setObjectName(QString::fromLatin1(name));
    list->setGeometry(place);
    return list;
}

void DialogWindow::PlaceOnScreen(int leftTwips, int topTwips)
{
    const QPoint corner = manager_.screen()->geometry().topLeft();
    setGeometry(QRect(corner + QPoint(Px(leftTwips), Px(topTwips)), size()));
}

void DialogWindow::UseDefaultAndCancel()
{
    defaultAndCancel_ = true;
    command2_->setDefault(true);
}

void DialogWindow::keyPressEvent(QKeyEvent* event)
{
    // A button ignores Enter unless it is a default button (which none of these is), so Enter
    // comes here from the focused control.
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       event->modifiers() == Qt::KeypadModifier;
    const bool enter = plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    if (enter) {
        // Enter presses the focused button, as Space does; held down, only once.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) {
            if (!event->isAutoRepeat())
                focused->click();
            return;
        }
    }
    if (defaultAndCancel_) {
        if (event->key() == Qt::Key_Escape || enter) {
            command2_->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void DialogWindow::SetTabOrder(std::initializer_list<QWidget*> chain)
{
    QWidget* previous = nullptr;
    for (QWidget* next : chain) {
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    }
}

void DialogWindow::Tell(const QString& text, MessageIcon icon)
{
    manager_.services().messages.Show(this, text, MessageButtons::Ok, icon);
}

bool DialogWindow::Ask(const QString& text)
{
    return manager_.services().messages.Show(this, text, MessageButtons::YesNo,
                                             MessageIcon::None) == Answer::Yes;
}

std::optional<std::string> DialogWindow::StorableLine(const QLineEdit* box, const QString& field,
                                                      TextForm form)
{
    const QString text = box->text();
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        Tell(QStringLiteral("Das Feld ( %1 ) darf keinen Zeilenumbruch enthalten!").arg(field),
             MessageIcon::Information);
        return std::nullopt;
    }
    if (std::optional<std::string> bytes = codepage::Encode(text, form))
        return bytes;

    QString refused;
    for (char32_t c : text.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (!codepage::Encode(character, form) && !refused.contains(character))
            refused += character;
    }
    Tell(QStringLiteral("Das Feld ( %1 ) enthält Zeichen, die Hopolo nicht speichern kann: %2")
             .arg(field, refused),
         MessageIcon::Information);
    return std::nullopt;
}

} // namespace hopolo
