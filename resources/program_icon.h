#pragma once

// The program icon, drawn by the program itself: 32 × 32 pixels, opaque, a blue and brown
// globe on a saturated blue square with a dark S-shaped line between two round nodes.

#include <QIcon>
#include <QImage>

namespace hopolo {

// The picture, 32 × 32, every pixel opaque.
QImage DrawProgramIcon();

// The picture as the icon of a window. Needs the running application.
QIcon ProgramIcon();

} // namespace hopolo
