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
#define PCOM_DLLEXPORT __declspec(dllexport)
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
   PCOM_EXPORT PCOM_HRESULT PCOM_CALL DllGetClassObject(...) */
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
#define PCOM_DISP_E_TYPEMISMATCH ((PCOM_HRESULT)0x80020005u)
#define PCOM_DISP_E_UNKNOWNNAME ((PCOM_HRESULT)0x80020006u)
#define PCOM_DISP_E_NONAMEDARGS ((PCOM_HRESULT)0x80020007u)
#define PCOM_DISP_E_BADPARAMCOUNT ((PCOM_HRESULT)0x8002000Eu)

/* Value types of a VARIANT, the kind of an IDispatch::Invoke call, and the class contexts. */
#define PCOM_VT_EMPTY ((PCOM_VARTYPE)0)
#define PCOM_VT_I4 ((PCOM_VARTYPE)3)
#define PCOM_VT_BSTR ((PCOM_VARTYPE)8)
#define PCOM_VT_BYREF ((PCOM_VARTYPE)0x4000)
#define PCOM_DISPATCH_METHOD ((PCOM_WORD)1)
#define PCOM_DISPID_UNKNOWN ((PCOM_DISPID)-1)
#define PCOM_CLSCTX_INPROC_SERVER ((PCOM_DWORD)1)

/* BSTR: a string as components pass it. UTF-16 code units, preceded by a 32-bit byte count and
   followed by a zero unit that the count does not include; the pointer points at the first unit,
   so a BSTR reads as a zero-terminated string, yet may hold zero units itself. A null BSTR is the
   empty string.

   Every BSTR that crosses an interface comes from PCOM_SysAllocStringLen and goes back through
   PCOM_SysFreeString, on both sides of the call. They use the one allocator of the process: the C
   library's heap on Linux, which every module shares, and the system's string allocator
   (SysAllocStringLen of the platform) on Windows, where each module may have a heap of its own.
   Who frees what:
   - an input string (BSTR passed by value, or in a VARIANT argument): the caller allocates it and
     frees it after the call returns; the callee only reads it and copies what it keeps;
   - an output string (BSTR *, a VARIANT result, the strings of an EXCEPINFO): the callee
     allocates it, and the caller owns it from the return on and frees it;
   - an in-out string (a BSTR * in a by-reference VARIANT): the callee may free the string it finds
     there and store a new one, which the caller then frees. */
typedef PCOM_OLECHAR *PCOM_BSTR;

/* A new BSTR of `length` units copied from `text`, or zero units when `text` is null; null when
   memory runs out or the length cannot be represented. */
PCOM_EXTERN_C PCOM_BSTR PCOM_SysAllocStringLen(const PCOM_OLECHAR *text, PCOM_UINT length);
/* Frees a BSTR; null is allowed. */
PCOM_EXTERN_C void PCOM_SysFreeString(PCOM_BSTR text);
/* The number of units in a BSTR, embedded zeros included; 0 for null. */
PCOM_EXTERN_C PCOM_UINT PCOM_SysStringLen(PCOM_BSTR text);

#endif
