#pragma once

// Window and control sizes are given in twips, 1/1440 inch: 15 twips make one logical pixel.
// Qt scales logical pixels on screens of higher density.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace hopolo {

constexpr int Px(int twips)
{
    return (twips >= 0 ? twips + 7 : twips - 7) / 15;
}

constexpr QSize TwipsSize(int width, int height)
{
    return QSize(Px(width), Px(height));
}

constexpr QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

} // namespace hopolo
