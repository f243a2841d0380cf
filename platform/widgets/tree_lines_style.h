#pragma once

#include <QProxyStyle>

namespace platform {

// The application's style with the classic branch area of tree views: dotted lines joining a
// node to its parent and siblings, and a boxed plus or minus as the expand button. Set it on
// one view with view->setStyle(new TreeLinesStyle(view)); the view owns it then.
class TreeLinesStyle : public QProxyStyle {
public:
    explicit TreeLinesStyle(QObject *owner);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
};

} // namespace platform
