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

// Gives widget the program's blue as its own background. Children that draw their own
// base (lists, text boxes, buttons) keep the system's colours.
inline void UseProgramBlue(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ProgramBlue());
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

} // namespace hopolo
