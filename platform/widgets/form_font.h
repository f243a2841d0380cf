#pragma once

#include <QFont>

namespace platform {

// The face every form of the programs is laid out for: Arial, 13 pixels high unless the form
// says otherwise. Where Arial is not installed the font configuration substitutes a face of the
// same metrics (Liberation Sans), so captions fit the design positions of the controls.
inline QFont formFont(int pixelSize = 13)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace platform
