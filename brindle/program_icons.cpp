// The program's pictures, drawn in code at any size so that they stay sharp.
#include "brindle/program_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace brindle {

namespace {

QPixmap programPicture(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined until filled, so the clearing has to come before any
    // drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes and pen widths below are given on a 32 by 32 grid. Dividing by 32.0 keeps the
    // fraction: size 48 scales by 1.5, where whole-number division would give 1.
    p.scale(size / 32.0, size / 32.0);
    // The folder.
    p.setPen(QPen(QColor(120, 90, 20), 1));
    p.setBrush(QColor(214, 166, 38));
    p.drawRoundedRect(QRectF(2, 6, 12, 6), 1.5, 1.5);
    p.setBrush(QColor(246, 205, 82));
    p.drawRoundedRect(QRectF(2, 9, 24, 17), 2, 2);
    // The glass over it, with its handle to the lower right.
    p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(23, 23), QPointF(29.5, 29.5));
    p.setPen(QPen(QColor(50, 50, 70), 2));
    // The alpha of 200 lets the folder show through the glass. The glass is drawn after the
    // handle, so it covers the handle's inner end.
    p.setBrush(QColor(200, 225, 255, 200));
    p.drawEllipse(QPointF(18, 18), 7, 7);
    return pixmap;
}

} // namespace

QIcon programIcon()
{
    QIcon icon;
    // Each size is drawn afresh, so QIcon has a matching picture for these sizes and need not
    // scale a single one.
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(programPicture(size));
    return icon;
}

QPixmap foundFilePicture(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    QPainterPath page;
    page.moveTo(7, 2);
    page.lineTo(20, 2);
    page.lineTo(26, 8);
    page.lineTo(26, 30);
    page.lineTo(7, 30);
    page.closeSubpath();
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(220, 220, 220));
    // The turned-down corner: its long side lies on the page's slanted edge from (20, 2) to (26,
    // 8).
    p.drawPolygon(QPolygonF({QPointF(20, 2), QPointF(20, 8), QPointF(26, 8)}));
    p.setPen(QPen(QColor(70, 110, 200), 1.5));
    for (int y = 13; y <= 25; y += 4)
        p.drawLine(QPointF(10, y), QPointF(23, y));
    return pixmap;
}

} // namespace brindle
