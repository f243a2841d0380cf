#pragma once

#include "platform/registry/registry_hive.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace platform {

// The per-user registry file, read whole and replaced whole: its place, its loading, its
// read-modify-write under a lock, and open keys that read it and save into it. Reading never
// writes; a save changes only the lines of what it sets (see RegistryHive).

// ${XDG_CONFIG_HOME:-$HOME/.config}/registry/user.reg
QString userRegistryPath();

// Loads the hive of file: empty when the file does not exist. Throws RegistryError when it
// cannot be read or parsed.
RegistryHive loadRegistryFile(const QString &file);

// How long a save waits for another program's save to let go of the registry's lock.
inline constexpr std::chrono::milliseconds RegistryLockWait{3000};

// Read-modify-write of file under an exclusive lock: loads the current contents, applies
// change, and when anything changed writes a temporary file (mode 0600), flushes it and renames
// it into place. A lock another program still holds after `lockWait` fails the save with
// RegistryError, the file untouched. A file that is a symbolic link is written through: the temporary file stands
// beside the link's target and replaces it, and the link stays. An unreadable or unparsable file,
// and one the user has no right to write, is left as it is and RegistryError is thrown.
void updateRegistryFile(const QString &file, const std::function<void(RegistryHive &)> &change,
                        std::chrono::milliseconds lockWait = RegistryLockWait);

// An open key below HKEY_CURRENT_USER, given by its path ("Software\Corvale\Brindle\1.0").
// Values are read from the file as it was when the key was opened (each open loads the file
// once); every write saves the file.
class RegistryKey {
public:
    // The key when it exists, nothing otherwise. Throws RegistryError for a bad file.
    static std::optional<RegistryKey> open(const QString &path, const QString &file = userRegistryPath());
    // The key as `hive`, loaded from file, holds it; nothing when it has none.
    static std::optional<RegistryKey> open(const QString &path, const RegistryHive &hive, const QString &file);
    // The key, created (and the file saved) when missing. Throws RegistryError.
    static RegistryKey create(const QString &path, const QString &file = userRegistryPath());

    // The key `name` below this one, as open and create give it.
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
    RegistryKey(QString file, QString path, const RegistryHive &hive);
    QString sectionName() const;

    QString m_file;
    QString m_path;
    QList<RegistryHive::NamedValue> m_values; // as the file had them when last loaded

};

} // namespace platform
