/*
 * Draws the branch area of a tree view itself and leaves other primitives to the base style.
 */
#include "platform/widgets/tree_lines_style.h"

#include <QPainter>
#include <QStyleOption>

namespace platform {

TreeLinesStyle::TreeLinesStyle(QObject *owner)
{
    setParent(owner);
}

void TreeLinesStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                   const QWidget *widget) const
{
    if (element != PE_IndicatorBranch) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QRect r = option->rect;
    const QPoint c = r.center();
    painter->save();
    painter->setPen(QPen(option->palette.color(QPalette::Mid), 1, Qt::DotLine));
    // The item's own cell gets a line to the right edge and one from the top, which stops at the
    // centre when no sibling follows. An ancestor's column gets a full-height line only while more
    // siblings follow.
    if (option->state & State_Item) {
        painter->drawLine(c.x(), c.y(), r.right(), c.y());
        painter->drawLine(c.x(), r.top(), c.x(), (option->state & State_Sibling) ? r.bottom() : c.y());
    } else if (option->state & State_Sibling) {
        painter->drawLine(c.x(), r.top(), c.x(), r.bottom());
    }
    if (option->state & State_Children) {
        // With the centre at 50 the box starts at 46 and its one-pixel outline reaches 54, so 50
        // is the middle.
        const QRect box(c.x() - 4, c.y() - 4, 8, 8);
        painter->setPen(option->palette.color(QPalette::Dark));
        painter->setBrush(option->palette.color(QPalette::Base));
        painter->drawRect(box);
        painter->setPen(option->palette.color(QPalette::Text));
        painter->drawLine(box.left() + 2, c.y(), box.right() - 2, c.y());
        // The upright stroke makes the minus a plus while the node is closed.
        if (!(option->state & State_Open))
            painter->drawLine(c.x(), box.top() + 2, c.x(), box.bottom() - 2);
    }
    painter->restore();
}

} // namespace platform
