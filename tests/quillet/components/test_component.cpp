// A MessageComponent stand-in for tests. It is written against the plain function-table layout
// with C-style tables instead of C++ classes, so a client calling it through the C++ interface
// declarations shows that both agree on the binary layout. It records what it receives and
// how it is referenced in the test program's probe.

#include "message_component/i_message_component.h"
#include "quillet/components/test_probe.h"

namespace {

// Counts the TestObject instances from creation until their last release. DllCanUnloadNow reads it
// together with g_locks.
long g_objects = 0; // this library's live objects
long g_locks = 0;   // references to its class object and LockServer locks

// A static object of the library, so its constructor runs as the library is loaded and its
// destructor as it is unloaded. The counts live in the test program's probe, which is still there
// to read once the library is gone.
struct LoadCounter {
    LoadCounter() { ++quilletTestProbe()->loads; }
    ~LoadCounter() { ++quilletTestProbe()->unloads; }
} g_loadCounter;

struct TestObject;

// The order of the entries is the binary contract: three for IUnknown, four for IDispatch, then
// ShowMessage. A C++ caller picks an entry by its position, so moving one would make it run
// another function. The explicit self takes the place of the hidden this pointer.
struct TestObjectTable {
    HRESULT (*QueryInterface)(TestObject *self, const IID *riid, void **object);
    ULONG (*AddRef)(TestObject *self);
    ULONG (*Release)(TestObject *self);
    HRESULT (*GetTypeInfoCount)(TestObject *self, UINT *count);
    HRESULT (*GetTypeInfo)(TestObject *self, UINT index, LCID lcid, ITypeInfo **info);
    HRESULT (*GetIDsOfNames)(TestObject *self, const IID *riid, LPOLESTR *names, UINT count, LCID lcid,
                             DISPID *ids);
    HRESULT (*Invoke)(TestObject *self, DISPID member, const IID *riid, LCID lcid, WORD flags,
                      DISPPARAMS *params, VARIANT *result, EXCEPINFO *exception, UINT *argumentError);
    HRESULT (*ShowMessage)(TestObject *self, BSTR text);
};

struct TestObject {
    // Must stay the first member, because a caller going through the C++ interface reads the table
    // pointer from the start of the object.
    const TestObjectTable *table;
    ULONG references;
};

HRESULT objectQueryInterface(TestObject *self, const IID *riid, void **object)
{
    // With offersInterface off, an object still answers IUnknown and IDispatch but refuses its own
    // interface, which lets a test make creation fail after the class was found.
    const bool known = *riid == IID_IUnknown || *riid == IID_IDispatch
        || (*riid == IID_IMessageComponent && quilletTestProbe()->offersInterface);
    *object = known ? self : nullptr;
    if (!known)
        return E_NOINTERFACE;
    // The reference is added on success alone; a refused caller gets a null pointer and has
    // nothing to release.
    ++self->references;
    return S_OK;
}

ULONG objectAddRef(TestObject *self)
{
    return ++self->references;
}

ULONG objectRelease(TestObject *self)
{
    // The new count is copied out first, since self no longer exists when the function returns.
    const ULONG left = --self->references;
    if (left == 0) {
        delete self;
        --g_objects;
        --quilletTestProbe()->alive;
    }
    return left;
}

HRESULT objectGetTypeInfoCount(TestObject *, UINT *count)
{
    *count = 0;
    return S_OK;
}

HRESULT objectGetTypeInfo(TestObject *, UINT, LCID, ITypeInfo **info)
{
    *info = nullptr;
    return E_NOTIMPL;
}

HRESULT objectGetIDsOfNames(TestObject *, const IID *, LPOLESTR *, UINT, LCID, DISPID *)
{
    return E_NOTIMPL;
}

HRESULT objectInvoke(TestObject *, DISPID, const IID *, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *)
{
    return E_NOTIMPL;
}

HRESULT objectShowMessage(TestObject *self, BSTR text)
{
    TestComponentProbe *probe = quilletTestProbe();
    // The length comes from the BSTR itself, so zeros inside the text are kept. A null BSTR has
    // length 0 and is recorded as an empty string.
    probe->received.emplace_back(text ? text : u"", SysStringLen(text));
    probe->referencesDuringCall.push_back(self->references);
    return probe->showMessageResult;
}

constexpr TestObjectTable objectTable = {
    objectQueryInterface, objectAddRef, objectRelease, objectGetTypeInfoCount, objectGetTypeInfo,
    objectGetIDsOfNames, objectInvoke, objectShowMessage,
};

struct TestFactory;

struct TestFactoryTable {
    HRESULT (*QueryInterface)(TestFactory *self, const IID *riid, void **object);
    ULONG (*AddRef)(TestFactory *self);
    ULONG (*Release)(TestFactory *self);
    HRESULT (*CreateInstance)(TestFactory *self, IUnknown *outer, const IID *riid, void **object);
    HRESULT (*LockServer)(TestFactory *self, BOOL lock);
};

// Has no count of its own: the one factory is a static object that is never deleted, and its
// references are added to g_locks instead.
struct TestFactory {
    const TestFactoryTable *table;
};

HRESULT factoryQueryInterface(TestFactory *self, const IID *riid, void **object)
{
    const bool known = *riid == IID_IUnknown || *riid == IID_IClassFactory;
    *object = known ? self : nullptr;
    if (!known)
        return E_NOINTERFACE;
    ++g_locks;
    return S_OK;
}

ULONG factoryAddRef(TestFactory *)
{
    return ULONG(++g_locks);
}

ULONG factoryRelease(TestFactory *)
{
    return ULONG(--g_locks);
}

HRESULT factoryCreateInstance(TestFactory *, IUnknown *outer, const IID *riid, void **object)
{
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The object starts with one reference that belongs to this function. A successful query
    // raises it to 2 and the release below brings it back to 1, the caller's. A refused query
    // leaves it at 1, so the same release destroys the object and alive returns to its former
    // value.
    auto *created = new TestObject{&objectTable, 1};
    ++g_objects;
    ++quilletTestProbe()->created;
    ++quilletTestProbe()->alive;
    const HRESULT hr = objectQueryInterface(created, riid, object);
    objectRelease(created);
    return hr;
}

HRESULT factoryLockServer(TestFactory *, BOOL lock)
{
    lock ? ++g_locks : --g_locks;
    return S_OK;
}

constexpr TestFactoryTable factoryTable = {
    factoryQueryInterface, factoryAddRef, factoryRelease, factoryCreateInstance, factoryLockServer,
};

TestFactory g_factory = {&factoryTable};

} // namespace

COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void **object)
{
    *object = nullptr;
    if (clsid != CLSID_MessageComponent)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factoryQueryInterface(&g_factory, &riid, object);
}

COM_EXPORT HRESULT DllCanUnloadNow()
{
    // Both counts must be zero, because an object or factory still in use points to a function
    // table inside this library, which would vanish with it.
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}
