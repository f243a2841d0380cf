// The VARIANT helpers: what clearing frees by type, and the conversions a late-bound call makes
// of its arguments, with the text the system's own conversion gives for each value.
#include "platform/com/interfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace {

// The variant starts zeroed, so a type given without `set` carries a null pointer or a zero value;
// RefusesWhatHasNoText builds its null reference that way. A pointer stored by `set` is only
// borrowed: nothing is copied and no reference is added here.
com::VARIANT make(com::VARTYPE vt, const std::function<void(com::VARIANT &)> &set = {})
{
    com::VARIANT v{};
    v.vt = vt;
    if (set)
        set(v);
    return v;
}

// Takes the length from the string's own prefix and not from a terminator, so a wrong stored
// length would show in a comparison. The type is not checked: call it only on a variant known to
// hold a BSTR.
std::u16string textOf(const com::VARIANT &v)
{
    return {v.bstrVal, com::SysStringLen(v.bstrVal)};
}

// Counts its references; destroyed never, so a test can look at the count afterwards.
struct CountedObject final : com::IUnknown {
    com::HRESULT PCOM_CALL QueryInterface(const com::IID &, void **) override { return PCOM_E_NOINTERFACE; }
    com::ULONG PCOM_CALL AddRef() override { return ++references; }
    // Reaching zero deletes nothing, since the tests keep the object on the stack.
    com::ULONG PCOM_CALL Release() override { return --references; }
    // The one reference is the test's own, so a balanced run ends at 1.
    com::ULONG references = 1;
};

} // namespace

TEST(Variant, ConvertsScalarsToTheSystemsText)
{
    // The limits of the integer types catch a conversion through a type too narrow or of the wrong
    // sign. A double is written with at most 15 significant digits, hence 0.333333333333333 for
    // 1.0 / 3. A float needs its own handling: 0.1f widened to double and written with 15 digits
    // would read 0.100000001490116, not 0.1. A true boolean gives "-1", its numeric value, and no
    // word.
    const struct {
        com::VARIANT value;
        std::u16string text;
    } cases[] = {
        {make(PCOM_VT_I4, [](auto &v) { v.lVal = 42; }), u"42"},
        {make(PCOM_VT_I4, [](auto &v) { v.lVal = INT32_MIN; }), u"-2147483648"},
        {make(PCOM_VT_I2, [](auto &v) { v.iVal = -7; }), u"-7"},
        {make(PCOM_VT_UI1, [](auto &v) { v.bVal = 255; }), u"255"},
        {make(PCOM_VT_I1, [](auto &v) { v.cVal = -128; }), u"-128"},
        {make(PCOM_VT_UI4, [](auto &v) { v.ulVal = 4294967295u; }), u"4294967295"},
        {make(PCOM_VT_I8, [](auto &v) { v.llVal = INT64_MIN; }), u"-9223372036854775808"},
        {make(PCOM_VT_UI8, [](auto &v) { v.ullVal = UINT64_MAX; }), u"18446744073709551615"},
        {make(PCOM_VT_R8, [](auto &v) { v.dblVal = 1.5; }), u"1.5"},
        {make(PCOM_VT_R8, [](auto &v) { v.dblVal = 0.1; }), u"0.1"},
        {make(PCOM_VT_R8, [](auto &v) { v.dblVal = 1e20; }), u"1E+20"},
        {make(PCOM_VT_R8, [](auto &v) { v.dblVal = 1.0 / 3; }), u"0.333333333333333"},
        {make(PCOM_VT_R4, [](auto &v) { v.fltVal = 0.1f; }), u"0.1"},
        {make(PCOM_VT_BOOL, [](auto &v) { v.boolVal = PCOM_VARIANT_TRUE; }), u"-1"},
        {make(PCOM_VT_BOOL, [](auto &v) { v.boolVal = PCOM_VARIANT_FALSE; }), u"0"},
        {make(PCOM_VT_EMPTY), u""},
    };
    for (const auto &c : cases) {
        com::VARIANT out{};
        // Stops the test on failure, because the lines below read `out` as a string.
        ASSERT_EQ(com::VariantChangeType(&out, &c.value, 0, PCOM_VT_BSTR), PCOM_S_OK) << "type " << c.value.vt;
        EXPECT_EQ(out.vt, PCOM_VT_BSTR);
        EXPECT_EQ(textOf(out), c.text);
        com::VariantClear(&out);
    }
}

TEST(Variant, ReadsThroughAReferenceAndCopiesStrings)
{
    com::Bstr text(u"by reference");
    // A variable of its own, because the by-reference variant needs the address of a BSTR and not
    // just its value.
    com::BSTR held = text.get();
    std::int32_t number = 42;
    // Borrows the string that `text` owns, so `inner` must never be cleared.
    com::VARIANT inner = make(PCOM_VT_BSTR, [&](auto &v) { v.bstrVal = held; });
    // The same string in three forms: behind a pointer to a BSTR, behind a pointer to a VARIANT,
    // and held directly.
    const com::VARIANT cases[] = {
        make(PCOM_VT_BSTR | PCOM_VT_BYREF, [&](auto &v) { v.pbstrVal = &held; }),
        make(PCOM_VT_VARIANT | PCOM_VT_BYREF, [&](auto &v) { v.pvarVal = &inner; }),
        inner,
    };
    for (const com::VARIANT &source : cases) {
        com::VARIANT out{};
        ASSERT_EQ(com::VariantChangeType(&out, &source, 0, PCOM_VT_BSTR), PCOM_S_OK);
        EXPECT_EQ(textOf(out), u"by reference");
        // Compares the pointers, not the characters. Were the string shared, clearing `out` below
        // would free it while `text` and the next cases still use it.
        EXPECT_NE(out.bstrVal, held) << "a copy of its own";
        com::VariantClear(&out);
    }
    const com::VARIANT byRefNumber = make(PCOM_VT_I4 | PCOM_VT_BYREF, [&](auto &v) { v.plVal = &number; });
    com::VARIANT out{};
    ASSERT_EQ(com::VariantChangeType(&out, &byRefNumber, 0, PCOM_VT_BSTR), PCOM_S_OK);
    EXPECT_EQ(textOf(out), u"42");
    com::VariantClear(&out);
}

TEST(Variant, ParsesTextAndChecksRanges)
{
    // Blanks around a number are accepted, but a foreign character within it makes the whole text
    // unusable: "4x2" must not be read as 4.
    com::Bstr number(u" 42 "), real(u"2.5"), word(u"True"), junk(u"4x2");
    // The conversion of a BSTR variant holding `b`.
    const auto convert = [](com::VARIANT &out, const com::Bstr &b, com::VARTYPE type) {
        // The source borrows the string from `b`, so it is not cleared after the conversion.
        const com::VARIANT source = make(PCOM_VT_BSTR, [&](auto &v) { v.bstrVal = b.get(); });
        return com::VariantChangeType(&out, &source, 0, type);
    };
    // Reused without clearing between the calls, which is fine as long as the target types are
    // numbers and booleans that own no memory.
    com::VARIANT out{};
    ASSERT_EQ(convert(out, number, PCOM_VT_I4), PCOM_S_OK);
    EXPECT_EQ(out.vt, PCOM_VT_I4);
    EXPECT_EQ(out.lVal, 42);
    // 2.5 lies midway between 2 and 3 and goes to the even one; rounding halves up would give 3.
    ASSERT_EQ(convert(out, real, PCOM_VT_I4), PCOM_S_OK);
    EXPECT_EQ(out.lVal, 2) << "half to even";
    ASSERT_EQ(convert(out, real, PCOM_VT_R8), PCOM_S_OK);
    EXPECT_EQ(out.dblVal, 2.5);
    ASSERT_EQ(convert(out, word, PCOM_VT_BOOL), PCOM_S_OK);
    EXPECT_EQ(out.boolVal, PCOM_VARIANT_TRUE);

    // The 7 is a marker: it differs from anything the text "4x2" could yield, so a partly written
    // result would be noticed.
    out = make(PCOM_VT_I4, [](auto &v) { v.lVal = 7; });
    EXPECT_EQ(convert(out, junk, PCOM_VT_I4), PCOM_DISP_E_TYPEMISMATCH);
    EXPECT_EQ(out.lVal, 7) << "a failed conversion leaves the destination";
    // The cast comes before the shift because 1 << 40 does not fit an int. The value,
    // 1099511627776, is far above the 2147483647 an I4 can hold.
    const com::VARIANT big = make(PCOM_VT_I8, [](auto &v) { v.llVal = std::int64_t(1) << 40; });
    EXPECT_EQ(com::VariantChangeType(&out, &big, 0, PCOM_VT_I4), PCOM_DISP_E_OVERFLOW);
    const com::VARIANT negative = make(PCOM_VT_I4, [](auto &v) { v.lVal = -1; });
    EXPECT_EQ(com::VariantChangeType(&out, &negative, 0, PCOM_VT_UI1), PCOM_DISP_E_OVERFLOW);
    // NaN compares false with both limits, so a check that only asks whether the value is too
    // small or too large would let it through.
    const com::VARIANT nan = make(PCOM_VT_R8, [](auto &v) { v.dblVal = std::nan(""); });
    EXPECT_EQ(com::VariantChangeType(&out, &nan, 0, PCOM_VT_I4), PCOM_DISP_E_OVERFLOW);
}

TEST(Variant, RefusesWhatHasNoText)
{
    CountedObject object;
    std::int32_t number = 1;
    // Already a reference itself. One level is followed, as the test above shows; a reference to
    // this one makes two and is refused.
    com::VARIANT inner = make(PCOM_VT_I4 | PCOM_VT_BYREF, [&](auto &v) { v.plVal = &number; });
    const com::VARIANT cases[] = {
        make(PCOM_VT_NULL),
        make(PCOM_VT_UNKNOWN, [&](auto &v) { v.punkVal = &object; }),
        make(PCOM_VT_ERROR, [](auto &v) { v.scode = PCOM_DISP_E_PARAMNOTFOUND; }),
        make(PCOM_VT_BSTR | PCOM_VT_BYREF), // a null reference
        make(PCOM_VT_VARIANT | PCOM_VT_BYREF, [&](auto &v) { v.pvarVal = &inner; }), // two levels
    };
    for (const com::VARIANT &source : cases) {
        com::VARIANT out{};
        EXPECT_EQ(com::VariantChangeType(&out, &source, 0, PCOM_VT_BSTR), PCOM_DISP_E_TYPEMISMATCH) << source.vt;
        EXPECT_EQ(out.vt, PCOM_VT_EMPTY);
    }
    com::VARIANT out{};
    // The source is the Null that gave a type mismatch above; with a target type that is not
    // supported, the answer is about the type instead.
    EXPECT_EQ(com::VariantChangeType(&out, &cases[0], 0, 6 /* currency */), PCOM_DISP_E_BADVARTYPE);
    // The refused conversion of the object must not have left a reference behind.
    EXPECT_EQ(object.references, 1u);
}

TEST(Variant, ClearFreesByTypeAndChangesInPlace)
{
    CountedObject object;
    com::VARIANT v = make(PCOM_VT_UNKNOWN, [&](auto &x) { x.punkVal = &object; });
    // Gives the variant a reference of its own to release: the count goes to 2 here and back to 1
    // when the variant is cleared.
    object.AddRef();
    ASSERT_EQ(com::VariantClear(&v), PCOM_S_OK);
    EXPECT_EQ(v.vt, PCOM_VT_EMPTY);
    EXPECT_EQ(object.references, 1u) << "its reference released";

    com::VARIANT copy{};
    // No AddRef this time, so the variant only borrows the test's reference. It is overwritten
    // further down and not cleared, which would take the count to 0.
    v = make(PCOM_VT_UNKNOWN, [&](auto &x) { x.punkVal = &object; });
    ASSERT_EQ(com::VariantChangeType(&copy, &v, 0, PCOM_VT_UNKNOWN), PCOM_S_OK);
    EXPECT_EQ(object.references, 2u) << "a copy holds a reference of its own";
    com::VariantClear(&copy);

    com::BSTR shared = com::SysAllocString(u"x");
    com::VARIANT byRef = make(PCOM_VT_BSTR | PCOM_VT_BYREF, [&](auto &x) { x.pbstrVal = &shared; });
    ASSERT_EQ(com::VariantClear(&byRef), PCOM_S_OK);
    EXPECT_EQ(std::u16string(shared), u"x") << "a referenced value stays the caller's";
    com::SysFreeString(shared);

    // The string the variant held is freed once converted in place (the leak check sees it).
    v = make(PCOM_VT_BSTR, [](auto &x) { x.bstrVal = com::SysAllocString(u"12"); });
    // Source and destination are the same variant, so the text has to be read before its string is
    // freed and the number written over it.
    ASSERT_EQ(com::VariantChangeType(&v, &v, 0, PCOM_VT_I4), PCOM_S_OK);
    EXPECT_EQ(v.vt, PCOM_VT_I4);
    EXPECT_EQ(v.lVal, 12);
    // A type the helpers do not know. The variant holds a plain number at this point, so nothing
    // is lost when clearing is refused and the type stays as it was.
    v.vt = 0x0FFF;
    EXPECT_EQ(com::VariantClear(&v), PCOM_DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, 0x0FFF);
    // Unlike clearing, initializing does not depend on the old type, so it also resets a variant
    // that VariantClear refuses.
    com::VariantInit(&v);
    EXPECT_EQ(v.vt, PCOM_VT_EMPTY);
}
