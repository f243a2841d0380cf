#pragma once

#include "platform/com/guid.h"

#include <QString>

#include <optional>

namespace com {

// The shared library registered for a class in the per-user registry: the default value of
// HKEY_CURRENT_USER\Software\Classes\CLSID\{clsid}\InprocServer32. nullopt when there is none;
// throws std::runtime_error when the registry cannot be read.
std::optional<QString> inprocServerPath(const GUID &clsid);

// Registers `libraryPath` as the in-process server of a class for the current user, with the
// class's name as the default value of its CLSID key and `threadingModel` ("Apartment", "Free",
// "Both") as the ThreadingModel value beside the path. With a `progId` ("Maker.Component"), also
// its key Software\Classes\<progId> (default value the class's name) whose CLSID subkey names the
// class, and the class key's ProgID subkey naming it back. Throws std::runtime_error on failure.
void registerInprocServer(const GUID &clsid, const QString &className, const QString &libraryPath,
                          const QString &threadingModel, const QString &progId = {});

// Removes the class's CLSID key with everything below it, and the `progId` key when it names this
// class (never another class's). False when the class was not registered; throws
// std::runtime_error when the registry cannot be read or written.
bool unregisterInprocServer(const GUID &clsid, const QString &progId = {});

} // namespace com
