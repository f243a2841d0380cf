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
    const brindle::CommandLine line = brindle::parseCommandLine(brindle::argumentsOf(argc, argv));
    if (line.help || line.version) {
        print(stdout, (line.help ? brindle::helpText() : brindle::versionText()).toLocal8Bit());
        return 0;
    }
    if (!line.unknownOptions.isEmpty()) {
        print(stderr, brindle::unknownOptionMessage(line.unknownOptions.first()));
        return 2;
    }

    // The toolkit gets the program's name alone: every argument is ours, an option or a folder,
    // so a folder named "-style" or "-reverse" never changes the window or is taken away.
    int toolkitArgc = 1;
    char *toolkitArgv[] = {argv[0], nullptr};
    platform::Application app(toolkitArgc, toolkitArgv);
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
