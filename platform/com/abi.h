#ifndef PLATFORM_COM_ABI_H
#define PLATFORM_COM_ABI_H

/* The part of the component contract that C and C++ share: the calling convention and export
   macros, the integer types, the status codes and the string allocator. Every name carries the
   PCOM_ prefix, because the platform's own headers define most of these names as macros, which
   no namespace would keep apart. The C++ header (interfaces.h) names the same things inside
   namespace com; the C header (interfaces_c.h) adds the C types and function tables. */

#include <stdint.h>

/* The calling convention of every interface method and exported entry point: the platform's
   standard one for components, __stdcall on 32-bit Windows (where 64-bit compilers ignore it),
   the default elsewhere. */
#if defined(_WIN32)
#define PCOM_CALL __stdcall
#define PCOM_DLLEXPORT
#else
#define PCOM_CALL
#define PCOM_DLLEXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define PCOM_EXTERN_C extern "C"
#else
#define PCOM_EXTERN_C
#endif

/* Marks a component library's exported entry point:
   PCOM_EXPORT PCOM_HRESULT PCOM_CALL DllGetClassObject(...)
   On Windows the library lists its entry points in a module-definition file instead (EXPORTS
   DllGetClassObject, ...; see message_component/message_component.def): on 32-bit Windows the
   compilers decorate a __stdcall name (DllGetClassObject@12), and only such a file exports it
   under the plain name the system looks up, with either toolchain. The marker then adds nothing
   there, so no decorated name is exported beside the plain one. */
#define PCOM_EXPORT PCOM_EXTERN_C PCOM_DLLEXPORT

typedef int32_t PCOM_HRESULT;
typedef uint32_t PCOM_ULONG;
typedef uint32_t PCOM_DWORD;
typedef uint16_t PCOM_WORD;
typedef uint32_t PCOM_UINT;
typedef uint32_t PCOM_LCID;
typedef int32_t PCOM_DISPID;
typedef uint16_t PCOM_VARTYPE;
typedef int32_t PCOM_BOOL;
typedef int16_t PCOM_VARIANT_BOOL; /* PCOM_VARIANT_TRUE (-1) or PCOM_VARIANT_FALSE (0) */
#ifdef __cplusplus
typedef char16_t PCOM_OLECHAR;
#else
typedef uint16_t PCOM_OLECHAR;
#endif

/* A status code: negative means failure; the low 16 bits and the facility above them say which. */
#define PCOM_SUCCEEDED(hr) ((PCOM_HRESULT)(hr) >= 0)
#define PCOM_FAILED(hr) ((PCOM_HRESULT)(hr) < 0)

#define PCOM_S_OK ((PCOM_HRESULT)0)
#define PCOM_S_FALSE ((PCOM_HRESULT)1)
#define PCOM_E_NOTIMPL ((PCOM_HRESULT)0x80004001u)
#define PCOM_E_NOINTERFACE ((PCOM_HRESULT)0x80004002u)
#define PCOM_E_POINTER ((PCOM_HRESULT)0x80004003u)
#define PCOM_E_FAIL ((PCOM_HRESULT)0x80004005u)
#define PCOM_E_UNEXPECTED ((PCOM_HRESULT)0x8000FFFFu)
#define PCOM_E_ACCESSDENIED ((PCOM_HRESULT)0x80070005u)
#define PCOM_E_OUTOFMEMORY ((PCOM_HRESULT)0x8007000Eu)
#define PCOM_E_INVALIDARG ((PCOM_HRESULT)0x80070057u)
#define PCOM_CLASS_E_NOAGGREGATION ((PCOM_HRESULT)0x80040110u)
#define PCOM_CLASS_E_CLASSNOTAVAILABLE ((PCOM_HRESULT)0x80040111u)
#define PCOM_REGDB_E_READREGDB ((PCOM_HRESULT)0x80040150u)
#define PCOM_REGDB_E_CLASSNOTREG ((PCOM_HRESULT)0x80040154u)
#define PCOM_CO_E_DLLNOTFOUND ((PCOM_HRESULT)0x800401F8u)
#define PCOM_CO_E_ERRORINDLL ((PCOM_HRESULT)0x800401F9u)
#define PCOM_CO_E_BAD_PATH ((PCOM_HRESULT)0x80080004u)
#define PCOM_DISP_E_UNKNOWNINTERFACE ((PCOM_HRESULT)0x80020001u)
#define PCOM_DISP_E_MEMBERNOTFOUND ((PCOM_HRESULT)0x80020003u)
#define PCOM_DISP_E_PARAMNOTFOUND ((PCOM_HRESULT)0x80020004u)
#define PCOM_DISP_E_TYPEMISMATCH ((PCOM_HRESULT)0x80020005u)
#define PCOM_DISP_E_UNKNOWNNAME ((PCOM_HRESULT)0x80020006u)
#define PCOM_DISP_E_NONAMEDARGS ((PCOM_HRESULT)0x80020007u)
#define PCOM_DISP_E_BADVARTYPE ((PCOM_HRESULT)0x80020008u)
#define PCOM_DISP_E_EXCEPTION ((PCOM_HRESULT)0x80020009u)
#define PCOM_DISP_E_OVERFLOW ((PCOM_HRESULT)0x8002000Au)
#define PCOM_DISP_E_BADPARAMCOUNT ((PCOM_HRESULT)0x8002000Eu)

/* Value types of a VARIANT, the kind of an IDispatch::Invoke call, and the class contexts. A
   type may be or-ed with PCOM_VT_BYREF: the VARIANT then holds a pointer to a value of the type,
   which belongs to the caller. */
#define PCOM_VT_EMPTY ((PCOM_VARTYPE)0)
#define PCOM_VT_NULL ((PCOM_VARTYPE)1)
#define PCOM_VT_I2 ((PCOM_VARTYPE)2)
#define PCOM_VT_I4 ((PCOM_VARTYPE)3)
#define PCOM_VT_R4 ((PCOM_VARTYPE)4)
#define PCOM_VT_R8 ((PCOM_VARTYPE)5)
#define PCOM_VT_BSTR ((PCOM_VARTYPE)8)
#define PCOM_VT_DISPATCH ((PCOM_VARTYPE)9)
#define PCOM_VT_ERROR ((PCOM_VARTYPE)10)
#define PCOM_VT_BOOL ((PCOM_VARTYPE)11)
#define PCOM_VT_VARIANT ((PCOM_VARTYPE)12) /* only with PCOM_VT_BYREF */
#define PCOM_VT_UNKNOWN ((PCOM_VARTYPE)13)
#define PCOM_VT_I1 ((PCOM_VARTYPE)16)
#define PCOM_VT_UI1 ((PCOM_VARTYPE)17)
#define PCOM_VT_UI2 ((PCOM_VARTYPE)18)
#define PCOM_VT_UI4 ((PCOM_VARTYPE)19)
#define PCOM_VT_I8 ((PCOM_VARTYPE)20)
#define PCOM_VT_UI8 ((PCOM_VARTYPE)21)
#define PCOM_VT_INT ((PCOM_VARTYPE)22)
#define PCOM_VT_UINT ((PCOM_VARTYPE)23)
#define PCOM_VT_BYREF ((PCOM_VARTYPE)0x4000)
#define PCOM_VT_TYPEMASK ((PCOM_VARTYPE)0x0FFF)
#define PCOM_VARIANT_TRUE ((PCOM_VARIANT_BOOL)-1)
#define PCOM_VARIANT_FALSE ((PCOM_VARIANT_BOOL)0)
#define PCOM_DISPATCH_METHOD ((PCOM_WORD)1)
#define PCOM_DISPID_UNKNOWN ((PCOM_DISPID)-1)
#define PCOM_CLSCTX_INPROC_SERVER ((PCOM_DWORD)1)

/* BSTR: a string as components pass it. UTF-16 code units, preceded by a 32-bit byte count and
   followed by a zero unit that the count does not include; the pointer points at the first unit,
   so a BSTR reads as a zero-terminated string, yet may hold zero units itself. A null BSTR is the
   empty string.

   Every BSTR that crosses an interface comes from the PCOM_SysAlloc* functions and goes back
   through PCOM_SysFreeString, on both sides of the call. They use the one allocator of the
   process: the C library's heap on Linux, which every module shares, and the system's string
   allocator (SysAllocStringLen of the platform) on Windows, where each module may have a heap of
   its own. */
typedef PCOM_OLECHAR *PCOM_BSTR;

/* Who owns what across a call:
   - an input string or VARIANT (a BSTR passed by value, the VARIANT arguments of Invoke): the
     caller allocates it and frees it after the call returns; the callee only reads it and copies
     what it keeps;
   - an output (a BSTR *, an interface pointer's void **, a result VARIANT, the strings of an
     EXCEPINFO): the callee fills it, and the caller owns what it holds from the return on and
     frees it (PCOM_SysFreeString, Release, PCOM_VariantClear). A failing call leaves every output
     null (a result VARIANT PCOM_VT_EMPTY), so the caller frees nothing;
   - an in-out string (a plain BSTR *, or a by-reference BSTR or VARIANT argument): the caller
     owns it before and after the call; the callee may free the string it finds there and store a
     new one in its place (PCOM_SysReAllocString does both), which the caller then frees;
   - a result VARIANT: the caller passes one that holds nothing (PCOM_VariantInit), or a null
     pointer when it wants no result; the callee stores its result there and the caller clears it;
   - an EXCEPINFO: filled only when Invoke returns PCOM_DISP_E_EXCEPTION, and untouched
     otherwise. When its pfnDeferredFillIn is set, the callee has left the rest for later: the
     caller calls pfnDeferredFillIn(exception) before it reads the fields. Either way the caller
     frees the three strings. */

/* A new BSTR of `length` units copied from `text`, or zero units when `text` is null; null when
   memory runs out or the length cannot be represented. */
PCOM_EXTERN_C PCOM_BSTR PCOM_SysAllocStringLen(const PCOM_OLECHAR *text, PCOM_UINT length);
/* A new BSTR copied from the zero-terminated `text`; null when `text` is null or memory runs out. */
PCOM_EXTERN_C PCOM_BSTR PCOM_SysAllocString(const PCOM_OLECHAR *text);
/* Replaces *string with a new BSTR copied from the zero-terminated `text` (null gives an empty
   one), which may point into *string itself, and frees the old one. 1 on success; 0 when memory
   runs out or `string` is null, leaving *string as it was. */
PCOM_EXTERN_C int PCOM_SysReAllocString(PCOM_BSTR *string, const PCOM_OLECHAR *text);
/* Frees a BSTR; null is allowed. */
PCOM_EXTERN_C void PCOM_SysFreeString(PCOM_BSTR text);
/* The number of units in a BSTR, embedded zeros included; 0 for null. */
PCOM_EXTERN_C PCOM_UINT PCOM_SysStringLen(PCOM_BSTR text);

#endif
