#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace com {

// A 128-bit identifier of a class or an interface, laid out as components expect it:
// one 32-bit, two 16-bit and eight 8-bit fields, 16 bytes in all.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    friend constexpr bool operator==(const GUID &a, const GUID &b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
};
static_assert(sizeof(GUID) == 16);
static_assert(offsetof(GUID, Data1) == 0 && offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6
              && offsetof(GUID, Data4) == 8);

using IID = GUID;
using CLSID = GUID;

// The all-zero identifier, which IDispatch calls pass as their reserved interface argument.
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The braced text form, upper-case hex digits: "{7D785DF5-07C0-11D0-896C-444553540000}".
std::string guidToString(const GUID &guid);

// Parses the braced text form (either case of hex digits); nullopt for anything else, such as a
// missing brace, a misplaced dash, a non-hex digit or surrounding text.
std::optional<GUID> guidFromString(std::string_view text);

} // namespace com
