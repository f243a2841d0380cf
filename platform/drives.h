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

// What deciding a drive's kind asks of the machine; tests replace both.
struct DriveProbe {
    // Whether the mount point exists as a directory now.
    std::function<bool(const QByteArray &mountPoint)> mountPointExists;
    // Whether the block device `source` (such as /dev/sdb1) sits on a removable disk.
    std::function<bool(const QByteArray &source)> isRemovableDevice;
};

// The probe that asks the running system (stat, and the disk's "removable" flag in /sys).
DriveProbe systemDriveProbe();

// Turns the text of a mount table in /proc/self/mountinfo form into drives, in mount order:
// "/", every mount of a block device or a network file system, and every tmpfs or ramfs outside
// /dev, /run, /sys and /proc. Pseudo file systems and unparsable lines are left out; a mount point
// mounted twice keeps its first place and the kind of its last (visible) mount.
QList<Drive> drivesFromMountInfo(const QByteArray &mountInfo, const DriveProbe &probe);

// The drives of the running system, from /proc/self/mountinfo. Every one is browsable:
// drives whose mount point vanished are left out.
QList<Drive> listDrives();

// Replaces what listDrives gives; an empty function restores the system's list.
void setDriveListForTesting(std::function<QList<Drive>()> drives);

} // namespace platform
