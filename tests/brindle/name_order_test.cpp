#include "brindle/logic/name_collation.h"
#include "brindle/logic/name_order.h"
#include "brindle/logic/result_sort.h"
#include "platform/fs/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

struct Caption {
    QByteArray folder, name;
    QString text() const { return platform::displayPath(folder) + platform::displayPath(name); }
};

// Captions made of the pieces where collations differ: case pairs, letters that some locales
// join (Czech "ch", Danish "aa", Hungarian "cs" and "dz"), the Turkish dotted and dotless i,
// punctuation and digits; and, one piece in `rarity` (none for 0), a piece that does not show
// as itself (accents, a backslash, a tab, a byte that is not UTF-8).
std::vector<Caption> captions(int count, int rarity)
{
    const char *folders[] = {"", "/d/", "/D/", "/d/ch/", "/d/aa/", "/d/C/"};
    const char *pieces[] = {"a", "A", "aa", "b", "c", "C", "ch", "Ch", "cs", "dz", "h", "H", "i", "I",
                            "y", "Y", "z", "s", "S", "-", "_", ".", " ", "0", "1", "9", "$", "~"};
    const char *others[] = {"\xc3\xa9", "\xc3\x89", "\xc3\x9f", "\xc3\x85", "\xc4\xb1", "\\", "\t", "\xff", "/\xc3\xa9/"};
    std::mt19937 random(7);
    std::vector<Caption> result;
    for (int i = 0; i < count; ++i) {
        Caption caption{folders[random() % std::size(folders)], {}};
        const int length = 1 + int(random() % 6);
        for (int piece = 0; piece < length; ++piece)
            caption.name += rarity == 0 || random() % rarity ? pieces[random() % std::size(pieces)] : others[random() % std::size(others)];
        result.push_back(caption);
    }
    return result;
}

QCollator collatorOf(const char *locale, Qt::CaseSensitivity sensitivity = Qt::CaseSensitive)
{
    QCollator collator{QLocale(QString::fromLatin1(locale))};
    collator.setCaseSensitivity(sensitivity);
    return collator;
}

TEST(NameOrderTest, CaptionsSortAsTheCollatorComparesThem)
{
    struct Case {
        const char *name;
        QCollator collator;
    };
    const Case cases[] = {
        {"English", brindle::makeNameCollator(QLocale(QLocale::English, QLocale::UnitedStates))},
        {"German", collatorOf("de_DE")},
        {"Danish: aa is one letter, upper case first", collatorOf("da_DK")},
        {"Czech: ch is one letter", collatorOf("cs_CZ")},
        {"Hungarian: cs and dz are letters", collatorOf("hu_HU")},
        {"Turkish: dotted and dotless i", collatorOf("tr_TR")},
        {"Lithuanian: y sorts with i", collatorOf("lt_LT")},
        {"case-insensitive", collatorOf("en_US", Qt::CaseInsensitive)},
        {"C locale: code points", QCollator(QLocale::c())},
    };
    // Captions that show as themselves have plain keys; a few that do not are placed among
    // them, many are keyed by ICU with all the others.
    for (const int rarity : {0, 100, 3}) {
        const std::vector<Caption> rows = captions(3000, rarity);
        for (const Case &c : cases) {
            std::vector<QString> texts;
            for (const Caption &row : rows)
                texts.push_back(row.text());
            for (const bool descending : {false, true}) {
                std::vector<int> expected(rows.size());
                std::iota(expected.begin(), expected.end(), 0);
                std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                    const int order = c.collator.compare(texts[std::size_t(a)], texts[std::size_t(b)]);
                    return descending ? order > 0 : order < 0;
                });
                const std::vector<int> sorted =
                    brindle::orderByCaptions(int(rows.size()), descending, c.collator, [&](int row) {
                        return brindle::CaptionBytes{rows[std::size_t(row)].folder, rows[std::size_t(row)].name};
                    });
                EXPECT_EQ(sorted, expected) << c.name << (descending ? ", descending" : "") << ", one piece in "
                                            << rarity << " not plain";
            }
        }
    }
}

TEST(NameOrderTest, PlainKeysOnlyWhereTheLocaleCollatesACharacterAtATime)
{
    EXPECT_TRUE(brindle::NameCollation(collatorOf("en_US")).hasPlainKeys());
    EXPECT_TRUE(brindle::NameCollation(collatorOf("tr_TR")).hasPlainKeys()) << "a reordering is a table still";
    EXPECT_FALSE(brindle::NameCollation(collatorOf("cs_CZ")).hasPlainKeys()) << "ch";
    EXPECT_FALSE(brindle::NameCollation(collatorOf("da_DK")).hasPlainKeys()) << "aa";
    EXPECT_FALSE(brindle::NameCollation(collatorOf("en_US", Qt::CaseInsensitive)).hasPlainKeys()) << "no third level";
    QCollator numeric = collatorOf("en_US");
    numeric.setNumericMode(true);
    EXPECT_FALSE(brindle::NameCollation(numeric).hasPlainKeys()) << "numbers read as numbers";
}

} // namespace
