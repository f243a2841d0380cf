#pragma once

#include "platform/error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// The per-user registry: one text file in the registry export format, holding keys under
// HKEY_CURRENT_USER with typed values. Keys and value names compare without regard to case.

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

// ${XDG_CONFIG_HOME:-$HOME/.config}/registry/user.reg
QString userRegistryPath();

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

// Loads the hive of file: empty when the file does not exist. Throws RegistryError when it
// cannot be read or parsed.
RegistryHive loadRegistryFile(const QString &file);

// Read-modify-write of file under an exclusive lock: loads the current contents, applies
// change, and when anything changed writes a temporary file (mode 0600), flushes it and renames
// it into place. An unreadable or unparsable file is left as it is and RegistryError is thrown.
void updateRegistryFile(const QString &file, const std::function<void(RegistryHive &)> &change);

// An open key below HKEY_CURRENT_USER, given by its path ("Software\Corvale\Brindle\1.0").
// Values are read from the file as it was when the key was opened; every write saves the file.
class RegistryKey {
public:
    // The key when it exists, nothing otherwise. Throws RegistryError for a bad file.
    static std::optional<RegistryKey> open(const QString &path, const QString &file = userRegistryPath());
    // The key, created (and the file saved) when missing. Throws RegistryError.
    static RegistryKey create(const QString &path, const QString &file = userRegistryPath());

    std::optional<RegistryKey> openSubkey(const QString &name) const;
    RegistryKey createSubkey(const QString &name) const;

    // "" names the key's default value. Nothing when the value is missing.
    std::optional<RegistryValue> value(const QString &name) const;
    // The value's text when it exists with a text type, nothing otherwise.
    std::optional<QString> text(const QString &name) const;

    // Saves the value into the file, replacing any value of that name. Throws RegistryError.
    void setValue(const QString &name, const RegistryValue &value);
    void setText(const QString &name, const QString &text) { setValue(name, RegistryValue::fromText(text)); }

    const QString &path() const { return m_path; }

private:
    RegistryKey(QString file, QString path, RegistryHive snapshot);
    QString sectionName() const;

    QString m_file;
    QString m_path;
    RegistryHive m_snapshot;
};

} // namespace platform
