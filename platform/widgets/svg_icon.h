#pragma once

#include <QIcon>
#include <QString>

namespace platform {

// The sizes a program's icon is drawn at, in pixels square: those of the desktop's icon theme.
inline constexpr int IconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// An icon drawn from the SVG file (or resource) `file` at each of IconSizes, so that it stays
// sharp at every size without the toolkit's image plugins. A file that cannot be read gives
// blank pictures.
QIcon iconFromSvg(const QString &file);

} // namespace platform
