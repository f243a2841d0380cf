#include "platform/fs/drives.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace platform {

namespace {

// Network file systems: their mounts are remote drives.
constexpr std::array<const char *, 13> remoteTypes{
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "afs", "ceph", "glusterfs",
    "fuse.glusterfs", "davfs", "fuse.rclone",
};

bool isOneOf(const QByteArray &value, const auto &list)
{
    return std::any_of(list.begin(), list.end(), [&](const char *item) { return value == item; });
}

// mountinfo escapes space, tab, newline and backslash in paths as three octal digits.
QByteArray unescape(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int code = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3 && code < 256) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

bool isUnder(const QByteArray &path, const char *root)
{
    const QByteArray r(root);
    return path == r || path.startsWith(r + '/');
}

struct Mount {
    QByteArray mountPoint;
    QByteArray type;
    QByteArray source;
};

bool parseLine(const QByteArray &line, Mount &mount)
{
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype dash = fields.indexOf("-");
    if (dash < 6 || dash + 2 >= fields.size())
        return false;
    mount.mountPoint = unescape(fields[4]);
    mount.type = fields[dash + 1];
    mount.source = unescape(fields[dash + 2]);
    return mount.mountPoint.startsWith('/');
}

// The kind of a mount the user would browse, or Unknown for one left out.
DriveKind kindOf(const Mount &m, const DriveProbe &probe)
{
    const bool blockDevice = m.source.startsWith("/dev/");
    if (m.type == "iso9660" || m.type == "udf" || m.source.startsWith("/dev/sr"))
        return DriveKind::CdRom;
    if (isOneOf(m.type, remoteTypes) || m.type.startsWith("nfs"))
        return DriveKind::Remote;
    if (m.type == "tmpfs" || m.type == "ramfs") {
        for (const char *system : {"/dev", "/run", "/sys", "/proc"}) {
            if (isUnder(m.mountPoint, system))
                return DriveKind::Unknown;
        }
        return DriveKind::RamDisk;
    }
    if (blockDevice)
        return probe.isRemovableDevice(m.source) ? DriveKind::Removable : DriveKind::Fixed;
    return m.mountPoint == "/" ? DriveKind::Fixed : DriveKind::Unknown;
}

// The mount table; none when it cannot be read.
QByteArray readMountInfo()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    // /proc files report no size, so read them to the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool readFlag(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4).trimmed() == "1";
}

} // namespace

DriveProbe systemDriveProbe()
{
    DriveProbe probe;
    probe.isRemovableDevice = [](const QByteArray &source) {
        // /dev/disk/by-... and /dev/mapper names are links; the kernel's name is the target's.
        const QString device = QFileInfo(QFile::decodeName(source)).canonicalFilePath();
        if (device.isEmpty())
            return false;
        QString sysPath = QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(device).fileName())
                              .canonicalFilePath();
        if (sysPath.isEmpty())
            return false;
        // A partition's flag is its disk's, one folder up.
        if (QFileInfo::exists(sysPath + QStringLiteral("/partition")))
            sysPath = QFileInfo(sysPath).path();
        return readFlag(sysPath + QStringLiteral("/removable"));
    };
    return probe;
}

QList<Drive> drivesFromMountInfo(const QByteArray &mountInfo, const DriveProbe &probe)
{
    QList<Drive> drives;
    for (const QByteArray &line : mountInfo.split('\n')) {
        Mount mount;
        if (!parseLine(line, mount))
            continue;
        const DriveKind kind = kindOf(mount, probe);
        const auto same = std::find_if(drives.begin(), drives.end(),
                                       [&](const Drive &d) { return d.mountPoint == mount.mountPoint; });
        if (same != drives.end())
            same->kind = kind;
        else
            drives.append({mount.mountPoint, kind});
    }
    drives.removeIf([](const Drive &d) { return d.kind == DriveKind::Unknown; });
    // The root is browsable whatever the table says of it; it is a folder of a mount
    // this process cannot see when no mount is "/" for it.
    if (std::none_of(drives.begin(), drives.end(), [](const Drive &d) { return d.mountPoint == "/"; }))
        drives.prepend({QByteArrayLiteral("/"), DriveKind::Fixed});
    return drives;
}

QList<Drive> listDrives()
{
    return drivesFromMountInfo(readMountInfo(), systemDriveProbe());
}

QList<QByteArray> listMountPoints()
{
    QList<QByteArray> mountPoints;
    for (const QByteArray &line : readMountInfo().split('\n')) {
        Mount mount;
        if (parseLine(line, mount))
            mountPoints.append(mount.mountPoint);
    }
    return mountPoints;
}

} // namespace platform
