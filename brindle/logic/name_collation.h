#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCollator>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

struct UCollator;

namespace brindle {

// Sort keys of captions in the order of a QCollator, for sorting many at once: byte strings that
// compare as their captions do, byte by byte (a key that begins another sorts first). They are
// ICU's, made under the locale and settings that Qt's collator hands ICU, so they order as the
// collator compares; in the C locale, where Qt keys a text by its UTF-8, so do these.
//
// A caption that shows its bytes as they are (platform::displaysAsIs) also has a plain key, made
// with a table instead of ICU, where the locale collates such text a character at a time: no
// contraction (Czech "ch", Danish "aa") or expansion among those characters, and each differs
// from its case partner, if any, at the third level only. A plain key is each character's rank
// at the first level, a zero, then a bit a character for which of its pair it is. Plain keys
// order only among themselves; Session::compare orders a plain caption against any other.
class NameCollation {
public:
    explicit NameCollation(const QCollator &like);

    // Whether captions that show their bytes as they are have plain keys.
    bool hasPlainKeys() const { return m_plain.has_value(); }
    // Appends the plain key of `text`, whose bytes displaysAsIs, to `keys`.
    void appendPlainKey(QByteArrayView text, std::vector<uchar> &keys) const;

    // ICU's collators keep state as they work: each thread makes keys through a session of its own.
    class Session {
    public:
        explicit Session(const NameCollation &collation);
        ~Session();
        Session(const Session &) = delete;
        Session &operator=(const Session &) = delete;

        // Appends the key of `caption` to `keys`.
        void appendKey(QStringView caption, std::vector<uchar> &keys);
        // Negative, zero or positive as `a` sorts before, level with or after `b`.
        int compare(QStringView a, QStringView b) const;

    private:
        UCollator *m_collator = nullptr; // none in the C locale
    };

private:
    // Of each character that displays as itself: its rank at the first level (from 1) and
    // which of its case pair it is (0 or 1).
    struct PlainWeights {
        std::array<uchar, 128> rank{};
        std::array<uchar, 128> caseBit{};
    };
    static std::optional<PlainWeights> plainWeights(const UCollator *collator);
    UCollator *open() const;

    QByteArray m_locale; // ICU's name of the locale; empty for C
    bool m_caseSensitive = true;
    bool m_numeric = false;
    bool m_ignorePunctuation = false;
    std::optional<PlainWeights> m_plain;
};

} // namespace brindle
