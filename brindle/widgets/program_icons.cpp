// The program's pictures: its icon from the SVG that the desktop's menu entry uses too, and the
// About box's page, drawn in code.
#include "brindle/widgets/program_icons.h"

#include "platform/widgets/svg_icon.h"

#include <QPainter>
#include <QPainterPath>

static void initProgramIconResources()
{
    Q_INIT_RESOURCE(program_icon);
}

namespace brindle {

QIcon programIcon()
{
    initProgramIconResources();
    return platform::iconFromSvg(QStringLiteral(":/brindle/program_icon.svg"));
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
    p.drawPolygon(QPolygonF({QPointF(20, 2), QPointF(20, 8), QPointF(26, 8)}));
    p.setPen(QPen(QColor(70, 110, 200), 1.5));
    for (int y = 13; y <= 25; y += 4)
        p.drawLine(QPointF(10, y), QPointF(23, y));
    return pixmap;
}

} // namespace brindle
