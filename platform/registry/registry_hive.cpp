/*
 * Holds a registry file as its original bytes plus a list of sections and entries that point into
 * them by offset. parse cuts the text into those ranges and checks each value but keeps just its
 * name; lookups decode the data again when asked. Edits leave the original bytes alone and store
 * replacement text in an entry or section, and serialize joins ranges and replacements in order.
 * An index from case-folded path to a key's last section, with links back to earlier ones, serves
 * lookups and must be kept in step with the section list.
 */
#include "platform/registry/registry_hive.h"

#include "platform/registry/registry_format.h"

#include <QSet>
#include <QtEndian>

#include <utility>

namespace platform {

namespace {

using exportformat::fail;
using exportformat::LineCursor;
using exportformat::LineError;

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The line end of the text's first line; "\n" for a text without one.
QByteArray lineEndOf(const QByteArray &text)
{
    const qsizetype newline = text.indexOf('\n');
    return newline > 0 && text[newline - 1] == '\r' ? QByteArray("\r\n") : QByteArray("\n");
}

// The line end that closes bytes: "\r\n", "\n", or none.
QByteArray lineEndIn(QByteArrayView bytes)
{
    // The longer ending is tested first, since "\r\n" also ends with '\n'.
    if (bytes.endsWith("\r\n"))
        return "\r\n";
    if (bytes.endsWith('\n'))
        return "\n";
    return {};
}

// Looks for an empty line at the end, in either line-end style; a last line holding just spaces
// does not count.
bool endsWithBlankLine(const QByteArray &out)
{
    return out.endsWith("\n\n") || out.endsWith("\n\r\n");
}

} // namespace

void validateKeyPath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u'\\') || path.endsWith(u'\\') || path.contains(u"\\\\"))
        throw RegistryError(QStringLiteral("Invalid key path %1").arg(path));
    // A line break in a path would split its [path] line in two when the file is written.
    for (const QChar c : path)
        if (c.unicode() < 0x20)
            throw RegistryError(QStringLiteral("Invalid key path %1").arg(path));
}

// ---- RegistryValue ----

RegistryValue RegistryValue::fromText(const QString &text, quint32 type)
{
    RegistryValue value;
    value.type = type;
    // One unit more than the text, for the NUL: "ab" takes (2 + 1) * 2 = 6 bytes, 61 00 62 00 00
    // 00.
    value.data.resize((text.size() + 1) * 2);
    char *out = value.data.data();
    for (const QChar c : text) {
        qToLittleEndian<quint16>(c.unicode(), out);
        out += 2;
    }
    qToLittleEndian<quint16>(0, out);
    return value;
}

RegistryValue RegistryValue::fromDword(quint32 number)
{
    RegistryValue value;
    value.type = RegDword;
    value.data.resize(4);
    qToLittleEndian(number, value.data.data());
    return value;
}

QString RegistryValue::text() const
{
    QString out;
    out.reserve(data.size() / 2);
    // Reads whole units, so an odd last byte is ignored: 5 bytes give at most 2 units.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const quint16 unit = qFromLittleEndian<quint16>(data.constData() + i);
        if (unit == 0)
            break;
        out += QChar(unit);
    }
    return out;
}

// ---- RegistryHive: reading and writing the document ----

RegistryHive RegistryHive::parse(const QByteArray &text)
{
    RegistryHive hive;
    hive.m_text = text;
    hive.m_lineEnd = lineEndOf(text);
    LineCursor lines(text);
    try {
        while (!lines.atEnd()) {
            const qsizetype begin = lines.pos();
            QByteArrayView line = lines.take();
            // The byte order mark is dropped from the view alone, so that the header comparison
            // can match. begin still points before it, and the mark is written back with the
            // preamble.
            if (lines.lineNumber() == 1 && line.startsWith("\xEF\xBB\xBF"))
                line = line.sliced(3);
            const QByteArrayView trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(';')) {
                hive.addFiller(begin, lines.pos());
            } else if (!hive.m_hasHeader) {
                if (trimmed != exportformat::Header)
                    fail("the file does not begin with \"" + QString::fromLatin1(exportformat::Header) + "\"");
                hive.m_hasHeader = true;
                hive.addFiller(begin, lines.pos());
            } else if (trimmed.startsWith('[')) {
                if (!trimmed.endsWith(']') || trimmed.size() < 3 || trimmed[1] == '-')
                    fail(QStringLiteral("bad key line"));
                const QString path = QString::fromUtf8(trimmed.sliced(1, trimmed.size() - 2));
                // Turns the path error into a LineError so that the handler below can add the line
                // number.
                try {
                    validateKeyPath(path);
                } catch (const RegistryError &e) {
                    fail(e.message());
                }
                hive.addSection(path, Lines{begin, lines.pos(), {}});
            } else {
                if (hive.m_sections.isEmpty())
                    fail(QStringLiteral("a value outside any key"));
                // parseValue must run before lines.pos() is read: it takes the continuation lines
                // of a hex list, and the entry's range has to cover them. The decoded data are
                // dropped here.
                QString name = exportformat::parseValue(trimmed, lines).name;
                hive.m_sections.last().entries.append(Entry{Lines{begin, lines.pos(), {}}, std::move(name), true});
            }
        }
    } catch (const LineError &e) {
        // The number is that of the last line taken, so a bad byte in a continued list is reported
        // at the list's last line read.
        throw RegistryError(QStringLiteral("line %1: %2").arg(lines.lineNumber()).arg(e.why));
    }
    return hive;
}

QByteArray RegistryHive::serialize() const
{
    QByteArray out;
    out.reserve(m_text.size() + 1024);
    // parse refuses keys without a header, so this case arises when keys were added to a hive that
    // had none. An empty hive with one key created gives the header, a blank line and the key
    // line.
    if (!m_hasHeader && !m_sections.isEmpty())
        out += exportformat::Header + m_lineEnd;
    appendTo(out, m_preamble);
    for (const Section &section : m_sections) {
        // A key added here stands after a blank line, as the export format sets keys apart.
        if (section.header.written && !out.isEmpty() && !endsWithBlankLine(out)) {
            if (!out.endsWith('\n'))
                out += m_lineEnd;
            out += m_lineEnd;
        }
        appendTo(out, section.header);
        for (const Entry &entry : section.entries)
            appendTo(out, entry.lines);
    }
    return out;
}

// The view points into m_text or into the written text, so it must not outlive a change to either.
QByteArrayView RegistryHive::bytesOf(const Lines &lines) const
{
    if (lines.written)
        return *lines.written;
    return QByteArrayView(m_text).sliced(lines.begin, lines.end - lines.begin);
}

void RegistryHive::appendTo(QByteArray &out, const Lines &lines) const
{
    // Only the file's last line can lack a line end; what is added after it starts a line.
    if (lines.written && !out.isEmpty() && !out.endsWith('\n'))
        out += m_lineEnd;
    out.append(bytesOf(lines));
}

// The index must equal the position the append below gives the section. For a key with sections 0
// and 4, the map holds 4, section 4 links to 0, and section 0 has -1, which ends the chain.
void RegistryHive::addSection(const QString &path, Lines header)
{
    const qsizetype index = m_sections.size();
    qsizetype previous = -1;
    const QString folded = path.toCaseFolded();
    if (const auto it = m_lastSectionOfKey.find(folded); it != m_lastSectionOfKey.end())
        previous = std::exchange(*it, index);
    else
        m_lastSectionOfKey.insert(folded, index);
    m_sections.append(Section{std::move(header), path, {}, previous});
}

void RegistryHive::addFiller(qsizetype begin, qsizetype end)
{
    if (m_sections.isEmpty()) {
        // Ahead of the first key, parse accepts nothing but the header, blanks and comments, so
        // the preamble is one unbroken run from offset 0 and moving its end is enough.
        m_preamble.end = end;
        return;
    }
    QList<Entry> &entries = m_sections.last().entries;
    // Adjacent filler lines share one entry; the last one ends where this line begins, so
    // extending it leaves no gap.
    if (!entries.isEmpty() && !entries.last().isValue)
        entries.last().lines.end = end;
    else
        entries.append(Entry{Lines{begin, end, {}}, QString(), false});
}

// ---- RegistryHive: keys and values ----

qsizetype RegistryHive::lastSection(const QString &keyPath) const
{
    return m_lastSectionOfKey.value(keyPath.toCaseFolded(), -1);
}

QList<qsizetype> RegistryHive::sectionsOf(const QString &keyPath) const
{
    QList<qsizetype> sections;
    for (qsizetype s = lastSection(keyPath); s >= 0; s = m_sections[s].previousOfKey)
        sections.prepend(s);
    return sections;
}

// Gives the key's last section, adding one at the end when there is none. The path is validated
// before anything changes. The reference holds until m_sections is next changed, so use it at
// once.
RegistryHive::Section &RegistryHive::keyFor(const QString &keyPath)
{
    qsizetype s = lastSection(keyPath);
    if (s < 0) {
        validateKeyPath(keyPath);
        addSection(keyPath, Lines{0, 0, "[" + keyPath.toUtf8() + "]" + m_lineEnd});
        s = m_sections.size() - 1;
    }
    return m_sections[s];
}

// Walks sections and their entries from the back, so the first match is the last occurrence in the
// file, the one that counts.
RegistryHive::Place RegistryHive::findValue(const QString &keyPath, const QString &name) const
{
    for (qsizetype s = lastSection(keyPath); s >= 0; s = m_sections[s].previousOfKey) {
        const QList<Entry> &entries = m_sections[s].entries;
        for (qsizetype e = entries.size() - 1; e >= 0; --e)
            if (entries[e].isValue && sameName(entries[e].name, name))
                return Place{s, e};
    }
    return Place{};
}

RegistryHive::NamedValue RegistryHive::decode(const Entry &entry) const
{
    LineCursor lines(bytesOf(entry.lines));
    try {
        return exportformat::parseValue(lines.take().trimmed(), lines);
    } catch (const LineError &e) {
        throw RegistryError(e.why); // parsed before, so only a fault of this class gets here
    }
}

bool RegistryHive::hasKey(const QString &keyPath) const
{
    const QString folded = keyPath.toCaseFolded();
    if (m_lastSectionOfKey.contains(folded))
        return true;
    // The trailing backslash keeps a sibling from matching: "a\b" is a parent of "a\b\c" but not
    // of "a\bc". A parent without a section of its own is found by this scan over the keys.
    const QString below = folded + u'\\';
    for (auto it = m_lastSectionOfKey.keyBegin(); it != m_lastSectionOfKey.keyEnd(); ++it)
        if (it->startsWith(below))
            return true;
    return false;
}

void RegistryHive::createKey(const QString &keyPath)
{
    keyFor(keyPath);
}

std::optional<RegistryValue> RegistryHive::value(const QString &keyPath, const QString &name) const
{
    const Place place = findValue(keyPath, name);
    if (!place.found())
        return std::nullopt;
    return decode(m_sections[place.section].entries[place.entry]).value;
}

QList<RegistryHive::NamedValue> RegistryHive::values(const QString &keyPath) const
{
    QList<NamedValue> out;
    // Maps a folded name to its position in out. For x=1, y=2, X=3 the result is x=3, y=2: place
    // and spelling come from the first occurrence, the data from the last.
    QHash<QString, qsizetype> placeOf;
    for (const qsizetype s : sectionsOf(keyPath)) {
        for (const Entry &entry : m_sections[s].entries) {
            if (!entry.isValue)
                continue;
            NamedValue named = decode(entry);
            const QString folded = named.name.toCaseFolded();
            if (const auto place = placeOf.constFind(folded); place != placeOf.cend()) {
                out[*place].value = std::move(named.value);
            } else {
                placeOf.insert(folded, out.size());
                out.append(std::move(named));
            }
        }
    }
    return out;
}

// Lists keys that have a section, in the spelling of their first one. A parent known just from a
// key below it is left out, though hasKey reports it.
QStringList RegistryHive::keyPaths() const
{
    QStringList paths;
    QSet<QString> seen;
    for (const Section &section : m_sections) {
        const QString folded = section.path.toCaseFolded();
        if (!seen.contains(folded)) {
            seen.insert(folded);
            paths << section.path;
        }
    }
    return paths;
}

QStringList RegistryHive::valueNames(const QString &keyPath) const
{
    QStringList names;
    for (const NamedValue &named : values(keyPath))
        names << named.name;
    return names;
}

void RegistryHive::setValue(const QString &keyPath, const QString &name, const RegistryValue &value)
{
    // The file is read line by line, so a line break in a name would cut the value's line in two.
    if (name.contains(u'\n') || name.contains(u'\r'))
        throw RegistryError(QStringLiteral("Invalid value name '%1'").arg(name));
    const QByteArray lines = exportformat::valueLines(name, value, m_lineEnd);
    // Rewrites the last occurrence, the one lookups return; earlier duplicates stay as they are.
    if (const Place place = findValue(keyPath, name); place.found()) {
        Lines &old = m_sections[place.section].entries[place.entry].lines;
        // The old line end is read before the assignment replaces the bytes it comes from. A last
        // line without a line end stays without one.
        old.written = lines + lineEndIn(bytesOf(old));
        return;
    }
    // A new value follows the key's last value, ahead of the blank and comment lines after it.
    QList<Entry> &entries = keyFor(keyPath).entries;
    // With the entries value, value, blank, the new value goes in at 2, ahead of the blank line.
    // In a key without values it goes directly below the header.
    qsizetype at = entries.size();
    while (at > 0 && !entries[at - 1].isValue)
        --at;
    entries.insert(at, Entry{Lines{0, 0, lines + m_lineEnd}, name, true});
}

bool RegistryHive::deleteKey(const QString &keyPath)
{
    // The key's sections and those below it go, with the blank and comment lines that follow
    // each; every other line stays as it is. The index is rebuilt over the sections kept.
    const QString folded = keyPath.toCaseFolded();
    const QString below = folded + u'\\';
    QList<Section> kept;
    kept.reserve(m_sections.size());
    for (Section &section : m_sections) {
        const QString path = section.path.toCaseFolded();
        if (path != folded && !path.startsWith(below))
            kept.append(std::move(section));
    }
    // Compared before the list is cleared; moving sections out does not change its size.
    const bool removed = kept.size() != m_sections.size();
    m_sections.clear();
    m_lastSectionOfKey.clear();
    // Sections have shifted, so old indexes and previousOfKey links no longer hold; addSection
    // works out both anew. Offsets into m_text stay valid because the text itself is not cut.
    for (Section &section : kept) {
        addSection(section.path, std::move(section.header));
        m_sections.last().entries = std::move(section.entries);
    }
    return removed;
}

} // namespace platform
