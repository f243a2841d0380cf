#include "platform/wildcard.h"

#include <gtest/gtest.h>

using platform::WildcardPattern;

TEST(Wildcard, FollowsTheSearchRules)
{
    struct Case { const char *pattern, *name; bool match; } cases[] = {
        {"*.*", "README", true},       {"*.*", ".hidden", true},     {"*", "a.b.c", true},
        {"*.txt", "notes.TXT", true},  {"*.TXT", "notes.txt", true}, {"*.txt", "notes.txt.bak", false},
        {"?.c", "a.c", true},          {"?.c", "ab.c", false},       {"a*b?d", "aXXbcd", true},
        {"*/*", "a", false},           {"../x", "x", false},         {"", "a", false},
        {"ÄB*", "äbc", true},          {"?b", "äb", true},           {"abc", "abc", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WildcardPattern(c.pattern).matches(QByteArray(c.name)), c.match)
            << c.pattern << " vs " << c.name;
}
