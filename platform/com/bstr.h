#pragma once

#include <cstdint>
#include <new>
#include <string_view>
#include <utility>

// A string as components pass it: UTF-16 code units, preceded by a 32-bit byte count and
// followed by a zero unit that the count does not include. The pointer points at the first
// unit, so a BSTR reads as a zero-terminated string, yet may hold zero units itself. A null
// BSTR is the empty string. BSTRs are allocated from the C heap, so any module may free one.
using OLECHAR = char16_t;
using BSTR = OLECHAR *;
using LPOLESTR = OLECHAR *;
using UINT = std::uint32_t;

// A new BSTR of `length` units copied from `text`, or zero units when `text` is null; null when
// memory runs out or the length cannot be represented.
BSTR SysAllocStringLen(const OLECHAR *text, UINT length);

// Frees a BSTR; null is allowed.
void SysFreeString(BSTR text);

// The number of units in a BSTR, embedded zeros included; 0 for null.
UINT SysStringLen(BSTR text);

namespace com {

// Owns one BSTR and frees it when destroyed.
class Bstr {
public:
    Bstr() = default;
    // Copies the text; throws std::bad_alloc when it cannot be allocated.
    explicit Bstr(std::u16string_view text);
    ~Bstr() { SysFreeString(m_text); }
    Bstr(Bstr &&other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
    Bstr &operator=(Bstr &&other) noexcept
    {
        std::swap(m_text, other.m_text);
        return *this;
    }

    BSTR get() const { return m_text; }
    std::u16string_view view() const { return {m_text ? m_text : u"", SysStringLen(m_text)}; }

private:
    BSTR m_text = nullptr;
};

} // namespace com
