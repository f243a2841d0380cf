/*
 * Tests rows against a filter text in two steps, so that the work on a folder's path is done once
 * for all its files. The constructor settles which of three tests applies; folder() works out what
 * the folder's path alone decides, and matches() adds a row's name to that. Plain text is compared
 * byte by byte while text, folder and name are ASCII, and by QString's case-insensitive search
 * otherwise. What folder() returns must go to matches() of the same filter, with the same folder's
 * path.
 */
#include "brindle/logic/path_filter.h"

#include <algorithm>

namespace brindle {

namespace {

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether `haystack`, folded to lower case as it is read, holds `needle` (already lower case).
bool containsFolded(QByteArrayView haystack, QByteArrayView needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [](char h, char n) { return lower(h) == n; })
           != haystack.end();
}

// A wildcard over a whole path as an anchored expression: '*' any run, '?' one character.
QRegularExpression pathExpression(const QString &text)
{
    QString pattern;
    for (const QChar c : text) {
        if (c == u'*')
            pattern += QStringLiteral(".*");
        else if (c == u'?')
            pattern += u'.';
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    // The expression must cover the path from end to end, and '.' must take in line breaks too,
    // since a file name may hold them.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                              QRegularExpression::CaseInsensitiveOption
                                  | QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

PathFilter::PathFilter(const QString &text) : m_text(text)
{
    if (!text.contains(u'*') && !text.contains(u'?')) {
        // Text that is not ASCII leaves m_asciiText empty, which sends folder() and matches() down
        // the QString route.
        if (const QByteArray bytes = text.toUtf8(); isAscii(bytes))
            m_asciiText = bytes.toLower();
        return;
    }
    if (text.contains(u'/')) {
        m_kind = Kind::PathWildcard;
        m_path = pathExpression(text);
    } else {
        m_kind = Kind::NameWildcard;
        m_name.emplace(text.toUtf8());
    }
}

PathFilter::Folder PathFilter::folder(const QByteArray &path) const
{
    Folder folder;
    if (m_kind != Kind::Contains)
        return folder;
    folder.ascii = !m_asciiText.isEmpty() && isAscii(path);
    if (folder.ascii) {
        folder.all = containsFolded(path, m_asciiText);
        // A match that runs into the name takes at least one character from it, so one byte fewer
        // than the text is enough.
        folder.asciiTail = path.right(m_asciiText.size() - 1).toLower();
    } else {
        const QString text = QString::fromUtf8(path);
        folder.all = text.contains(m_text, Qt::CaseInsensitive);
        folder.tail = text.right(m_text.size() - 1);
    }
    return folder;
}

bool PathFilter::matches(const Folder &folder, const QByteArray &folderPath, QByteArrayView name) const
{
    switch (m_kind) {
    case Kind::NameWildcard:
        return m_name->matches(name.data(), name.size());
    case Kind::PathWildcard:
        return m_path.match(QString::fromUtf8(folderPath) + QString::fromUtf8(name)).hasMatch();
    case Kind::Contains:
        break;
    }
    if (folder.all || m_text.isEmpty())
        return true;
    if (folder.ascii && isAscii(name)) {
        // A match lies in the name, or starts in the folder's last bytes and runs into it.
        if (containsFolded(name, m_asciiText))
            return true;
        if (folder.asciiTail.isEmpty())
            return false;
        QByteArray across = folder.asciiTail;
        // With the text "b/c", the folder "/a/b/" and the name "cat", the tail "b/" and the name's
        // first two bytes give "b/ca", which holds the text.
        across.append(name.first(std::min(name.size(), m_asciiText.size() - 1)));
        return containsFolded(across, m_asciiText);
    }
    const QString tail = folder.ascii ? QString::fromLatin1(folder.asciiTail) : folder.tail;
    return (tail + QString::fromUtf8(name)).contains(m_text, Qt::CaseInsensitive);
}

} // namespace brindle
