#pragma once

#include "platform/com/interfaces.h"

#include <string>

namespace com {

// Creates an object of a registered class and asks it for `riid`. The class's library is the
// one its registration names (see class_registration.h), once library_check.h has found the
// path safe to load; it is loaded on first use and stays loaded until CoFreeUnusedLibraries
// finds it unused. On success *object holds the caller's one reference; on failure it is null
// and the result says why: PCOM_REGDB_E_CLASSNOTREG (no registration, or no in-process server
// asked for), PCOM_REGDB_E_READREGDB (the registry cannot be read), PCOM_CO_E_BAD_PATH (not an
// absolute path), PCOM_CO_E_DLLNOTFOUND (no such library), PCOM_E_ACCESSDENIED (another user
// could have replaced it), PCOM_CO_E_ERRORINDLL (not a loadable library, or no
// DllGetClassObject), or what the library's class object returned
// (PCOM_CLASS_E_CLASSNOTAVAILABLE, PCOM_E_NOINTERFACE, PCOM_CLASS_E_NOAGGREGATION, ...).
HRESULT CoCreateInstance(const CLSID &clsid, IUnknown *outer, DWORD context, const IID &riid, void **object);

// Unloads every loaded component library whose DllCanUnloadNow answers PCOM_S_OK. A library without
// DllCanUnloadNow stays loaded.
void CoFreeUnusedLibraries();

// Why the latest failed CoCreateInstance on this thread failed, beyond its status: the class,
// the library path as registered and what is wrong with it or the loader's message, or the
// interface asked for. Empty after a success.
std::string lastCreateFailure();

} // namespace com
