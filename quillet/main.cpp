// Quillet: hands a typed text to the outside component MessageComponent.
#include "quillet/form1.h"

#include "platform/widgets/application.h"
#include "platform/widgets/svg_icon.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillet"));
    // The desktop matches the window with its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.brindle.Quillet"));
    QApplication::setWindowIcon(platform::iconFromSvg(QStringLiteral(":/quillet/program_icon.svg")));

    Form1 form;
    form.show();
    return app.exec();
}
