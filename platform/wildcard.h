#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Matches a file name (raw bytes, normally UTF-8) against a wildcard pattern by the rules the
// search relies on: case is ignored, '*' matches any run of characters, '?' exactly one
// character, and "*.*" matches every name, also one without a dot. A pattern containing '/'
// matches nothing, so a match always names an entry of the listed directory itself.
class WildcardPattern {
public:
    explicit WildcardPattern(const QByteArray &pattern);

    bool matches(const char *name, qsizetype length) const;
    bool matches(const QByteArray &name) const { return matches(name.constData(), name.size()); }

private:
    enum class Kind { Everything, Nothing, General };
    Kind m_kind;
    QByteArray m_folded;       // the pattern folded to lower case (ASCII fold)
    QString m_foldedUnicode;   // the pattern case-folded as text, for names beyond ASCII
    bool m_patternAscii = true;
};

} // namespace platform
