/*
 * Checks WildcardPattern against two tables of file names. The first test pairs a pattern with one
 * name and the expected answer, while the second runs a pattern over a whole list and compares
 * everything it finds, so an unwanted match fails as surely as a missed one.
 */
#include "platform/fs/wildcard.h"

#include <gtest/gtest.h>

using platform::WildcardPattern;

TEST(Wildcard, FollowsTheSearchRules)
{
    // A '?' stands for one character, not one byte: "?b" matches "äb" although "ä" takes two bytes
    // in UTF-8. Case is ignored beyond ASCII too, as "ÄB*" shows.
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

// The platform's rules for long names beyond the plain ones: trailing dots, a dot before a
// wildcard, and a '?' at a dot or the end.
TEST(Wildcard, FollowsThePlatformRulesForDotsAndQuestionMarks)
{
    const char *names[] = {"aa", "a", "aaa", ".a", "..a", "a.a.a", "readme", "readme.txt", "report",
                           "reports", "report.", "a.", "Ab"};
    struct Case { const char *pattern; std::vector<const char *> found; } cases[] = {
        {"*.", {"aa", "a", "aaa", "readme", "report", "reports", "Ab"}},
        {"a*.", {"aa", "a", "aaa", "Ab"}},
        {"*. .", {"aa", "a", "aaa", "readme", "report", "reports", "Ab"}},
        {"aa.*", {"aa"}},
        {"aa*.*", {"aa", "aaa"}},
        {"readme.*", {"readme", "readme.txt"}},
        {"??.", {"aa", "a", "Ab"}},
        {"??", {"aa", "a", "Ab"}},
        {"report?.", {"report", "reports"}},
        {"?.a", {".a"}},
        {"*.a", {".a", "..a", "a.a.a"}},
        {".*", {".a", "..a"}},
        {"a.?", {"a", "a."}},
        {"*a.a", {"a.a.a"}},
        {"...", {}},
    };
    for (const auto &c : cases) {
        const WildcardPattern pattern(c.pattern);
        std::vector<const char *> found;
        for (const char *name : names)
            if (pattern.matches(QByteArray(name)))
                found.push_back(name);
        // Comparing the const char pointers would compare addresses, so both lists become strings
        // first.
        EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()),
                  std::vector<std::string>(c.found.begin(), c.found.end()))
            << "pattern " << c.pattern;
    }
}
