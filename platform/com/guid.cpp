/*
 * Converts identifiers between the GUID struct and braced text. Both directions pass through 16
 * bytes in text order and share one table of character positions, so parsing a formatted
 * identifier gives the same one back. The numeric fields are split and joined by shifts, which
 * keeps the text independent of the machine's byte order.
 */
#include "platform/com/guid.h"

namespace com {

namespace {

// Positions of the two-digit byte groups in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", in
// the order the bytes appear in the text (Data1, Data2 and Data3 most significant first).
constexpr int bytePositions[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
// These fill the gaps in bytePositions: the byte at 7 takes characters 7 and 8, the dash is 9, and
// the next byte starts at 10.
constexpr int dashPositions[4] = {9, 14, 19, 24};
constexpr std::size_t textLength = 38;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string guidToString(const GUID &guid)
{
    const std::uint8_t bytes[16] = {
        std::uint8_t(guid.Data1 >> 24), std::uint8_t(guid.Data1 >> 16),
        std::uint8_t(guid.Data1 >> 8),  std::uint8_t(guid.Data1),
        std::uint8_t(guid.Data2 >> 8),  std::uint8_t(guid.Data2),
        std::uint8_t(guid.Data3 >> 8),  std::uint8_t(guid.Data3),
        guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
        guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7],
    };
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "{00000000-0000-0000-0000-000000000000}";
    for (int i = 0; i < 16; ++i) {
        // A first byte of 0x7D puts '7' at position 1 and 'D' at position 2.
        text[bytePositions[i]] = digits[bytes[i] >> 4];
        text[bytePositions[i] + 1] = digits[bytes[i] & 0xF];
    }
    return text;
}

std::optional<GUID> guidFromString(std::string_view text)
{
    // The length is tested first, since front, back and the fixed positions below rely on all 38
    // characters being there.
    if (text.size() != textLength || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    for (int dash : dashPositions)
        if (text[dash] != '-')
            return std::nullopt;
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int high = hexValue(text[bytePositions[i]]);
        const int low = hexValue(text[bytePositions[i] + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = std::uint8_t(high << 4 | low);
    }
    GUID guid{};
    // Widened before shifting, because a byte promotes to int and 0x80 << 24 does not fit a 32-bit
    // one.
    guid.Data1 = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16
        | std::uint32_t(bytes[2]) << 8 | bytes[3];
    guid.Data2 = std::uint16_t(bytes[4] << 8 | bytes[5]);
    guid.Data3 = std::uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return guid;
}

} // namespace com
