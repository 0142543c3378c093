#include "resources/program_icon.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace hopolo {

namespace {

const QColor Square(0, 56, 232);
const QColor SquareEdge(0, 28, 140);
const QColor Sea(64, 150, 250);
const QColor SeaShade(20, 90, 200);
const QColor Land(150, 92, 40);
const QColor LandShade(104, 60, 24);
const QColor Line(18, 18, 34);

void DrawGlobe(QPainter& p)
{
    const QPointF centre(16, 16);
    const qreal radius = 10.5;

    QRadialGradient sea(QPointF(13, 12), 14);
    sea.setColorAt(0.0, Sea.lighter(125));
    sea.setColorAt(0.6, Sea);
    sea.setColorAt(1.0, SeaShade);
    p.setPen(Qt::NoPen);
    p.setBrush(sea);
    p.drawEllipse(centre, radius, radius);

    QPainterPath globe;
    globe.addEllipse(centre, radius, radius);
    p.save();
    p.setClipPath(globe);
    p.setBrush(Land);
    p.setPen(QPen(LandShade, 0.8));
    // Two land masses, roughly one to the west and one to the east of the meridian.
    QPainterPath west;
    west.moveTo(7, 9);
    west.cubicTo(10, 6, 15, 7, 15, 10);
    west.cubicTo(15, 13, 12, 13, 13, 16);
    west.cubicTo(14, 20, 11, 25, 9, 24);
    west.cubicTo(6, 21, 8, 17, 5, 14);
    west.closeSubpath();
    p.drawPath(west);
    QPainterPath east;
    east.moveTo(18, 8);
    east.cubicTo(21, 6, 26, 9, 27, 13);
    east.cubicTo(25, 15, 22, 14, 22, 17);
    east.cubicTo(23, 21, 21, 25, 18, 24);
    east.cubicTo(16, 20, 19, 17, 17, 14);
    east.cubicTo(16, 12, 16, 10, 18, 8);
    p.drawPath(east);
    p.restore();

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(SeaShade.darker(160), 1.0));
    p.drawEllipse(centre, radius, radius);
}

void DrawNode(QPainter& p, QPointF at)
{
    p.setPen(QPen(Line, 1.0));
    p.setBrush(Line);
    p.drawEllipse(at, 2.6, 2.6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 210));
    p.drawEllipse(at + QPointF(-0.7, -0.7), 0.8, 0.8);
}

} // namespace

QImage DrawProgramIcon(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Square);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The square's edge is one pixel wide at every size.
    p.setPen(QPen(SquareEdge, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, size - 1, size - 1));

    // The picture is laid out on 32 units; other sizes draw the same shapes at their scale.
    if (size != DesignSize)
        p.scale(qreal(size) / DesignSize, qreal(size) / DesignSize);

    DrawGlobe(p);

    // The S: from the node at the top right leftwards over the globe and down its left side,
    // across its middle, down its right side and back leftwards under it to the node at the
    // bottom left.
    const QPointF top(27, 5);
    const QPointF bottom(5, 27);
    QPainterPath s;
    s.moveTo(top);
    s.cubicTo(16, -1, 1, 6, 6, 13);
    s.cubicTo(9, 17, 23, 15, 26, 19);
    s.cubicTo(31, 26, 16, 33, bottom.x(), bottom.y());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Line, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(s);

    DrawNode(p, top);
    DrawNode(p, bottom);
    p.end();
    return image;
}

QIcon ProgramIcon()
{
    // Drawn once and shared by every window; let go of before the application ends, as
    // pixmaps must not outlive it.
    static QIcon icon;
    if (icon.isNull()) {
        for (int size : IconSizes)
            icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(size)));
        qAddPostRoutine([] { icon = QIcon(); });
    }
    return icon;
}

} // namespace hopolo
