#include "brindle/logic/name_collation.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace brindle {

namespace {

// The characters that a caption shows as they are: printable ASCII but the backslash.
bool showsAsItself(char16_t c)
{
    return c >= 0x20 && c < 0x7F && c != u'\\';
}

struct SetCloser {
    void operator()(USet *set) const { uset_close(set); }
};
using Set = std::unique_ptr<USet, SetCloser>;

// Whether a contraction (or a character's context) is made of characters shown as themselves
// alone, so that it applies inside a plain caption.
bool hasPlainString(const USet *set)
{
    for (int32_t item = 0; item < uset_getItemCount(set); ++item) {
        UChar32 start, end;
        UChar text[64];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(set, item, &start, &end, text, 64, &status);
        if (length > 0 && U_SUCCESS(status) && std::all_of(text, text + length, showsAsItself))
            return true;
    }
    return false;
}

} // namespace

NameCollation::NameCollation(const QCollator &like)
    : m_caseSensitive(like.caseSensitivity() == Qt::CaseSensitive),
      m_numeric(like.numericMode()),
      m_ignorePunctuation(like.ignorePunctuation())
{
    // Qt keys and compares by code point in the C locale, and hands ICU every other locale by
    // its BCP 47 name with underscores.
    if (like.locale().language() == QLocale::C)
        return;
    m_locale = like.locale().bcp47Name().toLatin1().replace('-', '_');
    // Finding the table takes ICU some milliseconds, and every sort asks again: it is found once
    // for each locale and its settings.
    static std::mutex lock;
    static std::map<QByteArray, std::optional<PlainWeights>> found;
    const QByteArray settings = m_locale + char('0' + m_caseSensitive) + char('0' + m_numeric)
                                + char('0' + m_ignorePunctuation);
    const std::lock_guard<std::mutex> locked(lock);
    const auto known = found.find(settings);
    if (known != found.end()) {
        m_plain = known->second;
        return;
    }
    UCollator *collator = open();
    m_plain = plainWeights(collator);
    ucol_close(collator);
    found.emplace(settings, m_plain);
}

UCollator *NameCollation::open() const
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(m_locale.constData(), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("no collation for the locale " + m_locale.toStdString());
    // The settings Qt's collator gives ICU.
    ucol_setAttribute(collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(collator, UCOL_STRENGTH, m_caseSensitive ? UCOL_DEFAULT_STRENGTH : UCOL_SECONDARY, &status);
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, m_numeric ? UCOL_ON : UCOL_OFF, &status);
    ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, m_ignorePunctuation ? UCOL_SHIFTED : UCOL_NON_IGNORABLE,
                      &status);
    return collator;
}

std::optional<NameCollation::PlainWeights> NameCollation::plainWeights(const UCollator *collator)
{
    // Numbers read as numbers, punctuation pushed to a last level, a level of its own for case
    // or no third level: settings under which a table of characters does not give the order.
    UErrorCode status = U_ZERO_ERROR;
    if (ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) == UCOL_ON
        || ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) == UCOL_SHIFTED
        || ucol_getAttribute(collator, UCOL_CASE_LEVEL, &status) == UCOL_ON
        || ucol_getAttribute(collator, UCOL_STRENGTH, &status) < UCOL_TERTIARY || U_FAILURE(status))
        return std::nullopt;
    const Set contractions(uset_openEmpty()), expansions(uset_openEmpty());
    ucol_getContractionsAndExpansions(collator, contractions.get(), expansions.get(), true, &status);
    if (U_FAILURE(status) || hasPlainString(contractions.get()))
        return std::nullopt;

    // Each character's key alone, split at ICU's level separator (1): the first level orders
    // characters into classes, the whole key orders the members of one class.
    struct Character {
        std::string key;
        char16_t c;
    };
    std::vector<Character> characters;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        if (!showsAsItself(c))
            continue;
        if (uset_contains(expansions.get(), c))
            return std::nullopt;
        uint8_t key[64];
        const int32_t size = ucol_getSortKey(collator, &c, 1, key, sizeof key);
        if (size <= 0 || size > int32_t(sizeof key) || key[0] == 1)
            return std::nullopt; // no key, or a character the collation ignores
        characters.push_back({std::string(reinterpret_cast<const char *>(key), std::size_t(size)), c});
    }
    std::sort(characters.begin(), characters.end(), [](const Character &a, const Character &b) { return a.key < b.key; });

    const auto level = [](const std::string &key, int index) {
        std::size_t from = 0;
        for (int skipped = 0; skipped < index; ++skipped)
            from = key.find('\1', from) + 1;
        return key.substr(from, key.find('\1', from) - from);
    };
    PlainWeights weights;
    uchar rank = 0;
    const Character *classStart = nullptr;
    for (const Character &character : characters) {
        if (!classStart || level(character.key, 0) != level(classStart->key, 0)) {
            classStart = &character;
            weights.rank[character.c] = ++rank;
            continue;
        }
        // A second member: it must differ from the first beyond the second level, and be the last.
        const Character &first = *classStart;
        if (&character != &first + 1 || level(character.key, 1) != level(first.key, 1))
            return std::nullopt;
        weights.rank[character.c] = rank;
        weights.caseBit[character.c] = 1;
    }
    return weights;
}

void NameCollation::appendPlainKey(QByteArrayView text, std::vector<uchar> &keys) const
{
    const std::size_t length = std::size_t(text.size()), at = keys.size();
    keys.resize(at + length + 1 + (length + 7) / 8); // the zero and the bits come zeroed
    uchar *const ranks = keys.data() + at;
    uchar *const bits = ranks + length + 1;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = uchar(text[qsizetype(i)]);
        ranks[i] = m_plain->rank[c];
        bits[i / 8] |= uchar(m_plain->caseBit[c] << (7 - i % 8));
    }
}

NameCollation::Session::Session(const NameCollation &collation)
    : m_collator(collation.m_locale.isEmpty() ? nullptr : collation.open())
{
}

NameCollation::Session::~Session()
{
    if (m_collator)
        ucol_close(m_collator);
}

void NameCollation::Session::appendKey(QStringView caption, std::vector<uchar> &keys)
{
    const std::size_t at = keys.size();
    if (!m_collator) {
        const QByteArray utf8 = caption.toUtf8();
        keys.insert(keys.end(), utf8.begin(), utf8.end());
        return;
    }
    // Room enough for most keys of Latin text; a longer key is asked for again.
    auto room = int32_t(2 * caption.size() + 16);
    keys.resize(at + std::size_t(room));
    int32_t size = ucol_getSortKey(m_collator, caption.utf16(), int32_t(caption.size()), keys.data() + at, room);
    if (size > room) {
        keys.resize(at + std::size_t(size));
        size = ucol_getSortKey(m_collator, caption.utf16(), int32_t(caption.size()), keys.data() + at, size);
    }
    keys.resize(at + std::size_t(std::max(size - 1, 0))); // without the closing zero
}

int NameCollation::Session::compare(QStringView a, QStringView b) const
{
    if (!m_collator)
        return a.toUtf8().compare(b.toUtf8());
    return ucol_strcoll(m_collator, a.utf16(), int32_t(a.size()), b.utf16(), int32_t(b.size()));
}

} // namespace brindle
