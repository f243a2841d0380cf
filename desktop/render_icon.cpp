// render_icon SVG SIZE PNG: writes the program icon drawn from SVG at SIZE pixels square as PNG,
// through the same drawing the windows use, for the desktop's icon theme. Runs at build time.
#include "platform/widgets/svg_icon.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: render_icon SVG SIZE PNG\n");
        return 2;
    }
    const int size = QByteArray(argv[2]).toInt();
    const QPixmap pixmap = platform::iconFromSvg(QString::fromLocal8Bit(argv[1])).pixmap(size);
    if (pixmap.width() != size || !pixmap.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "render_icon: cannot write %s at %d pixels\n", argv[3], size);
        return 1;
    }
    return 0;
}
