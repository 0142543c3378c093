#include "platform/messages.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace hopolo {

namespace {

// The width a box needs for its whole title in the title bar, beside the window's icon and
// buttons: a short message in the program's small font makes a box so narrow that the window
// manager would cut the title short. Title bars draw in the desktop's title font, mostly bold.
int TitleBarWidth(const QString& title)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 5 * metrics.height() + 16;
}

} // namespace

Answer QtMessageBoxes::Show(QWidget* owner, const QString& text, MessageButtons buttons,
                            MessageIcon icon)
{
    QMessageBox box(owner);
    box.setWindowTitle(QString::fromUtf8(MessageTitle));
    // The program's texts end their lines with CR LF, as its files do; a label breaks at LF.
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case MessageIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    box.setWindowModality(Qt::ApplicationModal);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()), 0, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());

    if (buttons == MessageButtons::Ok) {
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        box.exec();
        return Answer::Ok;
    }
    if (buttons == MessageButtons::ListFolderOrHome) {
        QPushButton* list = box.addButton(QStringLiteral("Ordner der Liste"), QMessageBox::AcceptRole);
        QPushButton* home = box.addButton(QString::fromUtf8("Persönlicher Ordner"), QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(QStringLiteral("Abbruch"), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == list ? Answer::ListFolder
               : box.clickedButton() == home ? Answer::HomeFolder
                                             : Answer::No;
    }
    QPushButton* yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? Answer::Yes : Answer::No;
}

} // namespace hopolo
