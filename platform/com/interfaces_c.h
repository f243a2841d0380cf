#ifndef PLATFORM_COM_INTERFACES_C_H
#define PLATFORM_COM_INTERFACES_C_H

/* The component contract for components written in C: the same layout as the C++ interfaces of
   interfaces.h. An interface pointer points at an object whose first member points at its
   function table, a struct of function pointers that each take the object as their first
   argument: IUnknown's three first, then each derived interface's own in order. A derived
   interface's table begins with its base's entries; the PCOM_*_METHODS macros write them.
   Status codes, macros and the BSTR functions are those of abi.h. */

/* C11 or later: the VARIANT's union is anonymous, and the layout checks are static assertions.
   (C++ compilers read the header too, in any of the standards the C++ header needs.) */
#if !defined(__cplusplus) && (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 201112L)
#error "platform/com/interfaces_c.h needs C11 or later (-std=c11)"
#endif

#include "platform/com/abi.h"

#include <stddef.h>

#if defined(__cplusplus)
#define PCOM_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define PCOM_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif

/* A 128-bit identifier of a class or an interface. */
typedef struct PCOM_GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} PCOM_GUID;
typedef PCOM_GUID PCOM_IID;
typedef PCOM_GUID PCOM_CLSID;

PCOM_STATIC_ASSERT(sizeof(PCOM_GUID) == 16);
PCOM_STATIC_ASSERT(offsetof(PCOM_GUID, Data2) == 4 && offsetof(PCOM_GUID, Data3) == 6
                   && offsetof(PCOM_GUID, Data4) == 8);

#define PCOM_IID_IUnknown_INIT {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
#define PCOM_IID_IClassFactory_INIT {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
#define PCOM_IID_IDispatch_INIT {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}

/* 1 when both identifiers are the same. */
static inline int PCOM_IsEqualGUID(const PCOM_GUID *a, const PCOM_GUID *b)
{
    int i;
    if (a->Data1 != b->Data1 || a->Data2 != b->Data2 || a->Data3 != b->Data3)
        return 0;
    for (i = 0; i < 8; ++i)
        if (a->Data4[i] != b->Data4[i])
            return 0;
    return 1;
}

typedef struct PCOM_IUnknown PCOM_IUnknown;
typedef struct PCOM_IClassFactory PCOM_IClassFactory;
typedef struct PCOM_IDispatch PCOM_IDispatch;
typedef struct PCOM_ITypeInfo PCOM_ITypeInfo; /* never provided by this layer */

/* A typed value of a late-bound call; see interfaces.h. The union is anonymous, as C11 allows. */
typedef struct PCOM_VARIANT PCOM_VARIANT;
struct PCOM_VARIANT {
    PCOM_VARTYPE vt;
    PCOM_WORD wReserved1, wReserved2, wReserved3;
    union {
        int8_t cVal;
        uint8_t bVal;
        int16_t iVal;
        uint16_t uiVal;
        int32_t lVal;
        uint32_t ulVal;
        int32_t intVal;
        uint32_t uintVal;
        int64_t llVal;
        uint64_t ullVal;
        float fltVal;
        double dblVal;
        PCOM_VARIANT_BOOL boolVal;
        PCOM_HRESULT scode;
        PCOM_BSTR bstrVal;
        PCOM_IUnknown *punkVal;
        PCOM_IDispatch *pdispVal;
        PCOM_BSTR *pbstrVal;
        int32_t *plVal;
        PCOM_VARIANT *pvarVal;
        void *byref;
        void *reserved[2];
    };
};

/* The arguments of a late-bound call, last argument first. */
typedef struct PCOM_DISPPARAMS {
    PCOM_VARIANT *rgvarg;
    PCOM_DISPID *rgdispidNamedArgs;
    PCOM_UINT cArgs;
    PCOM_UINT cNamedArgs;
} PCOM_DISPPARAMS;

/* What a failed late-bound call tells about itself; its strings are the caller's to free. */
typedef struct PCOM_EXCEPINFO {
    PCOM_WORD wCode;
    PCOM_WORD wReserved;
    PCOM_BSTR bstrSource;
    PCOM_BSTR bstrDescription;
    PCOM_BSTR bstrHelpFile;
    PCOM_DWORD dwHelpContext;
    void *pvReserved;
    PCOM_HRESULT(PCOM_CALL *pfnDeferredFillIn)(struct PCOM_EXCEPINFO *);
    PCOM_HRESULT scode;
} PCOM_EXCEPINFO;

PCOM_STATIC_ASSERT(sizeof(PCOM_VARIANT) == (sizeof(void *) == 8 ? 24 : 16));
PCOM_STATIC_ASSERT(offsetof(PCOM_VARIANT, lVal) == 8 && offsetof(PCOM_VARIANT, bstrVal) == 8);
PCOM_STATIC_ASSERT(sizeof(PCOM_DISPPARAMS) == (sizeof(void *) == 8 ? 24 : 16));
PCOM_STATIC_ASSERT(sizeof(PCOM_EXCEPINFO) == (sizeof(void *) == 8 ? 64 : 32));

/* The VARIANT helpers; see interfaces.h. C++ code reaches them through interfaces.h, whose
   declarations take its own types. */
#if !defined(__cplusplus)
void PCOM_VariantInit(PCOM_VARIANT *variant);
PCOM_HRESULT PCOM_VariantClear(PCOM_VARIANT *variant);
PCOM_HRESULT PCOM_VariantChangeType(PCOM_VARIANT *destination, const PCOM_VARIANT *source, PCOM_WORD flags,
                                    PCOM_VARTYPE type);
#endif

/* The entries of IUnknown's table, for an interface whose object type is Self. */
#define PCOM_IUNKNOWN_METHODS(Self) \
    PCOM_HRESULT(PCOM_CALL *QueryInterface)(Self *self, const PCOM_IID *riid, void **object); \
    PCOM_ULONG(PCOM_CALL *AddRef)(Self *self); \
    PCOM_ULONG(PCOM_CALL *Release)(Self *self);

/* IClassFactory's table: IUnknown's entries, then its own. */
#define PCOM_ICLASSFACTORY_METHODS(Self) \
    PCOM_IUNKNOWN_METHODS(Self) \
    PCOM_HRESULT(PCOM_CALL *CreateInstance)(Self *self, PCOM_IUnknown *outer, const PCOM_IID *riid, void **object); \
    PCOM_HRESULT(PCOM_CALL *LockServer)(Self *self, PCOM_BOOL lock);

/* IDispatch's table: IUnknown's entries, then its own four. */
#define PCOM_IDISPATCH_METHODS(Self) \
    PCOM_IUNKNOWN_METHODS(Self) \
    PCOM_HRESULT(PCOM_CALL *GetTypeInfoCount)(Self *self, PCOM_UINT *count); \
    PCOM_HRESULT(PCOM_CALL *GetTypeInfo)(Self *self, PCOM_UINT index, PCOM_LCID lcid, PCOM_ITypeInfo **info); \
    PCOM_HRESULT(PCOM_CALL *GetIDsOfNames)(Self *self, const PCOM_IID *riid, PCOM_OLECHAR **names, \
                                           PCOM_UINT count, PCOM_LCID lcid, PCOM_DISPID *ids); \
    PCOM_HRESULT(PCOM_CALL *Invoke)(Self *self, PCOM_DISPID member, const PCOM_IID *riid, PCOM_LCID lcid, \
                                    PCOM_WORD flags, PCOM_DISPPARAMS *params, PCOM_VARIANT *result, \
                                    PCOM_EXCEPINFO *exception, PCOM_UINT *argumentError);

typedef struct PCOM_IUnknownVtbl {
    PCOM_IUNKNOWN_METHODS(PCOM_IUnknown)
} PCOM_IUnknownVtbl;
struct PCOM_IUnknown {
    const PCOM_IUnknownVtbl *lpVtbl;
};

typedef struct PCOM_IClassFactoryVtbl {
    PCOM_ICLASSFACTORY_METHODS(PCOM_IClassFactory)
} PCOM_IClassFactoryVtbl;
struct PCOM_IClassFactory {
    const PCOM_IClassFactoryVtbl *lpVtbl;
};

typedef struct PCOM_IDispatchVtbl {
    PCOM_IDISPATCH_METHODS(PCOM_IDispatch)
} PCOM_IDispatchVtbl;
struct PCOM_IDispatch {
    const PCOM_IDispatchVtbl *lpVtbl;
};

/* The entry points a component library exports:
   PCOM_EXPORT PCOM_HRESULT PCOM_CALL DllGetClassObject(const PCOM_CLSID *clsid, const PCOM_IID *riid,
                                                        void **object);
   PCOM_EXPORT PCOM_HRESULT PCOM_CALL DllCanUnloadNow(void);
   See interfaces.h for what they do. */

#endif
