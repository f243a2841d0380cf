// Brindle: find files by name and date, then delete, rename, copy or move them.
#include "brindle/main_form.h"
#include "brindle/program_icons.h"

#include "platform/widgets/application.h"
#include "platform/widgets/help.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brindle"));
    // The desktop matches the window with its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.brindle.Brindle"));
    // The windows that stand on their own, such as the help window, show the program's icon too.
    QApplication::setWindowIcon(brindle::programIcon());
    platform::setHelpFile(QStringLiteral("Brindle.hlp"));

    TMainForm form;
    MainForm = &form;
    form.show();
    const int result = app.exec();
    MainForm = nullptr;
    return result;
}
