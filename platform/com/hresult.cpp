#include "platform/com/hresult.h"

#include <cstdio>

namespace com {

namespace {

std::string errorText(HRESULT hr, const std::string &context, const std::string &detail)
{
    std::string text = context;
    for (const std::string &part : {describeHResult(hr), detail})
        if (!part.empty())
            text += ": " + part;
    return text + " (HRESULT " + hresultHex(hr) + ")";
}

} // namespace

std::string hresultHex(HRESULT hr)
{
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string describeHResult(HRESULT hr)
{
    switch (hr) {
    case S_OK: return "Success";
    case S_FALSE: return "Success (false)";
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "No such interface supported";
    case E_POINTER: return "Invalid pointer";
    case E_FAIL: return "Unspecified error";
    case E_UNEXPECTED: return "Unexpected failure";
    case E_OUTOFMEMORY: return "Out of memory";
    case E_INVALIDARG: return "Invalid argument";
    case CLASS_E_NOAGGREGATION: return "Class does not support aggregation";
    case CLASS_E_CLASSNOTAVAILABLE: return "Class not available from this library";
    case REGDB_E_READREGDB: return "Could not read the registry";
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case CO_E_DLLNOTFOUND: return "Component library not found";
    case CO_E_ERRORINDLL: return "Component library is not usable";
    case DISP_E_UNKNOWNINTERFACE: return "Unknown interface";
    case DISP_E_MEMBERNOTFOUND: return "Member not found";
    case DISP_E_TYPEMISMATCH: return "Type mismatch";
    case DISP_E_UNKNOWNNAME: return "Unknown name";
    case DISP_E_NONAMEDARGS: return "Named arguments not supported";
    case DISP_E_BADPARAMCOUNT: return "Wrong number of parameters";
    default: return {};
    }
}

ComError::ComError(HRESULT hr, const std::string &context, const std::string &detail)
    : std::runtime_error(errorText(hr, context, detail)), m_hresult(hr)
{
}

HRESULT check(HRESULT hr, const std::string &context)
{
    if (FAILED(hr))
        throw ComError(hr, context);
    return hr;
}

} // namespace com
