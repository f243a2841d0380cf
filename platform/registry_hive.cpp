/*
 * Turns text in the registry export format into an in-memory list of keys and writes that list
 * back as text. RegistryHive::parse runs HiveParser over the lines; the parser holds no keys
 * itself but hands sections and values to callbacks, which store them through keyFor and setValue.
 * Lookups scan m_keys from the front, and new keys go to the end, which keeps file order.
 * serialize lets formatData choose how a value is written: a readable form when the parser would
 * read the same bytes back, a hex list otherwise.
 */
#include "platform/registry_hive.h"

#include <QtEndian>

namespace platform {

namespace {

const QByteArray Header = "Windows Registry Editor Version 5.00";

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// ---- reading the export format ----

class HiveParser {
public:
    explicit HiveParser(const QByteArray &text) : m_lines(text.split('\n')) {}

    // Reads the lines in one pass: the header must be the first line that is neither blank nor a
    // comment, then sections and values follow. Text with nothing but such skipped lines does not
    // reach the header check, which is how an empty file becomes an empty hive.
    template<typename OnSection, typename OnValue>
    void run(OnSection onSection, OnValue onValue)
    {
        bool headerSeen = false;
        bool inSection = false;
        while (m_next < m_lines.size()) {
            QByteArray line = takeLine();
            // takeLine has already counted this line, so 1 is the first one. A byte order mark
            // left in place would make the header comparison fail.
            if (m_lineNumber == 1 && line.startsWith("\xEF\xBB\xBF"))
                line.remove(0, 3);
            const QByteArray trimmed = line.trimmed();
            if (trimmed.isEmpty() || trimmed.startsWith(';'))
                continue;
            if (!headerSeen) {
                if (trimmed != Header)
                    fail("the file does not begin with \"" + QString::fromLatin1(Header) + "\"");
                headerSeen = true;
            } else if (trimmed.startsWith('[')) {
                if (!trimmed.endsWith(']') || trimmed.size() < 3 || trimmed[1] == '-')
                    fail("bad key line");
                // keyFor rejects a bad path without knowing where it stands; catching the error
                // here adds the line number.
                try {
                    onSection(QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2)));
                } catch (const RegistryError &e) {
                    fail(e.message());
                }
                inSection = true;
            } else {
                if (!inSection)
                    fail("a value outside any key");
                parseValue(trimmed, onValue);
            }
        }
    }

private:
    QByteArray takeLine()
    {
        ++m_lineNumber;
        QByteArray line = m_lines[m_next++];
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    }

    [[noreturn]] void fail(const QString &why) const
    {
        throw RegistryError(QStringLiteral("line %1: %2").arg(m_lineNumber).arg(why));
    }

    // A quoted name or text at pos: "..." with \\ and \" escapes. Leaves pos after the quote.
    QString quoted(const QByteArray &line, qsizetype &pos) const
    {
        if (pos >= line.size() || line[pos] != '"')
            fail("a quoted text was expected");
        // Bytes are gathered first and decoded once at the end, so a UTF-8 sequence of several
        // bytes is not cut apart. Its bytes are all above 0x7F and cannot be taken for a quote or
        // backslash.
        QByteArray out;
        for (++pos; pos < line.size(); ++pos) {
            const char c = line[pos];
            if (c == '"') {
                ++pos;
                return QString::fromUtf8(out);
            }
            if (c == '\\') {
                if (++pos >= line.size() || (line[pos] != '\\' && line[pos] != '"'))
                    fail("an unknown escape in a quoted text");
            }
            out += line[pos];
        }
        fail("a quoted text without its closing quote");
    }

    template<typename OnValue>
    void parseValue(const QByteArray &line, OnValue onValue)
    {
        qsizetype pos = 0;
        QString name;
        if (line.startsWith('@'))
            pos = 1;
        else
            name = quoted(line, pos);
        if (pos >= line.size() || line[pos] != '=')
            fail("'=' was expected after the value name");
        QByteArray data = line.mid(pos + 1).trimmed();

        RegistryValue value;
        if (data.startsWith('"')) {
            qsizetype at = 0;
            const QString text = quoted(data, at);
            if (!data.mid(at).trimmed().isEmpty())
                fail("text after the closing quote");
            value = RegistryValue::fromText(text);
        } else if (data.startsWith("dword:")) {
            const QByteArray digits = data.mid(6);
            bool ok = false;
            const uint number = digits.toUInt(&ok, 16);
            if (!ok || digits.size() != 8)
                fail("a dword needs eight hexadecimal digits");
            value = RegistryValue::fromDword(number);
        } else if (data.startsWith("hex")) {
            value.type = RegBinary;
            qsizetype colon = data.indexOf(':');
            if (colon < 0)
                fail("':' was expected after hex");
            const QByteArray kind = data.left(colon);
            if (kind != "hex") {
                bool ok = false;
                if (!kind.startsWith("hex(") || !kind.endsWith(')'))
                    fail("bad value type " + QString::fromUtf8(kind));
                // For hex(7) kind is six characters long, so mid(4, 1) cuts out the 7. The number
                // need not be one of RegistryType; other types are kept as they are.
                value.type = kind.mid(4, kind.size() - 5).toUInt(&ok, 16);
                if (!ok)
                    fail("bad value type " + QString::fromUtf8(kind));
            }
            QByteArray bytes = data.mid(colon + 1);
            while (bytes.endsWith('\\')) {
                bytes.chop(1);
                if (m_next >= m_lines.size())
                    fail("a continued line without its continuation");
                bytes += takeLine().trimmed();
            }
            value.data = hexBytes(bytes.trimmed());
        } else {
            fail("unknown value data");
        }
        onValue(name, value);
    }

    QByteArray hexBytes(const QByteArray &list) const
    {
        QByteArray out;
        // split would return one empty item for an empty list, and the loop refuses empty items;
        // formatData writes a value without data as just such a list.
        if (list.isEmpty())
            return out;
        for (const QByteArray &item : list.split(',')) {
            const QByteArray digits = item.trimmed();
            bool ok = false;
            const uint byte = digits.toUInt(&ok, 16);
            if (!ok || digits.isEmpty() || digits.size() > 2)
                fail("bad byte '" + QString::fromUtf8(digits) + "' in a hex list");
            out += char(byte);
        }
        return out;
    }

    QList<QByteArray> m_lines;
    qsizetype m_next = 0;
    int m_lineNumber = 0;
};

// ---- writing the export format ----

QByteArray quotedText(const QString &text)
{
    QByteArray out = "\"";
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Text that the quoted form keeps exactly: one terminating NUL, no other NUL, no line breaks,
// and valid UTF-16.
std::optional<QString> plainText(const RegistryValue &value)
{
    if (value.type != RegSz || value.data.size() < 2 || value.data.size() % 2 != 0
        || !value.data.endsWith(QByteArray(2, '\0')))
        return std::nullopt;
    const QString text = value.text();
    // text() stops at the first NUL, so a second one shows as a length difference: the units a,
    // NUL, b, NUL take 8 bytes, but the text a with its terminator needs 4.
    if (qsizetype(text.size() + 1) * 2 != value.data.size())
        return std::nullopt;
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r')
            return std::nullopt;
    // Lone surrogates would not survive the trip through UTF-8.
    if (QString::fromUtf8(text.toUtf8()) != text)
        return std::nullopt;
    return text;
}

// Chooses the form by what the parser can restore. A text or dword whose bytes do not fit its
// short form falls through to hex with its type number, such as hex(1) or hex(4), which preserves
// both type and bytes.
QByteArray formatData(const RegistryValue &value, qsizetype lineStart)
{
    if (const auto text = plainText(value))
        return quotedText(*text);
    // The bytes 0a 00 00 00 give dword:0000000a; the padding is needed because the parser insists
    // on eight digits.
    if (value.type == RegDword && value.data.size() == 4)
        return "dword:" + QByteArray::number(qFromLittleEndian<quint32>(value.data.constData()), 16).rightJustified(8, '0');
    QByteArray out = value.type == RegBinary ? QByteArray("hex:") : "hex(" + QByteArray::number(value.type, 16) + "):";
    // Long lists continue on indented lines so that every line stays under 80 columns.
    qsizetype column = lineStart + out.size();
    for (qsizetype i = 0; i < value.data.size(); ++i) {
        out += QByteArray::number(uchar(value.data[i]), 16).rightJustified(2, '0');
        column += 2;
        if (i + 1 < value.data.size()) {
            out += ',';
            ++column;
            // The check runs after a comma. At column 75 one more byte and comma still fit,
            // reaching 78, and the backslash then takes column 79. After the break the count
            // restarts at 2 for the indent.
            if (column > 75) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    return out;
}

} // namespace

void validateKeyPath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u'\\') || path.endsWith(u'\\') || path.contains(u"\\\\"))
        throw RegistryError(QStringLiteral("Invalid key path %1").arg(path));
    for (const QChar c : path)
        if (c.unicode() < 0x20)
            throw RegistryError(QStringLiteral("Invalid key path %1").arg(path));
}

// ---- RegistryValue ----

RegistryValue RegistryValue::fromText(const QString &text, quint32 type)
{
    RegistryValue value;
    value.type = type;
    // Two bytes for each UTF-16 unit and two for the terminator: Hi takes (2 + 1) * 2 = 6 bytes.
    // resize leaves new bytes unset, so the terminator is written explicitly.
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
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const quint16 unit = qFromLittleEndian<quint16>(data.constData() + i);
        if (unit == 0)
            break;
        out += QChar(unit);
    }
    return out;
}

// ---- RegistryHive ----

RegistryHive RegistryHive::parse(const QByteArray &text)
{
    RegistryHive hive;
    QString section;
    // The section callback stores the path for the values that follow and adds the key at once, so
    // a section without values is kept too. A section that appears twice is merged into its first
    // occurrence, and for a repeated value name the later data win.
    HiveParser(text).run([&](const QString &path) { section = path; hive.keyFor(path); },
                         [&](const QString &name, const RegistryValue &value) {
                             hive.setValue(section, name, value);
                         });
    return hive;
}

QByteArray RegistryHive::serialize() const
{
    QByteArray out = Header + "\n";
    for (const Key &key : m_keys) {
        out += "\n[" + key.path.toUtf8() + "]\n";
        for (const NamedValue &v : key.values) {
            const QByteArray name = v.name.isEmpty() ? QByteArray("@") : quotedText(v.name);
            out += name + '=' + formatData(v.value, name.size() + 1) + '\n';
        }
    }
    return out;
}

// Finds a section by its own path; a parent present only through a deeper section gives null,
// although hasKey reports it. The pointer goes into m_keys and is valid until the list changes.
const RegistryHive::Key *RegistryHive::findKey(const QString &keyPath) const
{
    for (const Key &key : m_keys)
        if (sameName(key.path, keyPath))
            return &key;
    return nullptr;
}

// Returns the existing section or appends a new one. The reference points into m_keys, so use it
// before another key is added or removed. A bad path is refused ahead of the append and leaves the
// hive unchanged.
RegistryHive::Key &RegistryHive::keyFor(const QString &keyPath)
{
    for (Key &key : m_keys)
        if (sameName(key.path, keyPath))
            return key;
    validateKeyPath(keyPath);
    m_keys.append(Key{keyPath, {}});
    return m_keys.last();
}

bool RegistryHive::hasKey(const QString &keyPath) const
{
    // The added backslash keeps siblings apart: a search for Software\Foo must not match
    // Software\Foobar.
    const QString below = keyPath + u'\\';
    for (const Key &key : m_keys)
        if (sameName(key.path, keyPath) || key.path.startsWith(below, Qt::CaseInsensitive))
            return true;
    return false;
}

void RegistryHive::createKey(const QString &keyPath)
{
    keyFor(keyPath);
}

QStringList RegistryHive::keyPaths() const
{
    QStringList paths;
    for (const Key &key : m_keys)
        paths << key.path;
    return paths;
}

QStringList RegistryHive::valueNames(const QString &keyPath) const
{
    QStringList names;
    if (const Key *key = findKey(keyPath))
        for (const NamedValue &v : key->values)
            names << v.name;
    return names;
}

std::optional<RegistryValue> RegistryHive::value(const QString &keyPath, const QString &name) const
{
    if (const Key *key = findKey(keyPath))
        for (const NamedValue &v : key->values)
            if (sameName(v.name, name))
                return v.value;
    return std::nullopt;
}

void RegistryHive::setValue(const QString &keyPath, const QString &name, const RegistryValue &value)
{
    // The quoted form has no escape for a line break. The check precedes keyFor, so a refused name
    // does not leave a new empty key behind.
    if (name.contains(u'\n') || name.contains(u'\r'))
        throw RegistryError(QStringLiteral("Invalid value name '%1'").arg(name));
    Key &key = keyFor(keyPath);
    for (NamedValue &v : key.values) {
        if (sameName(v.name, name)) {
            v.value = value;
            return;
        }
    }
    key.values.append(NamedValue{name, value});
}

bool RegistryHive::deleteKey(const QString &keyPath)
{
    // Sections below are removed even when the key has no section of its own; removeIf returns the
    // number taken out, which decides the result.
    const QString below = keyPath + u'\\';
    return m_keys.removeIf([&](const Key &key) {
        return sameName(key.path, keyPath) || key.path.startsWith(below, Qt::CaseInsensitive);
    }) > 0;
}

} // namespace platform
