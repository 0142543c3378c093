// Writes the program icon as a 24-bit PNG file, for the desktop entry the package installs.

#include "resources/program_icon.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.png\n", argv[0]);
        return 2;
    }
    const QImage icon = hopolo::DrawProgramIcon().convertToFormat(QImage::Format_RGB888);
    if (!icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
