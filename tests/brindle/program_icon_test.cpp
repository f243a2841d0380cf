// The program's icon comes from the SVG that is also installed for the desktop.
#include "brindle/widgets/program_icons.h"

#include "platform/widgets/svg_icon.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(ProgramIcon, IsDrawnFromItsSvgResourceAtEverySize)
{
    const QIcon icon = brindle::programIcon();
    for (int size : platform::IconSizes) {
        const QImage image = icon.pixmap(size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // The folder's body fills the left middle; the top right corner stays clear.
        EXPECT_EQ(image.pixelColor(size / 5, size * 5 / 8), QColor(246, 205, 82)) << size;
        EXPECT_EQ(image.pixelColor(size - 1, 0).alpha(), 0) << size;
    }
}
