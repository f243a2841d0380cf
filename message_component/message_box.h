#pragma once

#include "message_component/message_text.h"
#include "platform/com/hresult.h"

// Shows a message in a box titled "MessageComponent" and returns when the user has closed it. Any
// thread may call it. Two builds: Qt's box on Linux, the system's own on Windows.
com::HRESULT showMessageBox(const MessageText &message);
