/*
 * Keeps the link between a class and its shared library as values in the current user's registry.
 * Lookups go through platform::RegistryKey, while registering and unregistering edit the hive
 * inside a platform::updateRegistryFile callback. The hive paths carry the HKEY_CURRENT_USER
 * prefix and the lookup path does not, so both are built on the same helper to keep them naming
 * one key.
 */
#include "platform/com/class_registration.h"

#include "platform/registry/registry_file.h"

namespace com {

namespace {

// The class's key below HKEY_CURRENT_USER.
QString classKeyPath(const GUID &clsid)
{
    return QStringLiteral("Software\\Classes\\CLSID\\") + QString::fromStdString(guidToString(clsid));
}

QString classSection(const GUID &clsid)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + classKeyPath(clsid);
}

QString progIdSection(const QString &progId)
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\") + progId;
}

} // namespace

std::optional<QString> inprocServerPath(const GUID &clsid)
{
    const auto key = platform::RegistryKey::open(classKeyPath(clsid) + QStringLiteral("\\InprocServer32"));
    if (!key)
        return std::nullopt;
    // The empty value name selects the key's default value.
    return key->text(QString());
}

void registerInprocServer(const GUID &clsid, const QString &className, const QString &libraryPath,
                          const QString &threadingModel, const QString &progId)
{
    // Every value in one save, so no reader ever sees the class half registered.
    const QString classKey = classSection(clsid);
    const QString serverKey = classKey + QStringLiteral("\\InprocServer32");
    platform::updateRegistryFile(platform::userRegistryPath(), [&](platform::RegistryHive &hive) {
        hive.setValue(classKey, QString(), platform::RegistryValue::fromText(className));
        hive.setValue(serverKey, QString(), platform::RegistryValue::fromText(libraryPath));
        hive.setValue(serverKey, QStringLiteral("ThreadingModel"), platform::RegistryValue::fromText(threadingModel));
        // This return leaves only the callback, which returns nothing and so cannot cancel; the
        // three values set above stand.
        if (progId.isEmpty())
            return;
        const QString clsidText = QString::fromStdString(guidToString(clsid));
        hive.setValue(classKey + QStringLiteral("\\ProgID"), QString(), platform::RegistryValue::fromText(progId));
        hive.setValue(progIdSection(progId), QString(), platform::RegistryValue::fromText(className));
        hive.setValue(progIdSection(progId) + QStringLiteral("\\CLSID"), QString(),
                      platform::RegistryValue::fromText(clsidText));
    });
}

bool unregisterInprocServer(const GUID &clsid, const QString &progId)
{
    bool removed = false;
    platform::updateRegistryFile(platform::userRegistryPath(), [&](platform::RegistryHive &hive) {
        removed = hive.deleteKey(classSection(clsid));
        if (progId.isEmpty())
            return;
        const auto named = hive.value(progIdSection(progId) + QStringLiteral("\\CLSID"), QString());
        // A missing CLSID value or text that does not parse never equals clsid, so the key is then
        // kept. deleteKey stands left of || so that it runs even when removed is already true.
        if (named && guidFromString(named->text().toStdString()) == clsid)
            removed = hive.deleteKey(progIdSection(progId)) || removed;
    });
    return removed;
}

} // namespace com
