/*
 * Exercises the BSTR functions and their owner class Bstr: a string of 16-bit units with its
 * length in bytes stored in front and a zero unit behind. The tests allocate, inspect and free raw
 * strings by hand, then cover null input, lengths too large to store, moving between owners and
 * replacing a string in place.
 */
#include "platform/com/bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::uint32_t bytePrefix(com::BSTR text)
{
    std::uint32_t bytes;
    // The count occupies the four bytes just before the address that callers hold.
    std::memcpy(&bytes, reinterpret_cast<const char *>(text) - 4, 4);
    return bytes;
}

} // namespace

TEST(Bstr, KeepsEveryUnitBehindAByteCountAndBeforeAZero)
{
    // The explicit length 4 keeps both zero units of the third text, which a zero-terminated
    // constructor would cut to "a". The emoji counts as two units.
    const std::u16string cases[] = {u"", u"Hello", std::u16string(u"a\0b\0", 4), u"Grüße 😀"};
    for (const std::u16string &text : cases) {
        com::BSTR b = com::SysAllocStringLen(text.data(), com::UINT(text.size()));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(com::SysStringLen(b), text.size());
        EXPECT_EQ(bytePrefix(b), 2 * text.size());
        EXPECT_EQ(std::u16string(b, com::SysStringLen(b)), text);
        EXPECT_EQ(b[text.size()], u'\0');
        com::SysFreeString(b);
    }
}

TEST(Bstr, NullMeansEmptyOrZeroedUnits)
{
    EXPECT_EQ(com::SysStringLen(nullptr), 0u);
    com::SysFreeString(nullptr);

    com::BSTR zeroed = com::SysAllocStringLen(nullptr, 5);
    ASSERT_NE(zeroed, nullptr);
    // Six units are read for a length of five, to include the terminator.
    EXPECT_EQ(std::u16string(zeroed, 6), std::u16string(6, u'\0'));
    com::SysFreeString(zeroed);
}

TEST(Bstr, RefusesALengthTheByteCountCannotHold)
{
    // Twice 0x80000000 is 2 to the 32nd, which would wrap to 0 in a 32-bit byte count.
    EXPECT_EQ(com::SysAllocStringLen(nullptr, 0x80000000u), nullptr);
    EXPECT_EQ(com::SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, OwnerFreesAndMoves)
{
    com::Bstr text(u"moved");
    const com::BSTR held = text.get();
    com::Bstr other(std::move(text));
    // The same address shows that the move handed the string over without copying it.
    EXPECT_EQ(other.get(), held);
    EXPECT_EQ(other.view(), u"moved");
    EXPECT_EQ(com::Bstr().view(), u"");
}

TEST(Bstr, AllocatesAndReplacesFromZeroTerminatedText)
{
    EXPECT_EQ(com::SysAllocString(nullptr), nullptr);
    com::BSTR text = com::SysAllocString(u"first");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, com::SysStringLen(text)), u"first");

    ASSERT_TRUE(com::SysReAllocString(&text, u"second, longer"));
    EXPECT_EQ(std::u16string(text, com::SysStringLen(text)), u"second, longer");
    // "second, " is eight units long, so the source is "longer" inside the string being replaced;
    // it must be copied before the old memory is freed.
    ASSERT_TRUE(com::SysReAllocString(&text, text + 8)) << "from the string's own tail";
    EXPECT_EQ(std::u16string(text, com::SysStringLen(text)), u"longer");
    // Null text leaves an allocated empty string, not a null pointer.
    ASSERT_TRUE(com::SysReAllocString(&text, nullptr));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(com::SysStringLen(text), 0u);
    com::SysFreeString(text);

    com::BSTR none = nullptr;
    ASSERT_TRUE(com::SysReAllocString(&none, u"new")) << "nothing to free first";
    EXPECT_EQ(std::u16string(none, com::SysStringLen(none)), u"new");
    com::SysFreeString(none);
    EXPECT_FALSE(com::SysReAllocString(nullptr, u"x"));
}
