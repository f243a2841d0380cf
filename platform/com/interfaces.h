#pragma once

// The interfaces every component shares, in the binary layout components rely on: an
// interface pointer points at an object whose first word points at a table of functions,
// IUnknown's three first, then each derived interface's own in declaration order. A C++ class
// with only pure virtual functions, no virtual destructor and single inheritance has exactly
// that layout on this compiler, so a component written in plain C interoperates with these.

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <cstddef>
#include <cstdint>

using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using LCID = std::uint32_t;
using DISPID = std::int32_t;
using VARTYPE = std::uint16_t;
using BOOL = std::int32_t;

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Reference counting and interface discovery. Release of the last reference destroys the object.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

// Makes the objects of one class.
struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BYREF = 0x4000;

struct IDispatch;

// A typed value of a late-bound call. The union is two pointers wide, as components expect.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        std::int32_t lVal;
        BSTR bstrVal;
        BSTR *pbstrVal;
        IUnknown *punkVal;
        IDispatch *pdispVal;
        void *reserved[2];
    };
};
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void *));
static_assert(offsetof(VARIANT, bstrVal) == 8);
using VARIANTARG = VARIANT;

// The arguments of a late-bound call, last argument first.
struct DISPPARAMS {
    VARIANTARG *rgvarg;
    DISPID *rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void *pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO *);
    HRESULT scode;
};

struct ITypeInfo; // never provided by this layer; GetTypeInfo reports none

constexpr WORD DISPATCH_METHOD = 1;
constexpr DISPID DISPID_UNKNOWN = -1;

// Late binding: a member is found by name and called with VARIANT arguments.
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT *count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params,
                           VARIANT *result, EXCEPINFO *exception, UINT *argumentError) = 0;
};

// The functions a component library exports by these names.
//   DllGetClassObject: the class object (normally an IClassFactory) of a class it serves.
//   DllCanUnloadNow: S_OK when no object and no lock is alive, so the library may be unloaded;
//   optional, and a library without it stays loaded.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID riid, void **object);
using DllCanUnloadNowFunction = HRESULT (*)();

// Marks a component library's exported entry points.
#define COM_EXPORT extern "C" __attribute__((visibility("default")))
