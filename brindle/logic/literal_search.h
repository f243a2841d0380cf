#pragma once

// Finding a text that keeps its case. memchr runs to the text's rarest byte, which it finds many
// bytes a cycle, and each place it stops is compared whole; memmem's steady pace takes over when
// those stops come too often for this to pay (a byte that is not rare in the file after all).

#include <QByteArray>

namespace brindle {

class LiteralSearch {
public:
    explicit LiteralSearch(QByteArray needle);
    const QByteArray &needle() const { return m_needle; }

    // The offset in `text` of the needle's first occurrence, or -1.
    qsizetype find(const char *text, qsizetype length) const;

private:
    QByteArray m_needle;
    qsizetype m_rare; // the offset in the needle of the byte memchr looks for
};

} // namespace brindle
