/*
 * Creates objects from component libraries. The class identifier leads through the registry to a
 * path, the path is checked, the library is loaded or found in a shared map, and its class factory
 * makes the object. One mutex guards the map and stays held during the calls into a library, both
 * for creating and for unloading. Error exits leave their text in a per-thread string that
 * lastCreateFailure returns.
 */
#include "platform/com/component_library.h"

#include "platform/com/class_registration.h"
#include "platform/com/com_ptr.h"
#include "platform/com/library_check.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace com {

namespace {

struct LoadedLibrary {
    void *handle = nullptr;
    DllGetClassObjectFunction getClassObject = nullptr;
    DllCanUnloadNowFunction canUnloadNow = nullptr;
};

// Held while a library is found, asked for an object or unloaded, so that no thread unloads a
// library another is calling into. Recursive, because a component may create components itself.
std::recursive_mutex &libraryMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The loaded libraries by their canonical path, each holding one dlopen reference.
std::map<QByteArray, LoadedLibrary> &loadedLibraries()
{
    static std::map<QByteArray, LoadedLibrary> libraries;
    return libraries;
}

// One string per thread, so a failure elsewhere cannot replace the text before this thread reads
// it.
thread_local std::string t_lastFailure;

HRESULT fail(HRESULT hr, std::string detail)
{
    t_lastFailure = std::move(detail);
    return hr;
}

// Finds the library at the canonical `path` among the loaded ones or loads it. A file that loads
// but exports no DllGetClassObject is unloaded again at once.
HRESULT findLibrary(const QByteArray &path, LoadedLibrary &library)
{
    auto &libraries = loadedLibraries();
    // A hit copies the entry without a second dlopen, so the single dlclose in
    // CoFreeUnusedLibraries balances the loader's count.
    if (auto it = libraries.find(path); it != libraries.end()) {
        library = it->second;
        return PCOM_S_OK;
    }
    // RTLD_NOW makes unresolved functions fail here and not in the middle of a later call.
    // RTLD_LOCAL keeps a library's symbols out of the lookup for libraries loaded after it, which
    // matters because they export the same names.
    void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror forgets its message once it is read, so the result is kept, not asked for twice.
        const char *message = dlerror();
        return fail(PCOM_CO_E_ERRORINDLL, message ? message : path.toStdString() + ": cannot be loaded");
    }
    library.handle = handle;
    library.getClassObject = reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    library.canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
    if (!library.getClassObject) {
        dlclose(handle);
        return fail(PCOM_CO_E_ERRORINDLL, path.toStdString() + " exports no DllGetClassObject");
    }
    // Stored only after the check above, so an entry in the map has a non-null getClassObject; its
    // canUnloadNow may still be null.
    libraries[path] = library;
    return PCOM_S_OK;
}

} // namespace

HRESULT CoCreateInstance(const CLSID &clsid, IUnknown *outer, DWORD context, const IID &riid, void **object)
{
    t_lastFailure.clear();
    if (!object)
        return fail(PCOM_E_POINTER, "no place for the interface pointer was given");
    *object = nullptr;
    const std::string className = guidToString(clsid);
    if (!(context & PCOM_CLSCTX_INPROC_SERVER))
        return fail(PCOM_REGDB_E_CLASSNOTREG, "only in-process servers are available, and the class "
                    + className + " was not asked for as one");

    std::optional<QString> registered;
    // An unreadable registry arrives as an exception, which becomes a status here because callers
    // are told of failures by HRESULT.
    try {
        registered = inprocServerPath(clsid);
    } catch (const std::exception &error) {
        return fail(PCOM_REGDB_E_READREGDB, error.what());
    }
    if (!registered || registered->isEmpty())
        return fail(PCOM_REGDB_E_CLASSNOTREG, "the registry names no library for " + className);
    const LibraryCheck checked = checkRegisteredLibrary(*registered);
    if (PCOM_FAILED(checked.result))
        return fail(checked.result, "the library registered for " + className + ", \"" + registered->toStdString()
                    + "\", " + checked.reason);
    const QByteArray &path = checked.path;

    // Held until return, so CoFreeUnusedLibraries on another thread cannot unload the library
    // between finding it and getting the object.
    std::lock_guard lock(libraryMutex());
    LoadedLibrary library;
    if (const HRESULT hr = findLibrary(path, library); PCOM_FAILED(hr))
        return hr;

    // Declared after the lock and therefore destroyed before it is released: the factory's Release
    // runs code inside the library, which must still be loaded then.
    ComPtr<IClassFactory> factory;
    HRESULT hr = library.getClassObject(clsid, IID_IClassFactory, factory.put());
    if (PCOM_FAILED(hr))
        return fail(hr, path.toStdString() + " gave no class object for " + className);
    if (!factory)
        return fail(PCOM_E_UNEXPECTED, path.toStdString() + " reported success but gave no class object");

    hr = factory->CreateInstance(outer, riid, object);
    if (PCOM_FAILED(hr)) {
        *object = nullptr;
        if (hr == PCOM_E_NOINTERFACE)
            return fail(hr, "objects of the class " + className + " do not offer the interface "
                        + guidToString(riid));
        return fail(hr, "the class object of " + className + " could not create an object");
    }
    if (!*object)
        return fail(PCOM_E_UNEXPECTED, "the class object of " + className + " reported success but gave no object");
    return hr;
}

void CoFreeUnusedLibraries()
{
    std::lock_guard lock(libraryMutex());
    auto &libraries = loadedLibraries();
    for (auto it = libraries.begin(); it != libraries.end();) {
        // Refers into the map entry, so the handle has to be closed before erase destroys it.
        const LoadedLibrary &library = it->second;
        // Compares with PCOM_S_OK itself, because PCOM_S_FALSE is no failure either but means the
        // library is still in use.
        if (library.canUnloadNow && library.canUnloadNow() == PCOM_S_OK) {
            dlclose(library.handle);
            it = libraries.erase(it);
        } else {
            ++it;
        }
    }
}

std::string lastCreateFailure()
{
    return t_lastFailure;
}

} // namespace com
