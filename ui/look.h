#pragma once

// The program's look, shared by every window.

#include <QColor>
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

} // namespace hopolo
