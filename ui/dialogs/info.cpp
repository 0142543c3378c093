#include "ui/dialogs/info.h"

#include "platform/services.h"
#include "platform/twips.h"
#include "resources/program_icon.h"
#include "store/list_store.h"
#include "ui/look.h"
#include "ui/manager/manager.h"

#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPixmap>

namespace hopolo {

namespace {

QLabel* AddLabel(QWidget* window, const char* name, const QString& text, QRect place)
{
    auto* label = new QLabel(text, window);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setFont(ProgramFont(9.75, true));
    UseProgramBlue(label);
    return label;
}

// One line of an etched rule, place given in pixels.
QWidget* AddRuleLine(QWidget* window, const char* name, QRect place, QColor colour)
{
    auto* line = new QWidget(window);
    line->setObjectName(QString::fromLatin1(name));
    line->setGeometry(place);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    return line;
}


// The buttons are drawn in the graphical style: a face in their own colour, with raised
// edges that sink while the button is pressed, and a dotted frame on the focused one. Their
// text is black, as it must read on that light face whatever the desktop's colours are.
const char* ButtonStyle = "QPushButton { background-color: rgb(45, 236, 236); color: black;"
                          " border: 2px outset rgb(192, 192, 192); outline: 1px dotted black; }"
                          "QPushButton:pressed { border-style: inset; }";

} // namespace

InfoDialog::InfoDialog(Manager& manager)
    : DialogWindow(manager, "info", QString::fromUtf8("Morvane.Pc´s Software (Info)"), 5730, 3555,
                   Border::Dialog)
{
    QLabel* title = AddLabel(this, "lblTitle", QStringLiteral("Hopolo"),
                             TwipsRect(120, 240, 3885, 480));
    QLabel* version = AddLabel(this, "lblVersion", QStringLiteral("Version : 3.01"),
                               TwipsRect(120, 780, 3885, 225));
    // As the window opens, a screen reader reads the texts of its labels, but none of fewer
    // than three words: it takes those for a control's caption. So the title is read with the
    // version line below it, as the eye reads the two.
    version->setAccessibleName(QStringLiteral("Hopolo Version : 3.01"));
    QLabel* description = AddLabel(
        this, "lblDescription",
        QStringLiteral("Hopolo ist ein Tool zum verwalten der Webseiten, die man so im Alltag "
                       "braucht! "),
        TwipsRect(120, 1125, 3885, 1170));
    QLabel* disclaimer = AddLabel(this, "lblDisclaimer",
                                  QString::fromUtf8("Copyright © 2001 - 2003\n"
                                                    "Morvane.Pc´s Software\n")
                                      + QString::fromLatin1(MakerLink),
                                  TwipsRect(240, 2640, 3870, 825));

    // The picture box fits itself to the icon, inside its sunken edge of two pixels.
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picture->setLineWidth(2);
    picture->setPixmap(QPixmap::fromImage(DrawProgramIcon()));
    picture->setAlignment(Qt::AlignCenter);
    picture->setGeometry(TwipsRect(5040, 120, 540, 540));
    picture->setFocusPolicy(Qt::StrongFocus);
    picture->setAccessibleName(QStringLiteral("Hopolo"));

    // An etched rule: a grey line with a white one of two pixels just below it.
    QWidget* grey = AddRuleLine(this, "Line1(1)", QRect(Px(90), Px(2445), Px(5654) - Px(90), 1),
                                QColor(128, 128, 128));
    QWidget* white = AddRuleLine(this, "Line1(0)", QRect(Px(105), Px(2460), Px(5654) - Px(105), 2),
                                 Qt::white);

    AddCommands(QStringLiteral("Kiv-Soft"), TwipsRect(4320, 3120, 1260, 345),
                TwipsRect(4320, 2640, 1260, 345), QStringLiteral("OK"));
    for (QPushButton* button : {command1(), command2()}) {
        button->setFont(ProgramFont(8.25, true));
        button->setStyleSheet(QString::fromLatin1(ButtonStyle));
    }
    UseDefaultAndCancel();

    // Stacked from the back to the front.
    for (QWidget* layer : std::initializer_list<QWidget*>{disclaimer, version, white, title,
                                                          description, grey, command1(), picture,
                                                          command2()})
        layer->raise();

    SetTabOrder({command1(), picture, command2()});
    command1()->setFocus();
    PlaceOnScreen(2340, 1935);
}

void InfoDialog::Work()
{
    Services& services = manager().services();
    // The maker's page goes to the hand-over as it is, from the program's own folder.
    OpenLink(services, this, QString::fromLatin1(MakerLink),
             QFile::decodeName(services.places.program.c_str()));
}

} // namespace hopolo
