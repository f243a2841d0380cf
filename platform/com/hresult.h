#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// A status code: negative means failure; the low 16 bits and the facility above them say which.
using HRESULT = std::int32_t;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = HRESULT(0x80040150u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr HRESULT CO_E_DLLNOTFOUND = HRESULT(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = HRESULT(0x800401F9u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = HRESULT(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = HRESULT(0x80020007u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000Eu);

namespace com {

// "0x80040154": eight upper-case hex digits.
std::string hresultHex(HRESULT hr);

// A short English description of a known code ("Class not registered"); empty for others.
std::string describeHResult(HRESULT hr);

// A failed call, carrying its status. what() is the context, the code's description where one
// is known, the detail if any, and the code in hex:
// "ShowMessage failed: Unspecified error (HRESULT 0x80004005)".
class ComError : public std::runtime_error {
public:
    ComError(HRESULT hr, const std::string &context, const std::string &detail = {});
    HRESULT hresult() const { return m_hresult; }

private:
    HRESULT m_hresult;
};

// Throws ComError(hr, context) when hr is a failure; returns hr otherwise.
HRESULT check(HRESULT hr, const std::string &context);

} // namespace com
