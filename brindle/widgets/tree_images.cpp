// The tree's node images, drawn in code so that they stay sharp and need no binary files.
#include "brindle/widgets/tree_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace brindle {

namespace {

const QColor outline(64, 64, 64);
const QColor folderYellow(246, 205, 82);
const QColor folderShade(214, 166, 38);
const QColor driveGrey(196, 196, 196);
const QColor driveDark(128, 128, 128);

QPixmap blank()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Changes the painter's pen and brush and does not restore them. The front is drawn last, over the
// back: upright when closed, and slanted when open, its top edge two pixels right of its bottom
// edge.
void drawFolder(QPainter &p, bool open)
{
    p.setPen(outline);
    p.setBrush(folderShade);
    // The back with its tab.
    p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}}));
    p.setBrush(folderYellow);
    if (open)
        p.drawPolygon(QPolygon({{3, 7}, {15, 7}, {13, 13}, {1, 13}}));
    else
        p.drawRect(1, 6, 13, 7);
}

// A drive's box: the lower half of the image, with its light.
void drawDriveBox(QPainter &p, int top, const QColor &light)
{
    p.setPen(outline);
    p.setBrush(driveGrey);
    // With a one-pixel pen the outline reaches row top + 5, so 10 is the largest top that still
    // fits the 16 rows.
    p.drawRect(1, top, 14, 5);
    // Without a pen the light is exactly two by two pixels. The painter is left without one, so a
    // caller must set a pen before drawing lines after this.
    p.setPen(Qt::NoPen);
    p.setBrush(light);
    p.drawRect(11, top + 2, 2, 2);
}

QPixmap drawImage(TreeImage image)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    switch (image) {
    case ClosedFolderImage:
        drawFolder(p, false);
        break;
    case OpenFolderImage:
        drawFolder(p, true);
        break;
    case FixedDiskImage:
        drawDriveBox(p, 6, QColor(0, 200, 0));
        break;
    case RemovableDiskImage:
        drawDriveBox(p, 6, QColor(220, 0, 0));
        p.setPen(driveDark);
        p.drawLine(3, 8, 8, 8); // the slot
        break;
    case CdRomImage:
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(outline);
        p.setBrush(QColor(220, 230, 245));
        p.drawEllipse(QRectF(3.5, 0.5, 9, 9));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(7, 4, 2, 2));
        // Only the round disc is smoothed; the box goes back to hard pixel edges like the other
        // drives.
        p.setRenderHint(QPainter::Antialiasing, false);
        drawDriveBox(p, 10, QColor(0, 200, 0));
        break;
    case NetworkDriveImage:
        drawDriveBox(p, 1, QColor(0, 200, 0));
        p.setPen(outline);
        // The box drawn from row 1 ends at row 6, so the cable starts just below it.
        p.drawLine(8, 7, 8, 12); // the cable down to the network
        p.drawLine(2, 12, 14, 12);
        p.drawLine(2, 12, 2, 14);
        p.drawLine(14, 12, 14, 14);
        break;
    // Not an image but the number of them; asking for it gives a transparent pixmap.
    case TreeImageCount:
        break;
    }
    return pixmap;
}

} // namespace

QPixmap treeImage(TreeImage image)
{
    return drawImage(image);
}

QList<QIcon> makeTreeImages()
{
    QList<QIcon> icons;
    // Icons are appended in enum order, so a TreeImage value is also its index in the list. This
    // holds only while the values run from 0 without gaps.
    for (int i = 0; i < TreeImageCount; ++i)
        icons.append(QIcon(drawImage(TreeImage(i))));
    return icons;
}

} // namespace brindle
