/* A MessageComponent stand-in for tests, written in plain C against interfaces_c.h, so a client
   calling it through the C++ interface declarations shows that both agree on the binary layout.
   Every table entry reports its own name when it runs, so the tests see which slot a C++ call
   reaches; ShowMessage reports what it receives and how the object is referenced. */

#include "platform/com/interfaces_c.h"
#include "quillet/components/test_probe.h"

#include <stdlib.h>

/* The class and its interface differ in a single digit of the first number, DF5 against DF1, so
   take care not to swap them. */
static const PCOM_CLSID CLSID_MessageComponent =
    {0x7D785DF5, 0x07C0, 0x11D0, {0x89, 0x6C, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
static const PCOM_IID IID_IMessageComponent =
    {0x7D785DF1, 0x07C0, 0x11D0, {0x89, 0x6C, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
/* PCOM_IsEqualGUID takes addresses, so the initialisers need named constants to live in. */
static const PCOM_IID IID_IUnknown = PCOM_IID_IUnknown_INIT;
static const PCOM_IID IID_IClassFactory = PCOM_IID_IClassFactory_INIT;
static const PCOM_IID IID_IDispatch = PCOM_IID_IDispatch_INIT;

/* Both counters are plain integers changed without atomics, so calls into this library must not
   overlap on several threads. */
static long g_objects = 0; /* this library's live objects */
static long g_locks = 0;   /* references to its class object and LockServer locks */

/* Runs while the library is being loaded, before any entry point can be called, so the probe
   counts real loads and not requests for a library already in memory. */
__attribute__((constructor)) static void libraryLoaded(void)
{
    quilletProbeLoaded(1);
}

__attribute__((destructor)) static void libraryUnloaded(void)
{
    quilletProbeLoaded(0);
}

/* IMessageComponent: IDispatch's entries, then ShowMessage. */
typedef struct TestObject TestObject;
/* The order of the entries is the binary contract. The macro supplies the seven of IDispatch, and
   ShowMessage must follow them directly to be the eighth. */
typedef struct TestObjectVtbl {
    PCOM_IDISPATCH_METHODS(TestObject)
    PCOM_HRESULT(PCOM_CALL *ShowMessage)(TestObject *self, PCOM_BSTR text);
} TestObjectVtbl;

/* lpVtbl must stay first: a caller holds the address of the object and reads the table's address
   from its first word. */
struct TestObject {
    const TestObjectVtbl *lpVtbl;
    PCOM_ULONG references;
};

static PCOM_HRESULT PCOM_CALL objectQueryInterface(TestObject *self, const PCOM_IID *riid, void **object)
{
    quilletProbeCalled("QueryInterface");
    /* The probe's switch affects IMessageComponent alone, so a test can have the object created
       and then refused at this point. */
    const int known = PCOM_IsEqualGUID(riid, &IID_IUnknown) || PCOM_IsEqualGUID(riid, &IID_IDispatch)
        || (PCOM_IsEqualGUID(riid, &IID_IMessageComponent) && quilletProbeOffersInterface());
    *object = known ? self : NULL;
    if (!known)
        return PCOM_E_NOINTERFACE;
    /* A returned pointer carries its own reference, which the caller must release. Counting
       directly instead of calling objectAddRef keeps an extra "AddRef" out of the recorded calls. */
    ++self->references;
    return PCOM_S_OK;
}

static PCOM_ULONG PCOM_CALL objectAddRef(TestObject *self)
{
    quilletProbeCalled("AddRef");
    return ++self->references;
}

static PCOM_ULONG PCOM_CALL objectRelease(TestObject *self)
{
    quilletProbeCalled("Release");
    /* Kept in a local variable because self may be freed before the return. */
    const PCOM_ULONG left = --self->references;
    if (left == 0) {
        free(self);
        /* Once this reaches zero, and no lock remains, DllCanUnloadNow agrees to unloading. */
        --g_objects;
        quilletProbeObjects(-1);
    }
    return left;
}

static PCOM_HRESULT PCOM_CALL objectGetTypeInfoCount(TestObject *self, PCOM_UINT *count)
{
    (void)self;
    quilletProbeCalled("GetTypeInfoCount");
    *count = 0;
    return PCOM_S_OK;
}

static PCOM_HRESULT PCOM_CALL objectGetTypeInfo(TestObject *self, PCOM_UINT index, PCOM_LCID lcid,
                                                PCOM_ITypeInfo **info)
{
    (void)self, (void)index, (void)lcid;
    quilletProbeCalled("GetTypeInfo");
    *info = NULL;
    return PCOM_E_NOTIMPL;
}

static PCOM_HRESULT PCOM_CALL objectGetIDsOfNames(TestObject *self, const PCOM_IID *riid, PCOM_OLECHAR **names,
                                                  PCOM_UINT count, PCOM_LCID lcid, PCOM_DISPID *ids)
{
    (void)self, (void)riid, (void)names, (void)count, (void)lcid, (void)ids;
    quilletProbeCalled("GetIDsOfNames");
    /* The outputs are left untouched; the tests only need to know that this slot was reached. */
    return PCOM_E_NOTIMPL;
}

static PCOM_HRESULT PCOM_CALL objectInvoke(TestObject *self, PCOM_DISPID member, const PCOM_IID *riid,
                                           PCOM_LCID lcid, PCOM_WORD flags, PCOM_DISPPARAMS *params,
                                           PCOM_VARIANT *result, PCOM_EXCEPINFO *exception,
                                           PCOM_UINT *argumentError)
{
    (void)self, (void)member, (void)riid, (void)lcid, (void)flags, (void)params, (void)result,
        (void)exception, (void)argumentError;
    quilletProbeCalled("Invoke");
    return PCOM_E_NOTIMPL;
}

static PCOM_HRESULT PCOM_CALL objectShowMessage(TestObject *self, PCOM_BSTR text)
{
    quilletProbeCalled("ShowMessage");
    /* The count is read during the call, so a client holding one reference shows up as 1, and a
       reference leaked during creation would show as 2. */
    quilletProbeReceived(text, self->references);
    return quilletProbeShowMessageResult();
}

/* Each function is assigned to its slot by name, so the table's order comes from TestObjectVtbl
   and not from the order of these lines. */
static const TestObjectVtbl objectTable = {
    .QueryInterface = objectQueryInterface,
    .AddRef = objectAddRef,
    .Release = objectRelease,
    .GetTypeInfoCount = objectGetTypeInfoCount,
    .GetTypeInfo = objectGetTypeInfo,
    .GetIDsOfNames = objectGetIDsOfNames,
    .Invoke = objectInvoke,
    .ShowMessage = objectShowMessage,
};

/* The class object: one for the life of the library; its references count as locks. */
static PCOM_HRESULT PCOM_CALL factoryQueryInterface(PCOM_IClassFactory *self, const PCOM_IID *riid, void **object)
{
    /* Records the same name as the object's own QueryInterface, so a test has to clear the list
       before it can tell the two apart. */
    quilletProbeCalled("QueryInterface");
    const int known = PCOM_IsEqualGUID(riid, &IID_IUnknown) || PCOM_IsEqualGUID(riid, &IID_IClassFactory);
    *object = known ? self : NULL;
    if (!known)
        return PCOM_E_NOINTERFACE;
    /* A client that holds the class object thereby keeps the library from being unloaded. */
    ++g_locks;
    return PCOM_S_OK;
}

static PCOM_ULONG PCOM_CALL factoryAddRef(PCOM_IClassFactory *self)
{
    (void)self;
    quilletProbeCalled("AddRef");
    return (PCOM_ULONG)++g_locks;
}

static PCOM_ULONG PCOM_CALL factoryRelease(PCOM_IClassFactory *self)
{
    (void)self;
    quilletProbeCalled("Release");
    /* Nothing is freed at zero, because the class object is static. */
    return (PCOM_ULONG)--g_locks;
}

static PCOM_HRESULT PCOM_CALL factoryCreateInstance(PCOM_IClassFactory *self, PCOM_IUnknown *outer,
                                                    const PCOM_IID *riid, void **object)
{
    (void)self;
    quilletProbeCalled("CreateInstance");
    *object = NULL;
    /* Only compared with null and never dereferenced, so any non-null outer object gets the same
       refusal. */
    if (outer)
        return PCOM_CLASS_E_NOAGGREGATION;
    TestObject *created = malloc(sizeof *created);
    if (!created)
        return PCOM_E_OUTOFMEMORY;
    created->lpVtbl = &objectTable;
    /* The function holds this first reference itself while it asks for the interface. */
    created->references = 1;
    ++g_objects;
    quilletProbeObjects(+1);
    /* On success the count goes from 1 to 2, and the Release below leaves the caller's 1. On
       refusal it stays at 1, so the same Release brings it to 0 and frees the object, with *object
       already null. */
    const PCOM_HRESULT hr = created->lpVtbl->QueryInterface(created, riid, object);
    created->lpVtbl->Release(created);
    return hr;
}

static PCOM_HRESULT PCOM_CALL factoryLockServer(PCOM_IClassFactory *self, PCOM_BOOL lock)
{
    (void)self;
    quilletProbeCalled("LockServer");
    /* Locks and class object references share one counter, so each lock needs its own unlock
       before the library may go. */
    lock ? ++g_locks : --g_locks;
    return PCOM_S_OK;
}

static const PCOM_IClassFactoryVtbl factoryTable = {
    .QueryInterface = factoryQueryInterface,
    .AddRef = factoryAddRef,
    .Release = factoryRelease,
    .CreateInstance = factoryCreateInstance,
    .LockServer = factoryLockServer,
};

static PCOM_IClassFactory g_factory = {&factoryTable};

PCOM_EXPORT PCOM_HRESULT PCOM_CALL DllGetClassObject(const PCOM_CLSID *clsid, const PCOM_IID *riid, void **object)
{
    *object = NULL;
    if (!PCOM_IsEqualGUID(clsid, &CLSID_MessageComponent))
        return PCOM_CLASS_E_CLASSNOTAVAILABLE;
    /* Takes a reference for the caller and is recorded as "QueryInterface", although no client
       called that entry. */
    return factoryQueryInterface(&g_factory, riid, object);
}

PCOM_EXPORT PCOM_HRESULT PCOM_CALL DllCanUnloadNow(void)
{
    /* Live objects and locks each block unloading on their own, since both would leave clients
       with pointers into unloaded code. */
    return g_objects == 0 && g_locks == 0 ? PCOM_S_OK : PCOM_S_FALSE;
}
