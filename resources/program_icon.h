#pragma once

// The program icon, drawn by the program itself: opaque, a blue and brown globe on a saturated
// blue square with a dark S-shaped line between two round nodes. Its own size is 32 × 32
// pixels; every other size is drawn anew by the same code, never scaled from a bitmap.

#include <QIcon>
#include <QImage>

#include <array>

namespace hopolo {

// The size the picture is laid out for: the icon of the windows and the Info dialog.
inline constexpr int DesignSize = 32;

// The sizes the desktop gets: menus, panels, docks, application grids, screens at 2×.
inline constexpr std::array<int, 8> IconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// The picture at size × size pixels, every pixel opaque.
QImage DrawProgramIcon(int size = DesignSize);

// The picture at every one of IconSizes, as the icon of a window: the window system picks the
// size it shows. Needs the running application.
QIcon ProgramIcon();

} // namespace hopolo
