#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

namespace platform {

// The kind of a drive, with the numbers the tree's image choice is written against.
enum class DriveKind {
    Unknown = 0,
    NoRootDirectory = 1, // no such drive: its mount point is gone
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

// A mounted file system the user would browse.
struct Drive {
    QByteArray mountPoint; // exact bytes, no trailing "/" except for "/" itself
    DriveKind kind = DriveKind::Unknown;
};

// What deciding a drive's kind asks of the machine beyond the mount table; tests replace it.
// Nothing here touches a mounted file system: one whose server is gone would never answer.
struct DriveProbe {
    // Whether the block device `source` (such as /dev/sdb1) sits on a removable disk.
    std::function<bool(const QByteArray &source)> isRemovableDevice;
};

// The probe that asks the running system: the disk's "removable" flag in /sys.
DriveProbe systemDriveProbe();

// Turns the text of a mount table in /proc/self/mountinfo form into drives, in mount order:
// "/", every mount of a block device or a network file system, and every tmpfs or ramfs outside
// /dev, /run, /sys and /proc. Pseudo file systems and unparsable lines are left out; a mount point
// mounted twice keeps its first place and the kind of its last (visible) mount. "/" is always a
// drive: when no mount of the table is "/" as this process sees it (a process whose root is a
// folder inside a mount, as in a chroot, sees none), it comes first, fixed.
QList<Drive> drivesFromMountInfo(const QByteArray &mountInfo, const DriveProbe &probe);

// The drives of the running system, from /proc/self/mountinfo and /sys alone.
QList<Drive> listDrives();

// The mount points of the running system, from /proc/self/mountinfo: every mounted file system,
// pseudo ones included. A folder that is one may hold a file system that never answers.
QList<QByteArray> listMountPoints();

} // namespace platform
