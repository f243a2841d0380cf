#pragma once

#include <QIcon>
#include <QPixmap>

namespace brindle {

// The program's icon, a magnifying glass over a folder, drawn from resources/program_icon.svg
// (the file that is also installed as the desktop's icon) at each of platform::IconSizes.
QIcon programIcon();

// The About box's left-hand picture, `size` pixels square: a page of a found file.
QPixmap foundFilePicture(int size);

} // namespace brindle
