// Brindle: find files by name and date, then delete, rename, copy or move them.
#include "brindle/logic/command_line.h"
#include "brindle/forms/main_form.h"
#include "brindle/widgets/program_icons.h"

#include "platform/widgets/application.h"
#include "platform/widgets/help.h"

#include <cstdio>

namespace {

void print(std::FILE *stream, const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stream);
}

} // namespace

int main(int argc, char **argv)
{
    // --help and --version answer before the application object, so they need no display.
    const brindle::CommandLine early = brindle::parseCommandLine(brindle::argumentsOf(argc, argv));
    if (early.help || early.version) {
        print(stdout, (early.help ? brindle::helpText() : brindle::versionText()).toLocal8Bit());
        return 0;
    }

    platform::Application app(argc, argv);
    // The toolkit has taken its own options (-style, -platform, ...) out of argv by now.
    const brindle::CommandLine line = brindle::parseCommandLine(brindle::argumentsOf(argc, argv));
    if (!line.unknownOptions.isEmpty()) {
        print(stderr, brindle::unknownOptionMessage(line.unknownOptions.first()));
        return 2;
    }
    const brindle::StartFolders start = brindle::resolveStartFolders(line.names, brindle::currentDirectory());
    for (const QByteArray &name : start.rejected)
        print(stderr, brindle::notAFolderMessage(name));
    for (const QByteArray &name : start.unanswered)
        print(stderr, brindle::noAnswerMessage(name));

    QCoreApplication::setApplicationName(QStringLiteral("Brindle"));
    // The desktop matches the window with its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.brindle.Brindle"));
    // The windows that stand on their own, such as the help window, show the program's icon too.
    QApplication::setWindowIcon(brindle::programIcon());
    platform::setHelpFile(QStringLiteral("Brindle.hlp"));

    TMainForm form(brindle::Services{});
    form.addStartFolders(start.folders);
    form.show();
    return app.exec();
}
