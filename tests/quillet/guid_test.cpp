/*
 * Checks the conversion between a GUID and its text in both directions, and that text in a
 * different shape is turned down. The first test uses the same rows for writing and reading, so
 * the two functions have to agree.
 */
#include "message_component/i_message_component.h"

#include <gtest/gtest.h>

TEST(Guid, WritesAndReadsTheBracedForm)
{
    // The row starting with FEDCBA98 has a different value in each byte, so swapped bytes would
    // show. It also fixes how the last eight bytes are split: FF and EE form the fourth group, the
    // other six the fifth.
    struct Case { com::GUID guid; const char *text; } cases[] = {
        {CLSID_MessageComponent, "{7D785DF5-07C0-11D0-896C-444553540000}"},
        {IID_IMessageComponent, "{7D785DF1-07C0-11D0-896C-444553540000}"},
        {com::IID_IDispatch, "{00020400-0000-0000-C000-000000000046}"},
        {com::GUID_NULL, "{00000000-0000-0000-0000-000000000000}"},
        {{0xFEDCBA98, 0x7654, 0x3210, {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88}},
         "{FEDCBA98-7654-3210-FFEE-DDCCBBAA9988}"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(com::guidToString(c.guid), c.text);
        EXPECT_EQ(com::guidFromString(c.text), c.guid) << c.text;
    }
    // Lower-case digits are accepted when reading, although writing gives upper case.
    EXPECT_EQ(com::guidFromString("{7d785df5-07c0-11d0-896c-444553540000}"), CLSID_MessageComponent);
}

TEST(Guid, RejectsAnythingButTheBracedForm)
{
    // Many rows keep the correct length of 38 characters, so a length check alone would not reject
    // them. The one without its first dash, for example, has an additional digit at the end to
    // make up for it.
    const char *cases[] = {
        "",
        "7D785DF5-07C0-11D0-896C-444553540000",
        "{7D785DF5-07C0-11D0-896C-44455354000}",
        "{7D785DF5-07C0-11D0-896C-4445535400000}",
        "{7D785DF5-07C0-11D0-896C-444553540000",
        "(7D785DF5-07C0-11D0-896C-444553540000)",
        "{7D785DF5+07C0-11D0-896C-444553540000}",
        "{7D785DF507C0-11D0-896C-4445535400000}",
        "{7D785DG5-07C0-11D0-896C-444553540000}",
        "{7D785DF5-07C0-11D0-896C-44455354000 }",
        " {7D785DF5-07C0-11D0-896C-444553540000}",
        "{7D785DF5-07C0-11D0-896C-444553540000} ",
    };
    for (const char *text : cases)
        EXPECT_FALSE(com::guidFromString(text)) << '"' << text << '"';
}
