#pragma once

// The program's look, shared by every window.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

namespace hopolo {

// The program's blue: the background of every window, frame, option button and label.
inline QColor ProgramBlue()
{
    return QColor(37, 153, 231);
}

// The colour of every text drawn on the program's blue. The blue stays whatever the desktop's
// colours are, so its text must too: the desktop's own, light on a dark desktop, would not
// read on it. Black on the blue is more than 6.5 : 1.
inline QColor ProgramText()
{
    return QColor(Qt::black);
}

// Gives widget the program's blue as its own background, with the program's text on it (the
// captions of frames, labels and option buttons). Children that draw their own base (lists,
// text boxes, buttons) keep the system's colours, which make a readable pair of their own.
inline void UseProgramBlue(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ProgramBlue());
    palette.setColor(QPalette::WindowText, ProgramText());
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The font every control is sized for: a plain sans-serif of 8.25 points, whose letters are as
// wide as those of the Windows dialog font the program's windows were laid out with (Liberation
// Sans has Arial's widths). The wider fonts of the desktop would cut captions short.
inline QFont ProgramFont(qreal points = 8.25, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Makes every focused push and option button of the program show a dotted frame, under
// whichever style the application has now (set it first). Run once the application exists.
void ShowFocusMarks();

} // namespace hopolo
