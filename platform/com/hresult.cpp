/*
 * Turns status codes into readable text and exceptions. check throws a ComError for a failure
 * code, and ComError has its whole message built by errorText at construction, out of the context,
 * the description, the detail and the hex form.
 */
#include "platform/com/hresult.h"

#include <cstdio>

namespace com {

namespace {

std::string errorText(HRESULT hr, const std::string &context, const std::string &detail)
{
    std::string text = context;
    // An empty part is dropped together with its colon. Context "Load" with PCOM_E_FAIL and detail
    // "x" gives "Load: Unspecified error: x (HRESULT 0x80004005)".
    for (const std::string &part : {describeHResult(hr), detail})
        if (!part.empty())
            text += ": " + part;
    return text + " (HRESULT " + hresultHex(hr) + ")";
}

} // namespace

std::string hresultHex(HRESULT hr)
{
    // Two characters for "0x", eight digits and the terminating null make 11.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string describeHResult(HRESULT hr)
{
    switch (hr) {
    case PCOM_S_OK: return "Success";
    case PCOM_S_FALSE: return "Success (false)";
    case PCOM_E_NOTIMPL: return "Not implemented";
    case PCOM_E_NOINTERFACE: return "No such interface supported";
    case PCOM_E_POINTER: return "Invalid pointer";
    case PCOM_E_FAIL: return "Unspecified error";
    case PCOM_E_UNEXPECTED: return "Unexpected failure";
    case PCOM_E_OUTOFMEMORY: return "Out of memory";
    case PCOM_E_INVALIDARG: return "Invalid argument";
    case PCOM_E_ACCESSDENIED: return "Access denied";
    case PCOM_CLASS_E_NOAGGREGATION: return "Class does not support aggregation";
    case PCOM_CLASS_E_CLASSNOTAVAILABLE: return "Class not available from this library";
    case PCOM_REGDB_E_READREGDB: return "Could not read the registry";
    case PCOM_REGDB_E_CLASSNOTREG: return "Class not registered";
    case PCOM_CO_E_DLLNOTFOUND: return "Component library not found";
    case PCOM_CO_E_ERRORINDLL: return "Component library is not usable";
    case PCOM_CO_E_BAD_PATH: return "Component library path is not absolute";
    case PCOM_DISP_E_UNKNOWNINTERFACE: return "Unknown interface";
    case PCOM_DISP_E_MEMBERNOTFOUND: return "Member not found";
    case PCOM_DISP_E_TYPEMISMATCH: return "Type mismatch";
    case PCOM_DISP_E_UNKNOWNNAME: return "Unknown name";
    case PCOM_DISP_E_NONAMEDARGS: return "Named arguments not supported";
    case PCOM_DISP_E_BADPARAMCOUNT: return "Wrong number of parameters";
    // Empty, not a placeholder, so that errorText can leave the description out and the hex code
    // alone identifies the status.
    default: return {};
    }
}

ComError::ComError(HRESULT hr, const std::string &context, const std::string &detail)
    : std::runtime_error(errorText(hr, context, detail)), m_hresult(hr)
{
}

HRESULT check(HRESULT hr, const std::string &context)
{
    // Success codes other than PCOM_S_OK, such as PCOM_S_FALSE, do not throw; they are returned so
    // the caller can still tell them apart.
    if (PCOM_FAILED(hr))
        throw ComError(hr, context);
    return hr;
}

} // namespace com
