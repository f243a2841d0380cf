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

} // namespace

std::optional<QString> inprocServerPath(const GUID &clsid)
{
    const auto key = platform::RegistryKey::open(classKeyPath(clsid) + QStringLiteral("\\InprocServer32"));
    if (!key)
        return std::nullopt;
    return key->text(QString());
}

void registerInprocServer(const GUID &clsid, const QString &className, const QString &libraryPath,
                          const QString &threadingModel)
{
    // Every value in one save, so no reader ever sees the class half registered.
    const QString classKey = classSection(clsid);
    const QString serverKey = classKey + QStringLiteral("\\InprocServer32");
    platform::updateRegistryFile(platform::userRegistryPath(), [&](platform::RegistryHive &hive) {
        hive.setValue(classKey, QString(), platform::RegistryValue::fromText(className));
        hive.setValue(serverKey, QString(), platform::RegistryValue::fromText(libraryPath));
        hive.setValue(serverKey, QStringLiteral("ThreadingModel"), platform::RegistryValue::fromText(threadingModel));
    });
}

bool unregisterInprocServer(const GUID &clsid)
{
    bool removed = false;
    platform::updateRegistryFile(platform::userRegistryPath(), [&](platform::RegistryHive &hive) {
        removed = hive.deleteKey(classSection(clsid));
    });
    return removed;
}

} // namespace com
