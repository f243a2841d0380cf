// RegisterMessageComponent: registers MessageComponent for the current user, so that clients
// creating its class load the MessageComponent library installed beside this program.

#include "message_component/i_message_component.h"
#include "platform/com/class_registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString library = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(MESSAGE_COMPONENT_FILE));
    if (!QFileInfo(library).isFile()) {
        std::fprintf(stderr, "RegisterMessageComponent: %s is missing; build the project first.\n",
                     qPrintable(library));
        return 1;
    }
    try {
        com::registerInprocServer(CLSID_MessageComponent, QStringLiteral("MessageComponent"), library);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "RegisterMessageComponent: %s\n", error.what());
        return 1;
    }
    std::printf("Registered MessageComponent %s for this user: %s\n",
                com::guidToString(CLSID_MessageComponent).c_str(), qPrintable(library));
    return 0;
}
