#include "platform/fs/wildcard.h"

#include <QVarLengthArray>

namespace platform {

namespace {

using Op = WildcardPattern::Op;
using Token = WildcardPattern::Token;

bool isAscii(const char *s, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

char16_t code(char c) { return char16_t(static_cast<unsigned char>(c)); }
char16_t code(QChar c) { return c.unicode(); }

char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Iterative wildcard match with single-star backtracking for patterns of plain '*', '?' (one
// character) and literals: linear in practice, no recursion. The fold is applied to the name
// side; the pattern is already folded.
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

// The tokens of a pattern whose trailing dots and spaces are already dropped; `hadTrailing`
// says whether any were, which turns a final '*' into the one that stops at the last dot.
template <typename Char>
std::vector<Token> compile(const Char *p, qsizetype n, bool hadTrailing)
{
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = code(p[i]);
        const bool last = i + 1 == n;
        if (c == u'*')
            tokens.push_back({last && hadTrailing ? Op::StarToLastDot : Op::Star, 0});
        else if (c == u'?')
            tokens.push_back({Op::QuestionMark, 0});
        else if (c == u'.' && !last && (p[i + 1] == Char('*') || p[i + 1] == Char('?')))
            tokens.push_back({Op::DotOrEnd, 0});
        else
            tokens.push_back({Op::Literal, c});
    }
    return tokens;
}

// Whether the compiled pattern is nothing but literals and plain stars, which the backtracking
// glob matches faster.
bool isPlainGlob(const std::vector<Token> &tokens)
{
    for (const Token &t : tokens)
        if (t.op != Op::Literal && t.op != Op::Star)
            return false;
    return true;
}

// Matches by following every pattern position the name's prefix can reach (a set of states
// advanced one character at a time), so no pattern backtracks exponentially.
template <typename Char, typename Fold>
bool tokenMatch(const std::vector<Token> &tokens, const Char *s, qsizetype sn, Fold fold)
{
    const qsizetype m = qsizetype(tokens.size());
    qsizetype lastDot = -1;
    for (qsizetype k = 0; k < sn; ++k)
        if (s[k] == Char('.'))
            lastDot = k;

    QVarLengthArray<char, 64> current(m + 1), next(m + 1);
    // Adds state i and every state reachable from it without consuming a character at name
    // position k (k == sn is the end of the name).
    const auto add = [&](QVarLengthArray<char, 64> &set, qsizetype i, qsizetype k) {
        while (i <= m && !set[i]) {
            set[i] = 1;
            if (i == m)
                return;
            const Op op = tokens[size_t(i)].op;
            if (op == Op::Star || op == Op::StarToLastDot) {
                ++i;
            } else if (op == Op::DotOrEnd && k == sn) {
                ++i;
            } else if (op == Op::QuestionMark && (k == sn || s[k] == Char('.'))) {
                while (i < m && tokens[size_t(i)].op == Op::QuestionMark)
                    ++i; // at a dot or the end, the whole run of '?' matches nothing
            } else {
                return;
            }
        }
    };

    std::fill(current.begin(), current.end(), 0);
    add(current, 0, 0);
    for (qsizetype k = 0; k < sn; ++k) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        const auto c = fold(s[k]);
        for (qsizetype i = 0; i < m; ++i) {
            if (!current[i])
                continue;
            const Token &t = tokens[size_t(i)];
            qsizetype to = -1;
            switch (t.op) {
            case Op::Literal:
                to = code(c) == t.ch ? i + 1 : -1;
                break;
            case Op::Star:
                to = i;
                break;
            case Op::StarToLastDot:
                to = k == lastDot ? -1 : i;
                break;
            case Op::QuestionMark:
                to = c == Char('.') ? -1 : i + 1;
                break;
            case Op::DotOrEnd:
                to = c == Char('.') ? i + 1 : -1;
                break;
            }
            if (to >= 0) {
                add(next, to, k + 1);
                any = true;
            }
        }
        if (!any)
            return false;
        std::swap(current, next);
    }
    return current[m] != 0;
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

    QByteArray trimmed = pattern;
    while (trimmed.endsWith('.') || trimmed.endsWith(' '))
        trimmed.chop(1);
    const bool hadTrailing = trimmed.size() != pattern.size();
    m_patternAscii = isAscii(trimmed.constData(), trimmed.size());
    m_folded = trimmed;
    for (char &c : m_folded)
        c = foldAscii(c);
    m_foldedUnicode = QString::fromUtf8(trimmed).toCaseFolded();
    m_asciiTokens = compile(m_folded.constData(), m_folded.size(), hadTrailing);
    m_unicodeTokens = compile(m_foldedUnicode.constData(), m_foldedUnicode.size(), hadTrailing);
    if (trimmed.isEmpty()) {
        m_kind = Kind::Nothing; // only dots and spaces: no name matches
    } else if (isPlainGlob(m_asciiTokens)) {
        m_kind = Kind::PlainGlob;
        m_asciiTokens.clear();
        m_unicodeTokens.clear();
    } else {
        m_kind = Kind::Compiled;
    }
}

bool WildcardPattern::matches(const char *name, qsizetype length) const
{
    if (m_kind == Kind::Everything || m_kind == Kind::Nothing)
        return m_kind == Kind::Everything;
    const bool ascii = m_patternAscii && isAscii(name, length);
    if (m_kind == Kind::PlainGlob) {
        if (ascii)
            return globMatch(m_folded.constData(), m_folded.size(), name, length, foldAscii);
        // Beyond ASCII: compare case-folded text (one UTF-16 unit per character).
        const QString folded = QString::fromUtf8(name, length).toCaseFolded();
        return globMatch(m_foldedUnicode.constData(), m_foldedUnicode.size(), folded.constData(),
                         folded.size(), [](QChar c) { return c; });
    }
    if (ascii)
        return tokenMatch(m_asciiTokens, name, length, foldAscii);
    const QString folded = QString::fromUtf8(name, length).toCaseFolded();
    return tokenMatch(m_unicodeTokens, folded.constData(), folded.size(), [](QChar c) { return c; });
}

} // namespace platform
