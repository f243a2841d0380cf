#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The byte count sits in the four bytes before the first unit.
constexpr std::size_t prefixSize = sizeof(std::uint32_t);

char *blockOf(BSTR text)
{
    return reinterpret_cast<char *>(text) - prefixSize;
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR *text, UINT length)
{
    constexpr UINT maxLength = (std::numeric_limits<std::uint32_t>::max() - prefixSize) / sizeof(OLECHAR) - 1;
    if (length > maxLength)
        return nullptr;
    const std::size_t bytes = std::size_t(length) * sizeof(OLECHAR);
    char *block = static_cast<char *>(std::malloc(prefixSize + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const std::uint32_t byteCount = std::uint32_t(bytes);
    std::memcpy(block, &byteCount, prefixSize);
    BSTR result = reinterpret_cast<BSTR>(block + prefixSize);
    if (text)
        std::memcpy(result, text, bytes);
    else
        std::memset(result, 0, bytes);
    result[length] = u'\0';
    return result;
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(blockOf(text));
}

UINT SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    std::uint32_t byteCount;
    std::memcpy(&byteCount, blockOf(text), prefixSize);
    return byteCount / sizeof(OLECHAR);
}

namespace com {

Bstr::Bstr(std::u16string_view text)
{
    if (text.size() <= std::numeric_limits<UINT>::max())
        m_text = SysAllocStringLen(text.data(), UINT(text.size()));
    if (!m_text)
        throw std::bad_alloc();
}

} // namespace com
