/*
 * Checks a search for a fixed byte string, which stops at the needle's rare byte and compares the
 * rest around it. A table of chosen texts covers where that byte can stand and what happens at the
 * ends of the text, and random texts are then held against std::string::find. Both go through one
 * helper, which returns the first position or -1.
 */
#include "brindle/logic/literal_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using brindle::LiteralSearch;

namespace {

qsizetype find(const char *needle, const std::string &text)
{
    return LiteralSearch(needle).find(text.data(), qsizetype(text.size()));
}

TEST(LiteralSearchTest, FindsTheFirstOccurrenceWhereverItsRareByteIs)
{
    const std::string many(5000, 'e');
    struct Case {
        const char *name;
        const char *needle;
        std::string text;
        qsizetype at;
    };
    // In "teQtx teQte" the first Q is a false stop, as the byte after "teQt" differs, and the
    // search goes on to 6. In "eeeeQ" the needle "eeQe" would need one byte more than the text
    // has.
    const Case cases[] = {
        {"rare byte first", "Listen", "the Listen here", 4},
        {"rare byte last", "eeeQ", many + "eeeQ", qsizetype(many.size())},
        {"rare byte in the middle", "teQte", "teQtx teQte", 6},
        {"at the very start", "Qe", "Qeee", 0},
        {"ending the text", "eQ", "eeeeQ", 3},
        {"the first of two", "ab", "xabyab", 1},
        {"a stop too near the start for the whole needle", "eQ", "Qe", -1},
        {"cut off by the end", "eeQe", "eeeeQ", -1},
        {"longer than the text", "longer", "long", -1},
        {"absent", "Q", many, -1},
        {"one byte", "\n", "ab\ncd", 2},
        {"bytes of a multi-byte character", "Köln", "Koln Köln", 5},
        // The rare byte stops memchr on every second byte: memmem takes over and still finds it.
        {"after many false stops", "Qz", std::string(2000, 'Q') + "Qz", 2000},
        {"absent after many false stops", "Qz", std::string(2000, 'Q'), -1},
        {"empty needle", "", "abc", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(find(c.needle, c.text), c.at);
    }
}

// Texts of a few letters, where the needle's bytes turn up often, against std::string::find.
TEST(LiteralSearchTest, AgreesWithAPlainSearchOnRandomTexts)
{
    std::mt19937 random(7);
    const char letters[] = "abQ\n";
    const auto make = [&](std::size_t size) {
        std::string s;
        // The remainder of 4 leaves out the literal's closing NUL, which would cut the needle
        // short when it is passed as a C string.
        for (std::size_t i = 0; i < size; ++i)
            s += letters[random() % 4];
        return s;
    };
    for (int round = 0; round < 2000; ++round) {
        const std::string needle = make(1 + random() % 5);
        const std::string text = make(random() % 300);
        const std::size_t expected = text.find(needle);
        ASSERT_EQ(find(needle.c_str(), text), expected == std::string::npos ? -1 : qsizetype(expected))
            << "needle \"" << needle << "\" in \"" << text << '"';
    }
}

} // namespace
