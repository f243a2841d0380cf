// A MessageComponent written against the system's own headers only, as a Windows developer would
// write one, for our layer to call (layer_client.cpp): ShowMessage counts the texts it receives and
// shows no box; Invoke takes any argument the system can convert to text and returns the text it
// received as its result, a string the caller must free.

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <new>

namespace {

const CLSID CLSID_MessageComponent = {0x7D785DF5, 0x07C0, 0x11D0, {0x89, 0x6C, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_IMessageComponent = {0x7D785DF1, 0x07C0, 0x11D0, {0x89, 0x6C, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// The order of the functions is the binary contract. ShowMessage follows the three of IUnknown and
// the four of IDispatch, so early-bound callers reach it as the eighth entry of the table.
struct IMessageComponent : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE ShowMessage(BSTR text) = 0;
};

// Counts living components. Together with `g_locks` it decides whether the library may be
// unloaded; both are atomic because calls can come from several threads.
std::atomic<long> g_objects{0};
// Holds the LockServer locks and also the references to the factory, which has no count of its
// own.
std::atomic<long> g_locks{0};

class Component final : public IMessageComponent {
public:
    Component() { ++g_objects; }
    ~Component() { --g_objects; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // One pointer serves all three interfaces, since they form a single line of inheritance.
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch) && !IsEqualIID(riid, IID_IMessageComponent))
            return E_NOINTERFACE;
        *object = static_cast<IMessageComponent *>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local because the member no longer exists after `delete this`.
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override { return *count = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **info) override { return *info = nullptr, E_NOTIMPL; }
    // Knows one name, compared without regard to case, and accepts only one name per call, so
    // parameter names are not resolved. The id 1 is the one Invoke checks for.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
    {
        if (count != 1 || lstrcmpiW(names[0], L"ShowMessage") != 0)
            return ids[0] = DISPID_UNKNOWN, DISP_E_UNKNOWNNAME;
        return ids[0] = 1, S_OK;
    }
    // Converts the single argument to text, passes it through ShowMessage, and then either hands
    // the text to the caller or frees it.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *, UINT *argumentError) override
    {
        if (member != 1)
            return DISP_E_MEMBERNOTFOUND;
        if (params->cArgs != 1)
            return DISP_E_BADPARAMCOUNT;
        // Must be initialized first, because VariantChangeType clears its destination before
        // writing to it.
        VARIANT text;
        VariantInit(&text);
        // A number such as 42 arrives as "42"; a Null has no text and is reported as a mismatch at
        // argument 0.
        if (FAILED(VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR))) {
            if (argumentError)
                *argumentError = 0;
            return DISP_E_TYPEMISMATCH;
        }
        const HRESULT hr = ShowMessage(text.bstrVal);
        // A plain structure copy moves the string to the caller, so `text` must not be cleared on
        // this path. The old contents of `result` are overwritten without being freed, so callers
        // pass an empty variant.
        if (result) {
            *result = text; // the caller owns it from here on
            return hr;
        }
        // Nobody asked for the result, so the converted string is freed here.
        VariantClear(&text);
        return hr;
    }
    // Takes no ownership of the string; Invoke still uses it afterwards.
    HRESULT STDMETHODCALLTYPE ShowMessage(BSTR) override { return S_OK; }

private:
    // Starts at the creator's reference, which CreateInstance gives up.
    std::atomic<ULONG> m_references{1};
};

// Exists once, as a static object, and is never deleted; its references only keep the library
// loaded.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override
    {
        *object = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++g_locks); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(--g_locks); }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **object) override
    {
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // No exception may cross a COM call, so a failed allocation has to come back as a null
        // pointer.
        Component *component = new (std::nothrow) Component;
        if (!component)
            return E_OUTOFMEMORY;
        // QueryInterface raises the count from 1 to 2 and Release lowers it to 1, the caller's. If
        // the interface is refused, the same Release takes it to 0 and deletes the object.
        const HRESULT hr = component->QueryInterface(riid, object);
        component->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override { return lock ? ++g_locks : --g_locks, S_OK; }
};

Factory g_factory;

} // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void **object)
{
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_MessageComponent))
        return CLASS_E_CLASSNOTAVAILABLE;
    // The reference added here counts in `g_locks` until the client releases the factory.
    return g_factory.QueryInterface(riid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}
