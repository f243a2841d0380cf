#pragma once

// How MessageComponent is registered for the current user, below
// HKEY_CURRENT_USER\Software\Classes: its class key CLSID\{clsid} (default value "MessageComponent")
// with InprocServer32 (the library's absolute path, ThreadingModel "Both": any thread may call it)
// and ProgID, and the ProgID's key Corvale.MessageComponent, whose CLSID subkey names the class.
// RegisterMessageComponent and the library's own DllRegisterServer write the same keys.

#define MESSAGE_COMPONENT_PROGID "Corvale.MessageComponent"
#define MESSAGE_COMPONENT_NAME "MessageComponent"
#define MESSAGE_COMPONENT_THREADING "Both"

#ifndef _WIN32
#include <QString>

// Register the library at `libraryPath`, or remove the registration (false when there was none).
// Both throw std::runtime_error when the registry cannot be read or written.
void registerMessageComponent(const QString &libraryPath);
bool unregisterMessageComponent();
#endif
