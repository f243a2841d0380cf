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
// class's name as the default value of its CLSID key. Throws std::runtime_error on failure.
void registerInprocServer(const GUID &clsid, const QString &className, const QString &libraryPath);

} // namespace com
