// The VARIANT helpers: clearing by type and the conversions late-bound calls need, numbers and
// text written and read the way the system's own conversion does it for the invariant locale.

#include "platform/com/interfaces.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>

namespace com {

namespace {

// A scalar as read from a VARIANT: an exact integer (signed or not), a floating-point number
// (with the significant digits its type holds) or nothing at all.
struct Number {
    std::variant<std::int64_t, std::uint64_t, double> value;
    int digits = 0;            // for a floating-point value: 7 for R4, 15 for R8
    bool empty = false;
};

// The value of a scalar VARIANT (not by reference); nullopt for other types.
std::optional<Number> numberOf(const VARIANT &v)
{
    switch (v.vt) {
    case PCOM_VT_EMPTY: return Number{std::int64_t(0), 0, true};
    case PCOM_VT_I1: return Number{std::int64_t(v.cVal)};
    case PCOM_VT_UI1: return Number{std::int64_t(v.bVal)};
    case PCOM_VT_I2: return Number{std::int64_t(v.iVal)};
    case PCOM_VT_UI2: return Number{std::int64_t(v.uiVal)};
    case PCOM_VT_BOOL: return Number{std::int64_t(v.boolVal)}; // -1 or 0, as the system writes it
    case PCOM_VT_I4: return Number{std::int64_t(v.lVal)};
    case PCOM_VT_INT: return Number{std::int64_t(v.intVal)};
    case PCOM_VT_UI4: return Number{std::int64_t(v.ulVal)};
    case PCOM_VT_UINT: return Number{std::int64_t(v.uintVal)};
    case PCOM_VT_I8: return Number{v.llVal};
    case PCOM_VT_UI8: return Number{v.ullVal};
    case PCOM_VT_R4: return Number{double(v.fltVal), 7};
    case PCOM_VT_R8: return Number{v.dblVal, 15};
    default: return std::nullopt;
    }
}

// Decimal text, the exponent form in capitals ("1E+20"), as the system writes numbers.
std::string textOf(const Number &n)
{
    char buffer[64];
    std::to_chars_result end{};
    if (const auto *i = std::get_if<std::int64_t>(&n.value))
        end = std::to_chars(buffer, buffer + sizeof buffer, *i);
    else if (const auto *u = std::get_if<std::uint64_t>(&n.value))
        end = std::to_chars(buffer, buffer + sizeof buffer, *u);
    else if (n.digits == 7)
        end = std::to_chars(buffer, buffer + sizeof buffer, float(std::get<double>(n.value)),
                            std::chars_format::general, 7);
    else
        end = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(n.value), std::chars_format::general, 15);
    std::string text(buffer, end.ptr);
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// A number written in a BSTR (spaces around it allowed; "True" and "False" for booleans), or
// nullopt when it holds none.
std::optional<Number> parseNumber(std::u16string_view text, bool allowBooleanWords)
{
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        ascii += char(c);
    }
    const auto first = ascii.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    ascii = ascii.substr(first, ascii.find_last_not_of(' ') - first + 1);
    if (allowBooleanWords) {
        std::string lower = ascii;
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        if (lower == "true" || lower == "false")
            return Number{std::int64_t(lower == "true" ? -1 : 0)};
    }
    const char *begin = ascii.data() + (ascii.front() == '+' ? 1 : 0);
    const char *end = ascii.data() + ascii.size();
    std::int64_t integer = 0;
    if (auto [ptr, error] = std::from_chars(begin, end, integer); error == std::errc() && ptr == end)
        return Number{integer};
    double real = 0;
    if (auto [ptr, error] = std::from_chars(begin, end, real); error == std::errc() && ptr == end)
        return Number{real, 15};
    return std::nullopt;
}

// The number as an integer in [low, high]: a floating-point value rounded half to even, as the
// system rounds; nullopt when it does not fit.
std::optional<std::int64_t> integerIn(const Number &n, std::int64_t low, std::int64_t high)
{
    if (const auto *i = std::get_if<std::int64_t>(&n.value))
        return *i >= low && *i <= high ? std::optional(*i) : std::nullopt;
    if (const auto *u = std::get_if<std::uint64_t>(&n.value))
        return *u <= std::uint64_t(high) ? std::optional(std::int64_t(*u)) : std::nullopt;
    const double rounded = std::nearbyint(std::get<double>(n.value));
    if (!(rounded >= double(low) && rounded <= double(high)))
        return std::nullopt; // NaN too
    return std::int64_t(rounded);
}

double realOf(const Number &n)
{
    if (const auto *i = std::get_if<std::int64_t>(&n.value))
        return double(*i);
    if (const auto *u = std::get_if<std::uint64_t>(&n.value))
        return double(*u);
    return std::get<double>(n.value);
}

// Converts a value that is neither by reference nor of the target type into `out`.
HRESULT convert(const VARIANT &source, VARTYPE type, VARIANT &out)
{
    std::optional<Number> number = numberOf(source);
    if (!number && source.vt == PCOM_VT_BSTR)
        number = parseNumber({source.bstrVal ? source.bstrVal : u"", SysStringLen(source.bstrVal)},
                             type == PCOM_VT_BOOL);
    if (!number)
        return PCOM_DISP_E_TYPEMISMATCH;

    out.vt = type;
    auto fits = [&](std::int64_t low, std::int64_t high) -> std::optional<std::int64_t> {
        return integerIn(*number, low, high);
    };
    using limits32 = std::numeric_limits<std::int32_t>;
    std::optional<std::int64_t> integer;
    switch (type) {
    case PCOM_VT_BSTR: {
        if (number->empty) {
            out.bstrVal = SysAllocStringLen(nullptr, 0);
        } else {
            const std::string text = textOf(*number);
            const std::u16string units(text.begin(), text.end());
            out.bstrVal = SysAllocStringLen(units.data(), UINT(units.size()));
        }
        return out.bstrVal ? PCOM_S_OK : PCOM_E_OUTOFMEMORY;
    }
    case PCOM_VT_R8: out.dblVal = realOf(*number); return PCOM_S_OK;
    case PCOM_VT_R4: {
        const double real = realOf(*number);
        if (std::isfinite(real) && std::fabs(real) > double(std::numeric_limits<float>::max()))
            return PCOM_DISP_E_OVERFLOW;
        out.fltVal = float(real);
        return PCOM_S_OK;
    }
    case PCOM_VT_BOOL: out.boolVal = realOf(*number) != 0 ? PCOM_VARIANT_TRUE : PCOM_VARIANT_FALSE; return PCOM_S_OK;
    case PCOM_VT_I1: if ((integer = fits(INT8_MIN, INT8_MAX))) out.cVal = std::int8_t(*integer); break;
    case PCOM_VT_UI1: if ((integer = fits(0, UINT8_MAX))) out.bVal = std::uint8_t(*integer); break;
    case PCOM_VT_I2: if ((integer = fits(INT16_MIN, INT16_MAX))) out.iVal = std::int16_t(*integer); break;
    case PCOM_VT_UI2: if ((integer = fits(0, UINT16_MAX))) out.uiVal = std::uint16_t(*integer); break;
    case PCOM_VT_I4:
    case PCOM_VT_INT: if ((integer = fits(limits32::min(), limits32::max()))) out.lVal = std::int32_t(*integer); break;
    case PCOM_VT_UI4:
    case PCOM_VT_UINT: if ((integer = fits(0, UINT32_MAX))) out.ulVal = std::uint32_t(*integer); break;
    case PCOM_VT_I8: if ((integer = fits(INT64_MIN, INT64_MAX))) out.llVal = *integer; break;
    case PCOM_VT_UI8: {
        if (const auto *u = std::get_if<std::uint64_t>(&number->value)) {
            out.ullVal = *u;
            return PCOM_S_OK;
        }
        if ((integer = fits(0, INT64_MAX)))
            out.ullVal = std::uint64_t(*integer);
        break;
    }
    default: return PCOM_DISP_E_TYPEMISMATCH;
    }
    return integer ? PCOM_S_OK : PCOM_DISP_E_OVERFLOW;
}

// A copy of a value that is not by reference: its own string, its own reference.
HRESULT copyValue(const VARIANT &source, VARIANT &out)
{
    out = source;
    if (source.vt == PCOM_VT_BSTR && source.bstrVal) {
        out.bstrVal = SysAllocStringLen(source.bstrVal, SysStringLen(source.bstrVal));
        if (!out.bstrVal)
            return PCOM_E_OUTOFMEMORY;
    } else if ((source.vt == PCOM_VT_UNKNOWN || source.vt == PCOM_VT_DISPATCH) && source.punkVal) {
        source.punkVal->AddRef();
    }
    return PCOM_S_OK;
}

// The value a by-reference VARIANT points at, as a VARIANT of the plain type; false for a null
// pointer or a type that cannot be read through.
bool dereference(const VARIANT &source, VARIANT &out)
{
    if (!(source.vt & PCOM_VT_BYREF))
        return (out = source), true;
    if (!source.byref)
        return false;
    const VARTYPE type = VARTYPE(source.vt & ~PCOM_VT_BYREF);
    out = {};
    out.vt = type;
    switch (type) {
    case PCOM_VT_VARIANT:
        if (source.pvarVal->vt & PCOM_VT_BYREF)
            return false; // one level only, as the system allows
        return (out = *source.pvarVal), true;
    case PCOM_VT_I1: case PCOM_VT_UI1: out.bVal = *static_cast<const std::uint8_t *>(source.byref); return true;
    case PCOM_VT_I2: case PCOM_VT_UI2: case PCOM_VT_BOOL:
        out.uiVal = *static_cast<const std::uint16_t *>(source.byref);
        return true;
    case PCOM_VT_I4: case PCOM_VT_UI4: case PCOM_VT_INT: case PCOM_VT_UINT: case PCOM_VT_ERROR:
        out.ulVal = *static_cast<const std::uint32_t *>(source.byref);
        return true;
    case PCOM_VT_R4: out.fltVal = *static_cast<const float *>(source.byref); return true;
    case PCOM_VT_I8: case PCOM_VT_UI8: out.ullVal = *static_cast<const std::uint64_t *>(source.byref); return true;
    case PCOM_VT_R8: out.dblVal = *static_cast<const double *>(source.byref); return true;
    case PCOM_VT_BSTR: out.bstrVal = *source.pbstrVal; return true;
    case PCOM_VT_UNKNOWN: case PCOM_VT_DISPATCH: out.punkVal = *static_cast<IUnknown *const *>(source.byref); return true;
    default: return false;
    }
}

bool knownType(VARTYPE vt)
{
    const VARTYPE type = VARTYPE(vt & ~PCOM_VT_BYREF);
    if (type == PCOM_VT_VARIANT)
        return vt & PCOM_VT_BYREF;
    return type <= PCOM_VT_UNKNOWN ? type != 6 && type != 7 : type >= PCOM_VT_I1 && type <= PCOM_VT_UINT;
}

} // namespace

extern "C" void PCOM_VariantInit(VARIANT *variant)
{
    variant->vt = PCOM_VT_EMPTY;
    variant->wReserved1 = variant->wReserved2 = variant->wReserved3 = 0;
}

extern "C" HRESULT PCOM_VariantClear(VARIANT *variant)
{
    if (!variant)
        return PCOM_E_INVALIDARG;
    if (!knownType(variant->vt))
        return PCOM_DISP_E_BADVARTYPE;
    if (variant->vt == PCOM_VT_BSTR)
        SysFreeString(variant->bstrVal);
    else if ((variant->vt == PCOM_VT_UNKNOWN || variant->vt == PCOM_VT_DISPATCH) && variant->punkVal)
        variant->punkVal->Release();
    PCOM_VariantInit(variant);
    return PCOM_S_OK;
}

extern "C" HRESULT PCOM_VariantChangeType(VARIANT *destination, const VARIANT *source, WORD flags, VARTYPE type)
{
    if (!destination || !source || flags != 0)
        return PCOM_E_INVALIDARG;
    if (!knownType(source->vt) || (type & PCOM_VT_BYREF) || !knownType(type) || type == PCOM_VT_ERROR)
        return PCOM_DISP_E_BADVARTYPE;
    VARIANT value;
    if (!dereference(*source, value))
        return PCOM_DISP_E_TYPEMISMATCH;
    if (value.vt == PCOM_VT_NULL && type != PCOM_VT_NULL)
        return PCOM_DISP_E_TYPEMISMATCH;
    VARIANT converted{};
    const HRESULT hr = value.vt == type ? copyValue(value, converted) : convert(value, type, converted);
    if (PCOM_FAILED(hr))
        return hr;
    PCOM_VariantClear(destination); // after the conversion, since it may be the source
    *destination = converted;
    return PCOM_S_OK;
}

} // namespace com
