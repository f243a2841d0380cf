#include "platform/wildcard.h"

#include <QString>

namespace platform {

namespace {

bool isAscii(const char *s, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Iterative wildcard match with single-star backtracking: linear in practice, no recursion.
// Fold is applied to the name side; the pattern is already folded.
template <typename Char, typename Fold>
bool globMatch(const Char *p, qsizetype pn, const Char *s, qsizetype sn, Fold fold)
{
    qsizetype pi = 0, si = 0, starP = -1, starS = 0;
    while (si < sn) {
        if (pi < pn && (p[pi] == Char('?') || p[pi] == fold(s[si]))) {
            ++pi;
            ++si;
        } else if (pi < pn && p[pi] == Char('*')) {
            starP = pi++;
            starS = si;
        } else if (starP >= 0) {
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (pi < pn && p[pi] == Char('*'))
        ++pi;
    return pi == pn;
}

} // namespace

WildcardPattern::WildcardPattern(const QByteArray &pattern)
{
    if (pattern.contains('/')) {
        m_kind = Kind::Nothing;
        return;
    }
    // "*.*" and a run of stars match every name; so does "*" followed by ".*" forms of them.
    QByteArray stripped = pattern;
    while (stripped.endsWith(".*") && stripped.size() > 2)
        stripped.chop(2);
    if (!stripped.isEmpty() && stripped.count('*') == stripped.size()) {
        m_kind = Kind::Everything;
        return;
    }
    m_kind = Kind::General;
    m_folded = pattern;
    for (char &c : m_folded)
        c = foldAscii(c);
    m_patternAscii = isAscii(pattern.constData(), pattern.size());
    m_foldedUnicode = QString::fromUtf8(pattern).toCaseFolded();
}

bool WildcardPattern::matches(const char *name, qsizetype length) const
{
    switch (m_kind) {
    case Kind::Everything:
        return true;
    case Kind::Nothing:
        return false;
    case Kind::General:
        break;
    }
    if (m_patternAscii && isAscii(name, length))
        return globMatch(m_folded.constData(), m_folded.size(), name, length, foldAscii);
    // Beyond ASCII: compare case-folded text, one '?' per character (UTF-16 unit).
    const QString folded = QString::fromUtf8(name, length).toCaseFolded();
    return globMatch(m_foldedUnicode.constData(), m_foldedUnicode.size(), folded.constData(),
                     folded.size(), [](QChar c) { return c; });
}

} // namespace platform
