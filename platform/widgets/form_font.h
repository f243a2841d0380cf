#pragma once

#include <QFont>

namespace platform {

// The font every form of the programs is laid out for: Arial at 13 pixels. Where Arial is not
// installed the font configuration substitutes a face of the same metrics (Liberation Sans), so
// captions fit the design positions of the controls.
inline QFont formFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    return font;
}

} // namespace platform
