// The library registers itself, as registration tools expect of a component: the same keys
// RegisterMessageComponent writes, in the per-user registry, for this library's own path.

#include "message_component/registration.h"
#include "platform/com/abi.h"

#include <QFileInfo>

#include <dlfcn.h>

#include <exception>
#include <new>

namespace {

template <typename Action>
PCOM_HRESULT guarded(Action action)
{
    // No exception may leave the library: the caller may not be C++ at all.
    try {
        return action();
    } catch (const std::bad_alloc &) {
        return PCOM_E_OUTOFMEMORY;
    } catch (...) {
        return PCOM_E_FAIL;
    }
}

} // namespace

PCOM_EXPORT PCOM_HRESULT PCOM_CALL DllRegisterServer()
{
    return guarded([] {
        Dl_info self{};
        if (!dladdr(reinterpret_cast<void *>(&DllRegisterServer), &self) || !self.dli_fname)
            return PCOM_E_UNEXPECTED;
        registerMessageComponent(QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absoluteFilePath());
        return PCOM_S_OK;
    });
}

PCOM_EXPORT PCOM_HRESULT PCOM_CALL DllUnregisterServer()
{
    return guarded([] { return unregisterMessageComponent() ? PCOM_S_OK : PCOM_S_FALSE; });
}
