#pragma once

#include "platform/com/interfaces.h"

#include <string>

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Creates an object of a registered class and asks it for `riid`. The class's library is the
// one its registration names (see class_registration.h); it is loaded on first use and stays
// loaded until CoFreeUnusedLibraries finds it unused. On success *object holds the caller's one
// reference; on failure it is null and the result says why: REGDB_E_CLASSNOTREG (no
// registration, or no in-process server asked for), REGDB_E_READREGDB (the registry cannot be
// read), CO_E_DLLNOTFOUND (no such library), CO_E_ERRORINDLL (not a loadable library, or no
// DllGetClassObject), or what the library's class object returned (CLASS_E_CLASSNOTAVAILABLE,
// E_NOINTERFACE, CLASS_E_NOAGGREGATION, ...).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID riid, void **object);

// Unloads every loaded component library whose DllCanUnloadNow answers S_OK. A library without
// DllCanUnloadNow stays loaded.
void CoFreeUnusedLibraries();

namespace com {

// Why the latest failed CoCreateInstance on this thread failed, beyond its status: the class,
// the library path and the loader's message, or the interface asked for. Empty after a success.
std::string lastCreateFailure();

} // namespace com
