#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#ifdef _WIN32
// The system's string allocator, shared by every module and by the system's own COM runtime,
// which frees the output strings it marshals. Declared here with this layer's types; the
// system's units are the same 16-bit ones.
extern "C" __declspec(dllimport) PCOM_BSTR PCOM_CALL SysAllocStringLen(const PCOM_OLECHAR *, PCOM_UINT);
extern "C" __declspec(dllimport) PCOM_BSTR PCOM_CALL SysAllocString(const PCOM_OLECHAR *);
extern "C" __declspec(dllimport) int PCOM_CALL SysReAllocString(PCOM_BSTR *, const PCOM_OLECHAR *);
extern "C" __declspec(dllimport) void PCOM_CALL SysFreeString(PCOM_BSTR);
extern "C" __declspec(dllimport) PCOM_UINT PCOM_CALL SysStringLen(PCOM_BSTR);

PCOM_BSTR PCOM_SysAllocStringLen(const PCOM_OLECHAR *text, PCOM_UINT length)
{
    return ::SysAllocStringLen(text, length);
}

PCOM_BSTR PCOM_SysAllocString(const PCOM_OLECHAR *text)
{
    return ::SysAllocString(text);
}

int PCOM_SysReAllocString(PCOM_BSTR *string, const PCOM_OLECHAR *text)
{
    return ::SysReAllocString(string, text);
}

void PCOM_SysFreeString(PCOM_BSTR text)
{
    ::SysFreeString(text);
}

PCOM_UINT PCOM_SysStringLen(PCOM_BSTR text)
{
    return ::SysStringLen(text);
}
#else
namespace {

// The byte count sits in the four bytes before the first unit.
constexpr std::size_t prefixSize = sizeof(std::uint32_t);

char *blockOf(PCOM_BSTR text)
{
    return reinterpret_cast<char *>(text) - prefixSize;
}

} // namespace

// The C library's heap: every module of the process shares it, so any module may free a string
// another allocated.
PCOM_BSTR PCOM_SysAllocStringLen(const PCOM_OLECHAR *text, PCOM_UINT length)
{
    constexpr PCOM_UINT maxLength = (std::numeric_limits<std::uint32_t>::max() - prefixSize) / sizeof(PCOM_OLECHAR) - 1;
    if (length > maxLength)
        return nullptr;
    const std::size_t bytes = std::size_t(length) * sizeof(PCOM_OLECHAR);
    char *block = static_cast<char *>(std::malloc(prefixSize + bytes + sizeof(PCOM_OLECHAR)));
    if (!block)
        return nullptr;
    const std::uint32_t byteCount = std::uint32_t(bytes);
    std::memcpy(block, &byteCount, prefixSize);
    PCOM_BSTR result = reinterpret_cast<PCOM_BSTR>(block + prefixSize);
    if (text)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    result[length] = u'\0';
    return result;
}

void PCOM_SysFreeString(PCOM_BSTR text)
{
    if (text)
        std::free(blockOf(text));
}

namespace {

// A copy of a zero-terminated text (empty for null); null when it cannot be allocated.
PCOM_BSTR copyOf(const PCOM_OLECHAR *text)
{
    const std::size_t length = text ? std::char_traits<PCOM_OLECHAR>::length(text) : 0;
    return length <= std::numeric_limits<PCOM_UINT>::max() ? PCOM_SysAllocStringLen(text, PCOM_UINT(length)) : nullptr;
}

} // namespace

PCOM_BSTR PCOM_SysAllocString(const PCOM_OLECHAR *text)
{
    return text ? copyOf(text) : nullptr;
}

int PCOM_SysReAllocString(PCOM_BSTR *string, const PCOM_OLECHAR *text)
{
    if (!string)
        return 0;
    // The copy first: `text` may lie inside the old string.
    const PCOM_BSTR copy = copyOf(text);
    if (!copy)
        return 0;
    PCOM_SysFreeString(*string);
    *string = copy;
    return 1;
}

PCOM_UINT PCOM_SysStringLen(PCOM_BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t byteCount;
    std::memcpy(&byteCount, blockOf(text), prefixSize);
    return byteCount / sizeof(PCOM_OLECHAR);
}
#endif

namespace com {

Bstr::Bstr(std::u16string_view text)
{
    if (text.size() <= std::numeric_limits<UINT>::max())
        m_text = SysAllocStringLen(text.data(), UINT(text.size()));
    if (!m_text)
        throw std::bad_alloc();
}

} // namespace com
