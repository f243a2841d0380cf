#include "platform/com/class_registration.h"

#include "platform/registry_file.h"

namespace com {

namespace {

// The class's key below HKEY_CURRENT_USER.
QString classKeyPath(const GUID &clsid)
{
    return QStringLiteral("Software\\Classes\\CLSID\\") + QString::fromStdString(guidToString(clsid));
}

} // namespace

std::optional<QString> inprocServerPath(const GUID &clsid)
{
    const auto key = platform::RegistryKey::open(classKeyPath(clsid) + QStringLiteral("\\InprocServer32"));
    if (!key)
        return std::nullopt;
    return key->text(QString());
}

void registerInprocServer(const GUID &clsid, const QString &className, const QString &libraryPath)
{
    // Both values in one save, so no reader ever sees the class half registered.
    const QString classKey = QStringLiteral("HKEY_CURRENT_USER\\") + classKeyPath(clsid);
    platform::updateRegistryFile(platform::userRegistryPath(), [&](platform::RegistryHive &hive) {
        hive.setValue(classKey, QString(), platform::RegistryValue::fromText(className));
        hive.setValue(classKey + QStringLiteral("\\InprocServer32"), QString(),
                      platform::RegistryValue::fromText(libraryPath));
    });
}

} // namespace com
