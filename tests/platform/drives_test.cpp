/*
 * Checks how mount-table text becomes an ordered list of drives with kinds, and how path bytes are
 * extended, compared and shown. Most drive tests feed a literal table and a fake device probe to
 * the parser, so their results do not depend on the machine; one test reads the running system and
 * asks only for what must hold there. The path tests work on raw bytes, because a mount point or
 * file name need not be UTF-8.
 */
#include "platform/fs/drives.h"
#include "platform/fs/paths.h"

#include <gtest/gtest.h>

using platform::DriveKind;

namespace {

// A mount table as a desktop machine shows it: the root, a boot partition, pseudo file systems,
// a USB stick, a CD-ROM, network shares, RAM disks inside and outside the system folders, and a
// mount point with a blank in its name.
const char *const fixtureTable =
    "21 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "22 21 0:20 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "23 21 0:21 / /sys rw,nosuid shared:2 - sysfs sysfs rw\n"
    "24 21 0:5 / /dev rw,nosuid shared:8 - devtmpfs udev rw,size=8000k\n"
    "25 24 0:22 / /dev/pts rw shared:9 - devpts devpts rw\n"
    "26 21 0:23 / /run rw shared:5 - tmpfs tmpfs rw\n"
    "27 23 0:24 / /sys/fs/cgroup rw shared:4 - cgroup2 cgroup2 rw\n"
    "28 21 8:1 / /boot/efi rw shared:30 - vfat /dev/sda1 rw\n"
    "29 21 0:30 / /tmp rw shared:14 - tmpfs tmpfs rw\n"
    "30 21 8:17 / /media/ann/USB\\040STICK rw shared:40 - vfat /dev/sdb1 rw\n"
    "31 21 11:0 / /media/cdrom ro shared:41 - iso9660 /dev/sr0 ro\n"
    "32 21 0:40 / /net/share rw shared:50 - nfs4 server:/export rw\n"
    "33 21 0:41 / /mnt/windows rw shared:51 - cifs //pc/c rw\n"
    "35 21 0:43 / /mnt/ram rw shared:53 - ramfs ramfs rw\n"
    "36 26 0:44 / /run/user/1000 rw shared:54 - tmpfs tmpfs rw\n"
    "37 21 0:45 / /home/ann/remote rw shared:55 - fuse.sshfs ann@host:/ rw\n"
    "this line is not a mount\n"
    "38 21 0:46 / /mnt/binfmt rw - binfmt_misc binfmt_misc rw\n";

platform::DriveProbe fixtureProbe()
{
    platform::DriveProbe probe;
    // Only the USB stick's device answers yes, so /dev/sda1, also vfat, must come out as Fixed:
    // the file system type alone does not make a drive removable.
    probe.isRemovableDevice = [](const QByteArray &source) { return source == "/dev/sdb1"; };
    return probe;
}

void expectDrives(const QList<platform::Drive> &drives, const QList<std::pair<QByteArray, DriveKind>> &expected)
{
    // A wrong count ends the helper here, before the loop can index past the end of the shorter
    // list.
    ASSERT_EQ(drives.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(drives[i].mountPoint, expected[i].first) << i;
        EXPECT_EQ(drives[i].kind, expected[i].second) << expected[i].first.constData();
    }
}

} // namespace

TEST(Drives, MountTableGivesBrowsableDrivesInMountOrderWithTheirKinds)
{
    const QList<platform::Drive> drives = platform::drivesFromMountInfo(fixtureTable, fixtureProbe());
    // Of the 17 mounts in the table 9 remain. The pseudo file systems go, and so do the tmpfs
    // mounts at /run and /run/user/1000, while the tmpfs at /tmp stays: for RAM disks the place
    // decides as well as the type. The line that is no mount is skipped without ending the parse,
    // as a row after it shows nothing odd either.
    const QList<std::pair<QByteArray, DriveKind>> expected = {
        {"/", DriveKind::Fixed},
        {"/boot/efi", DriveKind::Fixed},
        {"/tmp", DriveKind::RamDisk},
        {"/media/ann/USB STICK", DriveKind::Removable},
        {"/media/cdrom", DriveKind::CdRom},
        {"/net/share", DriveKind::Remote},
        {"/mnt/windows", DriveKind::Remote},
        {"/mnt/ram", DriveKind::RamDisk},
        {"/home/ann/remote", DriveKind::Remote},
    };
    expectDrives(drives, expected);
}

TEST(Drives, MountedOverKeepsItsPlaceAndTakesTheVisibleKind)
{
    // Both /data and /srv are mounted twice, and the later mount hides the earlier. /data stays at
    // index 1 but turns from Fixed to Remote; /srv ends up as proc, so it drops out although its
    // first mount was an ordinary disk. That leaves the root and /data.
    const QByteArray table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "2 1 8:2 / /data rw - ext4 /dev/sda3 rw\n"
                             "3 1 0:9 / /srv rw - xfs /dev/sdd1 rw\n"
                             "4 2 0:50 / /data rw - nfs server:/data rw\n"
                             "5 3 0:51 / /srv rw - proc proc rw\n";
    const QList<platform::Drive> drives = platform::drivesFromMountInfo(table, fixtureProbe());
    ASSERT_EQ(drives.size(), 2);
    EXPECT_EQ(drives[1].mountPoint, "/data");
    EXPECT_EQ(drives[1].kind, DriveKind::Remote);
}

TEST(Drives, EscapedPathsAreUnescapedToTheirBytes)
{
    // The doubled backslashes put the four characters \011 into the table, as the kernel writes a
    // tab. \303\251 is a valid UTF-8 letter and \351 a lone byte that is not, so the result has to
    // be compared as bytes, not as text.
    const QByteArray table = "1 0 8:1 / /mnt/a\\011b\\012c\\134d rw - ext4 /dev/sda1 rw\n"
                             "2 0 8:2 / /mnt/\\303\\251t\\351 rw - ext4 /dev/sda2 rw\n";
    const QList<platform::Drive> drives = platform::drivesFromMountInfo(table, fixtureProbe());
    ASSERT_EQ(drives.size(), 3); // after the root
    EXPECT_EQ(drives[1].mountPoint, QByteArray("/mnt/a\tb\nc\\d"));
    EXPECT_EQ(drives[2].mountPoint, QByteArray("/mnt/\xc3\xa9t\xe9"));
}

TEST(Drives, TheRootIsADriveAlsoWhenNoMountIsTheRoot)
{
    // A process whose root is a folder inside a mount (a chroot) sees only the mounts below it.
    const QByteArray chroot = "40 39 0:50 / /proc rw - proc proc rw\n"
                              "41 39 8:33 / /data rw - ext4 /dev/sdc1 rw\n"
                              "42 39 0:51 / /net rw - nfs4 server:/export rw\n";
    // The root is put first and counted as Fixed, while the proc mount is still left out.
    expectDrives(platform::drivesFromMountInfo(chroot, fixtureProbe()),
                 {{"/", DriveKind::Fixed}, {"/data", DriveKind::Fixed}, {"/net", DriveKind::Remote}});

    // A table that cannot be read at all still gives the root, and a root that is a RAM disk
    // keeps its kind.
    expectDrives(platform::drivesFromMountInfo({}, fixtureProbe()), {{"/", DriveKind::Fixed}});
    expectDrives(platform::drivesFromMountInfo("1 0 0:9 / / rw - tmpfs rootfs rw\n", fixtureProbe()),
                 {{"/", DriveKind::RamDisk}});
}

TEST(Drives, TheRunningSystemHasItsRoot)
{
    const QList<platform::Drive> drives = platform::listDrives();
    ASSERT_FALSE(drives.isEmpty());
    // Other mounts differ from machine to machine, so only the root can be asked for.
    EXPECT_TRUE(std::any_of(drives.begin(), drives.end(), [](const platform::Drive &d) { return d.mountPoint == "/"; }));
}

TEST(Paths, AddSlashAndPathEquality)
{
    const std::pair<QByteArray, QByteArray> slashes[] = {
        {"/", "/"},
        {"/home/ann/Projects", "/home/ann/Projects/"},
        {"/media/usb/", "/media/usb/"},
        {"/data/-x y", "/data/-x y/"},
    };
    // The path is changed in place, hence the copy. One that already ends in a slash, the root
    // included, must not gain a second.
    for (const auto &[in, out] : slashes) {
        QByteArray path = in;
        platform::addSlash(path);
        EXPECT_EQ(path, out) << in.constData();
    }
    EXPECT_TRUE(platform::samePath("/data/A", "/data/A"));
    EXPECT_FALSE(platform::samePath("/data/A", "/data/a"));
}

TEST(Paths, DisplayShowsWhatCouldMisleadAsVisibleEscapes)
{
    const struct {
        const char *name;
        QByteArray path;
        QString shown;
    } cases[] = {
        {"a plain name", "/data/report.txt", "/data/report.txt"},
        {"a byte that is not UTF-8", "/x/\xff", "/x/\\xFF"},
        {"letters of other scripts", "/data/r\xc3\xa9sum\xc3\xa9 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", QString::fromUtf8("/data/r\xc3\xa9sum\xc3\xa9 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d")},
        {"a newline, which would split a row or a question", "/data/a\nb", "/data/a\\nb"},
        {"tab and carriage return", "/data/a\tb\rc", "/data/a\\tb\\rc"},
        {"escape, which starts a terminal sequence", "/data/\x1b[31mred", "/data/\\x1B[31mred"},
        {"other control characters", "/data/\x01\x7f\xc2\x85", "/data/\\x01\\x7F\\u0085"},
        {"a right-to-left override, which shows exe.txt", "/data/\xe2\x80\xaetxt.exe", "/data/\\u202Etxt.exe"},
        {"the embeddings and the pop", "/\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "/\\u202A\\u202B\\u202C\\u202D"},
        {"the isolates", "/\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "/\\u2066\\u2067\\u2068\\u2069"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::displayPath(c.path), c.shown) << c.name;
}
