#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace platform {

// Matches a file name (raw bytes, normally UTF-8) against a wildcard pattern by the platform's
// rules for long names:
//  - case is ignored; '*' matches any run of characters;
//  - trailing dots and spaces of the pattern are dropped, and a '*' that stood before them
//    matches only up to the name's last dot ("*." finds names without a dot);
//  - a '.' followed by '*' or '?' also matches the end of the name ("readme.*" finds "readme");
//  - a '?' matches one character other than a dot, or none at a dot or at the end of the name
//    ("??" finds "a" and "aa", "report?" finds "report");
//  - "*.*" matches every name, also one without a dot.
// A pattern containing '/' matches nothing, so a match always names an entry of the listed
// directory itself. The pattern is compiled once; a match costs time linear in the name's
// length times the pattern's.
class WildcardPattern {
public:
    explicit WildcardPattern(const QByteArray &pattern);

    bool matches(const char *name, qsizetype length) const;
    bool matches(const QByteArray &name) const { return matches(name.constData(), name.size()); }

    // One element of a compiled pattern: a character to compare, or one of the wildcards.
    enum class Op : char { Literal, Star, StarToLastDot, QuestionMark, DotOrEnd };
    struct Token {
        Op op;
        char16_t ch; // the folded character of a Literal (a byte below 0x80 on the ASCII path)
    };

private:
    enum class Kind { Everything, Nothing, PlainGlob, Compiled };
    Kind m_kind;
    QByteArray m_folded;       // PlainGlob: '*', '?' and literals, folded to lower case (ASCII)
    QString m_foldedUnicode;   // PlainGlob: the same, case-folded as text, for names beyond ASCII
    std::vector<Token> m_asciiTokens;   // Compiled: the tokens over ASCII-folded bytes
    std::vector<Token> m_unicodeTokens; // Compiled: the tokens over case-folded UTF-16
    bool m_patternAscii = true;
};

} // namespace platform
