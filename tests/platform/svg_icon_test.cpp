// Icons drawn from SVG files at every size of the desktop's icon theme.
#include "platform/widgets/svg_icon.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SvgIcon, EverySizeIsDrawnFromTheFileAndAMissingFileGivesBlankPictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("left_half.svg");
    QFile svg(file);
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    // Red covers x from 0 to 4 of 8 units and the rest stays transparent, so one picture shows
    // both scaling and transparency.
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8" viewBox="0 0 8 8">)"
              R"(<rect x="0" y="0" width="4" height="8" fill="#ff0000"/></svg>)");
    // Closing writes out buffered data before the icon is made from the file.
    svg.close();

    const QIcon drawn = platform::iconFromSvg(file);
    const QIcon blank = platform::iconFromSvg(dir.filePath("missing.svg"));
    for (int size : platform::IconSizes) {
        const QImage image = drawn.pixmap(size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // The samples sit a quarter of the width from each side, clear of the colour edge: at size
        // 16, x = 4 is red and x = 12 transparent.
        EXPECT_EQ(image.pixelColor(size / 4, size / 2), QColor(Qt::red)) << size;
        EXPECT_EQ(image.pixelColor(size * 3 / 4, size / 2).alpha(), 0) << size;

        const QImage none = blank.pixmap(size).toImage();
        // A blank icon must still give a full-sized picture, not a null one.
        ASSERT_EQ(none.size(), QSize(size, size)) << size;
        EXPECT_EQ(none.pixelColor(size / 2, size / 2).alpha(), 0) << size;
    }
}
