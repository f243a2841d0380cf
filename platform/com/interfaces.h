#pragma once

// The interfaces every component shares, in the binary layout components rely on: an
// interface pointer points at an object whose first word points at a table of functions,
// IUnknown's three first, then each derived interface's own in declaration order, each called
// with PCOM_CALL. A C++ class with only pure virtual functions, no virtual destructor and single
// inheritance has exactly that layout, so a component written in plain C against interfaces_c.h
// interoperates with these. Every name lives in namespace com, so this header can stand beside
// the platform's own; the status codes and macros are the PCOM_ ones of abi.h.

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <cstddef>
#include <cstdint>

namespace com {

using ULONG = PCOM_ULONG;
using DWORD = PCOM_DWORD;
using WORD = PCOM_WORD;
using LCID = PCOM_LCID;
using DISPID = PCOM_DISPID;
using VARTYPE = PCOM_VARTYPE;
using BOOL = PCOM_BOOL;
using VARIANT_BOOL = PCOM_VARIANT_BOOL;

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Reference counting and interface discovery. Release of the last reference destroys the object.
struct IUnknown {
    virtual HRESULT PCOM_CALL QueryInterface(const IID &riid, void **object) = 0;
    virtual ULONG PCOM_CALL AddRef() = 0;
    virtual ULONG PCOM_CALL Release() = 0;
};

// Makes the objects of one class.
struct IClassFactory : IUnknown {
    virtual HRESULT PCOM_CALL CreateInstance(IUnknown *outer, const IID &riid, void **object) = 0;
    virtual HRESULT PCOM_CALL LockServer(BOOL lock) = 0;
};

struct IDispatch;

// A typed value of a late-bound call: the type (a PCOM_VT_ code), three reserved words, then the
// value, in a union as wide as two pointers (and never narrower than eight bytes). abi.h says who
// owns what it holds.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1, wReserved2, wReserved3;
    union {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        std::int64_t llVal;
        std::uint64_t ullVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown *punkVal;
        IDispatch *pdispVal;
        BSTR *pbstrVal;
        std::int32_t *plVal;
        VARIANT *pvarVal;
        void *byref;
        void *reserved[2];
    };
};
using VARIANTARG = VARIANT;

// The arguments of a late-bound call, last argument first.
struct DISPPARAMS {
    VARIANTARG *rgvarg;
    DISPID *rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// What a failed late-bound call tells about itself; its strings are the caller's to free.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void *pvReserved;
    HRESULT(PCOM_CALL *pfnDeferredFillIn)(EXCEPINFO *);
    HRESULT scode;
};

// The layout the binary contract depends on, for 64-bit and 32-bit pointers alike.
constexpr std::size_t pointerSize = sizeof(void *);
static_assert(sizeof(VARIANT) == (pointerSize == 8 ? 24 : 16));
static_assert(offsetof(VARIANT, lVal) == 8 && offsetof(VARIANT, bstrVal) == 8);
static_assert(sizeof(DISPPARAMS) == (pointerSize == 8 ? 24 : 16));
static_assert(sizeof(EXCEPINFO) == (pointerSize == 8 ? 64 : 32));

// The VARIANT helpers, with C linkage for components in either language.
extern "C" {
// Makes `variant` hold nothing (PCOM_VT_EMPTY), whatever it held before.
void PCOM_VariantInit(VARIANT *variant);
// Frees what `variant` owns by its type (a BSTR, a reference to an interface; nothing when the
// value is by reference) and leaves it PCOM_VT_EMPTY. PCOM_DISP_E_BADVARTYPE, leaving it as it
// is, for a type this layer does not know.
HRESULT PCOM_VariantClear(VARIANT *variant);
// Stores `source` converted to `type` in `destination` (cleared first; it may be `source` itself),
// reading through a by-reference source (one level). The types: the integers, R4, R8, BOOL and
// BSTR, each to any other; a value of the target type (an interface too) is copied. Numbers become
// decimal text as the system writes it ("42", "1.5", "1E+20"; a VARIANT_BOOL "-1" or "0";
// PCOM_VT_EMPTY ""), and text is read as a decimal number ("True" and "False" too, for BOOL).
// PCOM_DISP_E_OVERFLOW when the value does not fit, PCOM_DISP_E_TYPEMISMATCH when it cannot be
// converted (PCOM_VT_NULL, an interface, text that is no number), PCOM_DISP_E_BADVARTYPE for a
// type the layer does not know; each leaves `destination` as it was. `flags` must be 0.
HRESULT PCOM_VariantChangeType(VARIANT *destination, const VARIANT *source, WORD flags, VARTYPE type);
}

inline void VariantInit(VARIANT *variant) { PCOM_VariantInit(variant); }
inline HRESULT VariantClear(VARIANT *variant) { return PCOM_VariantClear(variant); }
inline HRESULT VariantChangeType(VARIANT *destination, const VARIANT *source, WORD flags, VARTYPE type)
{
    return PCOM_VariantChangeType(destination, source, flags, type);
}

struct ITypeInfo; // never provided by this layer; GetTypeInfo reports none

// Late binding: a member is found by name and called with VARIANT arguments.
struct IDispatch : IUnknown {
    virtual HRESULT PCOM_CALL GetTypeInfoCount(UINT *count) = 0;
    virtual HRESULT PCOM_CALL GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) = 0;
    virtual HRESULT PCOM_CALL GetIDsOfNames(const IID &riid, LPOLESTR *names, UINT count, LCID lcid,
                                            DISPID *ids) = 0;
    virtual HRESULT PCOM_CALL Invoke(DISPID member, const IID &riid, LCID lcid, WORD flags, DISPPARAMS *params,
                                     VARIANT *result, EXCEPINFO *exception, UINT *argumentError) = 0;
};

// The functions a component library exports by these names, with PCOM_EXPORT and PCOM_CALL.
//   DllGetClassObject: the class object (normally an IClassFactory) of a class it serves.
//   DllCanUnloadNow: PCOM_S_OK when no object and no lock is alive, so the library may be unloaded;
//   optional, and a library without it stays loaded.
using DllGetClassObjectFunction = HRESULT(PCOM_CALL *)(const CLSID &clsid, const IID &riid, void **object);
using DllCanUnloadNowFunction = HRESULT(PCOM_CALL *)();

} // namespace com
