#pragma once

#include "platform/error.h"

#include <QByteArray>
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

// The parsed contents of a registry file: every key with its values, in file order, including
// keys under other roots, so that a save writes back everything it did not change.
class RegistryHive {
public:
    // Throws RegistryError naming the line that does not parse. Empty text is an empty hive.
    static RegistryHive parse(const QByteArray &text);
    QByteArray serialize() const;

    // Key paths are full section names ("HKEY_CURRENT_USER\Software\..."). A key exists when
    // its section or a section below it is present.
    bool hasKey(const QString &keyPath) const;
    // Adds the key's section when missing; throws RegistryError for an invalid path.
    void createKey(const QString &keyPath);
    // The value of a key ("" names the default value); nothing when key or value is missing.
    std::optional<RegistryValue> value(const QString &keyPath, const QString &name) const;
    // Every key's path, and the names of one key's values, in file order.
    QStringList keyPaths() const;
    QStringList valueNames(const QString &keyPath) const;
    // Creates the key when missing and replaces any value of that name.
    void setValue(const QString &keyPath, const QString &name, const RegistryValue &value);
    // Removes the key with its values and every key below it; false when there was none.
    bool deleteKey(const QString &keyPath);

private:
    struct NamedValue {
        QString name;
        RegistryValue value;
    };
    struct Key {
        QString path;
        QList<NamedValue> values;
    };
    const Key *findKey(const QString &keyPath) const;
    Key &keyFor(const QString &keyPath);

    QList<Key> m_keys;
};

} // namespace platform
