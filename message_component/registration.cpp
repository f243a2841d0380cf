/*
 * Binds the component's class identifier, name, threading model and ProgID to the platform's
 * registry helpers, so that registering and removing address the same class and callers supply
 * only the path.
 */
#include "message_component/registration.h"

#include "message_component/i_message_component.h"
#include "platform/com/class_registration.h"

void registerMessageComponent(const QString &libraryPath)
{
    com::registerInprocServer(CLSID_MessageComponent, QStringLiteral(MESSAGE_COMPONENT_NAME), libraryPath,
                              QStringLiteral(MESSAGE_COMPONENT_THREADING), QStringLiteral(MESSAGE_COMPONENT_PROGID));
}

bool unregisterMessageComponent()
{
    return com::unregisterInprocServer(CLSID_MessageComponent, QStringLiteral(MESSAGE_COMPONENT_PROGID));
}
