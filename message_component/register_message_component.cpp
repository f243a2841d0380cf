// RegisterMessageComponent: registers MessageComponent for the current user, so that clients
// creating its class load the MessageComponent library that belongs with this program;
// with --unregister it removes the registration again.

#include "message_component/i_message_component.h"
#include "message_component/registration.h"
#include "platform/com/guid.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// The library beside this program: both lie in bin/ of the build folder, and both in the
// package's library folder once installed.
QString componentLibrary()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(MESSAGE_COMPONENT_FILE));
}

int registerComponent()
{
    const QString library = componentLibrary();
    if (!QFileInfo(library).isFile()) {
        std::fprintf(stderr, "RegisterMessageComponent: %s is missing; build the project first.\n",
                     qPrintable(library));
        return 1;
    }
    registerMessageComponent(library);
    std::printf("Registered MessageComponent %s for this user: %s\n",
                com::guidToString(CLSID_MessageComponent).c_str(), qPrintable(library));
    return 0;
}

int unregisterComponent()
{
    const bool removed = unregisterMessageComponent();
    std::printf(removed ? "Removed the registration of MessageComponent %s for this user.\n"
                        : "MessageComponent %s was not registered for this user.\n",
                com::guidToString(CLSID_MessageComponent).c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Registers MessageComponent for the current user."));
    parser.addHelpOption();
    const QCommandLineOption unregister(QStringLiteral("unregister"),
                                        QStringLiteral("Remove the registration instead."));
    parser.addOption(unregister);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        parser.showHelp(2);
    try {
        return parser.isSet(unregister) ? unregisterComponent() : registerComponent();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "RegisterMessageComponent: %s\n", error.what());
        return 1;
    }
}
