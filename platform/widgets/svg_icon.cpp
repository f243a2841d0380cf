/*
 * Draws an SVG once per entry of IconSizes and gathers the pictures in one QIcon.
 */
#include "platform/widgets/svg_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace platform {

QIcon iconFromSvg(const QString &file)
{
    QSvgRenderer renderer(file);
    QIcon icon;
    for (int size : IconSizes) {
        QPixmap pixmap(size, size);
        // A new pixmap's content is undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace platform
