#pragma once

#include "platform/com/abi.h"

#include <new>
#include <string_view>
#include <utility>

namespace com {

// Strings as components pass them; abi.h gives the layout, the allocator and who frees what.
using OLECHAR = PCOM_OLECHAR;
using BSTR = PCOM_BSTR;
using LPOLESTR = OLECHAR *;
using UINT = PCOM_UINT;

inline BSTR SysAllocStringLen(const OLECHAR *text, UINT length) { return PCOM_SysAllocStringLen(text, length); }
inline BSTR SysAllocString(const OLECHAR *text) { return PCOM_SysAllocString(text); }
inline bool SysReAllocString(BSTR *string, const OLECHAR *text) { return PCOM_SysReAllocString(string, text) != 0; }
inline void SysFreeString(BSTR text) { PCOM_SysFreeString(text); }
inline UINT SysStringLen(BSTR text) { return PCOM_SysStringLen(text); }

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
