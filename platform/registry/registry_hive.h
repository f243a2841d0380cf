#pragma once

#include "platform/error.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// The contents of a registry file in the registry export format (the per-user registry is such a
// file, see registry_file.h): keys, each a section named by its full path, with typed values. Keys
// and value names compare without regard to case.

// Value types, numbered as the registry numbers them.
enum RegistryType : quint32 {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
    RegMultiSz = 7,
};

// A typed value. The data are the raw bytes; text types hold UTF-16LE code units, normally
// followed by a terminating NUL unit.
struct RegistryValue {
    quint32 type = RegSz;
    QByteArray data;

    // Text with its terminating NUL, as REG_SZ (or REG_EXPAND_SZ) data.
    static RegistryValue fromText(const QString &text, quint32 type = RegSz);
    static RegistryValue fromDword(quint32 value);

    bool isText() const { return type == RegSz || type == RegExpandSz; }
    // The data read as text up to the first NUL unit or the end, whichever comes first; empty
    // for no data. Meaningful for the text types.
    QString text() const;

    friend bool operator==(const RegistryValue &, const RegistryValue &) = default;
};

// A registry file that cannot be read, parsed or written, or a key path that cannot exist.
class RegistryError : public Error {
public:
    using Error::Error;
};

// Throws RegistryError for a key path that cannot exist: empty, beginning or ending with "\",
// holding an empty part ("\\") or a control character.
void validateKeyPath(const QString &path);

// A registry file as a document: its bytes as read, the keys and values found in them, and the
// changes made since. Serializing gives the bytes back unchanged except for the lines of the
// values set (rewritten in place, with the line end they had) and the keys and values added
// (after the key's last value, or at the end of the file, in the file's own line ends). Comments,
// blank lines, the header, bytes that are not UTF-8 and values of any type come back as read.
class RegistryHive {
public:
    struct NamedValue {
        QString name;
        RegistryValue value;
    };

    // Throws RegistryError naming the line that does not parse. Empty text is an empty hive.
    // Linear in the text's size: keys are found by their case-folded path.
    static RegistryHive parse(const QByteArray &text);
    QByteArray serialize() const;

    // Key paths are full section names ("HKEY_CURRENT_USER\Software\..."). A key exists when
    // its section or a section below it is present.
    bool hasKey(const QString &keyPath) const;
    // Adds the key's section when missing; throws RegistryError for an invalid path.
    void createKey(const QString &keyPath);
    // The value of a key ("" names the default value); nothing when key or value is missing. A
    // value given more than once counts with its last occurrence, as an import would leave it.
    std::optional<RegistryValue> value(const QString &keyPath, const QString &name) const;
    // A key's values in file order, each name once, at its first place, with its last value.
    QList<NamedValue> values(const QString &keyPath) const;
    // Every key's path, and the names of one key's values, in file order.
    QStringList keyPaths() const;
    QStringList valueNames(const QString &keyPath) const;
    // Creates the key when missing and replaces any value of that name.
    void setValue(const QString &keyPath, const QString &name, const RegistryValue &value);
    // Removes the key with its values and every key below it; false when there was none.
    bool deleteKey(const QString &keyPath);

private:
    // A run of whole lines: bytes of the text as read, or the text written in their place.
    struct Lines {
        qsizetype begin = 0;
        qsizetype end = 0;
        std::optional<QByteArray> written;
    };
    // What follows a section's header: one value with its continuation lines, or a run of blank
    // and comment lines.
    struct Entry {
        Lines lines;
        QString name;
        bool isValue = false;
    };
    struct Section {
        Lines header;
        QString path;
        QList<Entry> entries;
        qsizetype previousOfKey = -1; // the same key's section before this one
    };

    QByteArrayView bytesOf(const Lines &lines) const;
    void appendTo(QByteArray &out, const Lines &lines) const;
    void addSection(const QString &path, Lines header);
    void addFiller(qsizetype begin, qsizetype end);
    qsizetype lastSection(const QString &keyPath) const;
    // The key's sections in file order.
    QList<qsizetype> sectionsOf(const QString &keyPath) const;
    Section &keyFor(const QString &keyPath);
    // Where a value stands: its section and entry, -1 for a value that is missing.
    struct Place {
        qsizetype section = -1;
        qsizetype entry = -1;
        bool found() const { return section >= 0; }
    };
    // The value's last occurrence in the key.
    Place findValue(const QString &keyPath, const QString &name) const;
    NamedValue decode(const Entry &entry) const;

    QByteArray m_text;
    Lines m_preamble;          // the header line and the blank and comment lines around it
    bool m_hasHeader = false;
    QByteArray m_lineEnd = "\n"; // the file's own, for the lines it gets
    QList<Section> m_sections;
    QHash<QString, qsizetype> m_lastSectionOfKey; // by case-folded path
};

} // namespace platform
