// Brindle: find files by name and date, then delete, rename, copy or move them.
#include "brindle/main_form.h"

#include "platform/widgets/application.h"
#include "platform/widgets/help.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brindle"));
    platform::setHelpFile(QStringLiteral("Brindle.hlp"));

    TMainForm form;
    MainForm = &form;
    form.show();
    const int result = app.exec();
    MainForm = nullptr;
    return result;
}
