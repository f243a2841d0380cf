#pragma once

#include "platform/com/abi.h"

#include <stdexcept>
#include <string>

namespace com {

// A status code; the codes themselves are the PCOM_ macros of abi.h.
using HRESULT = PCOM_HRESULT;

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
