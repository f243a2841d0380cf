#pragma once

#include <QIcon>
#include <QList>

namespace brindle {

// The tree's node images, in ImageList1 order.
enum TreeImage {
    ClosedFolderImage = 0, // a folder node that is not selected
    OpenFolderImage = 1,   // the selected folder node
    FixedDiskImage = 2,    // fixed drives and RAM disks
    RemovableDiskImage = 3,
    CdRomImage = 4,
    NetworkDriveImage = 5,
    TreeImageCount
};

// Draws the six 16 × 16 images (transparent background).
QList<QIcon> makeTreeImages();

// The pixmap of one image.
QPixmap treeImage(TreeImage image);

} // namespace brindle
