#pragma once

#include <QIcon>
#include <QPixmap>

namespace brindle {

// The program's icon: a magnifying glass over a folder.
QIcon programIcon();

// The About box's left-hand picture, `size` pixels square: a page of a found file.
QPixmap foundFilePicture(int size);

} // namespace brindle
