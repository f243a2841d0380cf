#include "platform/registry/registry_file.h"

#include "platform/fs/file_operations.h"
#include "platform/fs/unique_fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const QString UserRoot = QStringLiteral("HKEY_CURRENT_USER");

QString systemError(const QString &what, const QString &file)
{
    return QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(file),
                                             QString::fromLocal8Bit(std::strerror(errno)));
}

// ---- reading and replacing the file ----

// The file's bytes; nothing when it does not exist (also as a link to a file still to be made).
std::optional<QByteArray> readWholeFile(const QString &file)
{
    const UniqueFd fd(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 && errno == ENOENT)
        return std::nullopt;
    if (fd.get() < 0)
        throw RegistryError(systemError(QStringLiteral("Cannot read"), file));
    QFile f;
    if (!f.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw RegistryError(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(file), f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw RegistryError(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(file), f.errorString()));
    return bytes;
}

RegistryHive parseFile(const QString &file, const QByteArray &text)
{
    try {
        return RegistryHive::parse(text);
    } catch (const RegistryError &e) {
        throw RegistryError(QStringLiteral("The registry file %1 cannot be read, %2")
                                .arg(QDir::toNativeSeparators(file), e.message()));
    }
}

// The file a save replaces: file itself, or the end of the chain of symbolic links it starts,
// so that a link kept in place of the file stays a link.
QString replacedFile(const QString &file)
{
    QString path = file;
    // As many links as the system follows in one path; more is a loop.
    for (int links = 0; links < 40; ++links) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            return path;
        path = info.symLinkTarget();
    }
    errno = ELOOP;
    throw RegistryError(systemError(QStringLiteral("Cannot replace"), file));
}

// A file the user may not write is not replaced by a new one, although the folder would allow
// it. The superuser, whom the rights do not bind, is held to them when nobody may write.
void checkWritable(const QString &file)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return; // a new file
    const bool nobodyWrites = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (::access(name.constData(), W_OK) != 0 || nobodyWrites) {
        if (nobodyWrites)
            errno = EACCES;
        throw RegistryError(systemError(QStringLiteral("Cannot write"), file));
    }
}

// ---- whose the files are ----

// Who a new file or folder in `folder` belongs to: the caller, or, for the superuser, the owner
// of the folder, so that a save by the superuser into another user's settings folder (as
// "sudo -E" leaves XDG_CONFIG_HOME) leaves that user's settings theirs.
FileOwnership newOwnership(const struct stat &folder, mode_t mode)
{
    if (::geteuid() == 0)
        return {folder.st_uid, folder.st_gid, mode};
    return {::geteuid(), ::getegid(), mode};
}

// Gives the entry open at `fd` the owner of a new one in a folder whose details are `folder`.
void ownAsNew(int fd, const struct stat &folder, const QString &name)
{
    const FileOwnership own = newOwnership(folder, 0);
    if ((own.owner != ::geteuid() || own.group != ::getegid()) && ::fchown(fd, own.owner, own.group) != 0)
        throw RegistryError(systemError(QStringLiteral("Cannot give its owner to"), name));
}

struct stat detailsOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw RegistryError(systemError(QStringLiteral("Cannot read the details of"), path));
    return st;
}

// Makes `folder` (mode 0700) and the missing folders above it, each owned as newOwnership says
// for the nearest folder above it.
void makeFolders(const QString &folder)
{
    QStringList missing;
    QString existing = QDir::cleanPath(folder);
    while (!QFileInfo::exists(existing)) {
        missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    // Each new folder is made and given its owner through the one above it, never by a path
    // that a link put in place meanwhile could send elsewhere.
    UniqueFd above(::open(QFile::encodeName(existing).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (qsizetype i = 0; i < missing.size(); ++i) {
        existing += u'/' + missing[i];
        struct stat aboveDetails {};
        const QByteArray name = QFile::encodeName(missing[i]);
        if (!above.isOpen() || ::fstat(above.get(), &aboveDetails) != 0
            || (::mkdirat(above.get(), name.constData(), i == missing.size() - 1 ? 0700 : 0777) != 0 && errno != EEXIST))
            throw RegistryError(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(existing)));
        UniqueFd made(::openat(above.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!made.isOpen())
            throw RegistryError(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(existing)));
        ownAsNew(made.get(), aboveDetails, existing);
        above = std::move(made);
    }
}

// The lock file, opened; made when missing, with the owner of a new file of its folder.
UniqueFd openLockFile(const QString &lockName)
{
    const QByteArray name = QFile::encodeName(lockName);
    for (;;) {
        UniqueFd made(::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (made.isOpen()) {
            ownAsNew(made.get(), detailsOf(QFileInfo(lockName).absolutePath()), lockName);
            return made;
        }
        if (errno != EEXIST)
            break;
        UniqueFd existing(::open(name.constData(), O_RDWR | O_CLOEXEC));
        if (existing.isOpen() || errno != ENOENT)
            return existing;
        // It went between the two calls: make it again.
    }
    return UniqueFd(-1);
}

// Takes the exclusive lock on `fd`, waiting up to `wait` for another holder to let it go: the
// tries come closer together at first, then every 50 ms, so a held lock costs no CPU.
void lockWithin(int fd, const QString &lockName, std::chrono::milliseconds wait)
{
    const auto until = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause{1};
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            throw RegistryError(systemError(QStringLiteral("Cannot lock"), lockName));
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            throw RegistryError(QStringLiteral("Cannot lock %1: another program holds it")
                                    .arg(QDir::toNativeSeparators(lockName)));
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, until - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

// The owner and mode a save gives the file: those of the file it replaces (its permission bits),
// or for a new file 0600 and the owner newOwnership gives.
FileOwnership savedOwnership(const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0)
        return {st.st_uid, st.st_gid, mode_t(st.st_mode & 0777)};
    if (errno != ENOENT)
        throw RegistryError(systemError(QStringLiteral("Cannot read the details of"), file));
    return newOwnership(detailsOf(QFileInfo(file).absolutePath()), 0600);
}

// Replaces file by a new one holding bytes, so that the file is at every moment either the old
// one or the new one, complete.
void replaceFile(const QString &file, const QByteArray &bytes)
{
    checkWritable(file);
    const FileResult written = replaceFileContents(QFile::encodeName(file), bytes, savedOwnership(file));
    if (!written) {
        errno = written.error();
        throw RegistryError(systemError(QStringLiteral("Cannot replace"), file));
    }
}

} // namespace

QString userRegistryPath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/registry/user.reg");
}

// ---- loading and saving ----

RegistryHive loadRegistryFile(const QString &file)
{
    return parseFile(file, readWholeFile(file).value_or(QByteArray()));
}

void updateRegistryFile(const QString &file, const std::function<void(RegistryHive &)> &change,
                        std::chrono::milliseconds lockWait)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QFileInfo::exists(folder))
        makeFolders(folder);

    // The lock lives in its own file: the registry file itself is replaced by every save, so a
    // lock on it would not be seen by a writer that opened the new one.
    const QString lockName = file + QStringLiteral(".lock");
    const UniqueFd lock = openLockFile(lockName);
    if (lock.get() < 0)
        throw RegistryError(systemError(QStringLiteral("Cannot open the lock file"), lockName));
    lockWithin(lock.get(), lockName, lockWait);

    const std::optional<QByteArray> before = readWholeFile(file);
    RegistryHive hive = parseFile(file, before.value_or(QByteArray()));
    change(hive);
    const QByteArray after = hive.serialize();
    if (after != before)
        replaceFile(replacedFile(file), after);
}

// ---- RegistryKey ----

RegistryKey::RegistryKey(QString file, QString path, const RegistryHive &hive)
    : m_file(std::move(file)), m_path(std::move(path)), m_values(hive.values(sectionName()))
{
}

QString RegistryKey::sectionName() const
{
    return UserRoot + u'\\' + m_path;
}

std::optional<RegistryKey> RegistryKey::open(const QString &path, const QString &file)
{
    validateKeyPath(path);
    return open(path, loadRegistryFile(file), file);
}

std::optional<RegistryKey> RegistryKey::open(const QString &path, const RegistryHive &hive, const QString &file)
{
    validateKeyPath(path);
    if (!hive.hasKey(UserRoot + u'\\' + path))
        return std::nullopt;
    return RegistryKey(file, path, hive);
}

RegistryKey RegistryKey::create(const QString &path, const QString &file)
{
    validateKeyPath(path);
    std::optional<RegistryKey> key;
    updateRegistryFile(file, [&](RegistryHive &hive) {
        const QString section = UserRoot + u'\\' + path;
        if (!hive.hasKey(section))
            hive.createKey(section);
        key = RegistryKey(file, path, hive);
    });
    return std::move(*key);
}

std::optional<RegistryKey> RegistryKey::openSubkey(const QString &name) const
{
    return open(m_path + u'\\' + name, m_file);
}

RegistryKey RegistryKey::createSubkey(const QString &name) const
{
    return create(m_path + u'\\' + name, m_file);
}

std::optional<RegistryValue> RegistryKey::value(const QString &name) const
{
    for (const RegistryHive::NamedValue &named : m_values)
        if (named.name.compare(name, Qt::CaseInsensitive) == 0)
            return named.value;
    return std::nullopt;
}

std::optional<QString> RegistryKey::text(const QString &name) const
{
    const auto v = value(name);
    if (!v || !v->isText())
        return std::nullopt;
    return v->text();
}

void RegistryKey::setValue(const QString &name, const RegistryValue &value)
{
    updateRegistryFile(m_file, [&](RegistryHive &hive) {
        hive.setValue(sectionName(), name, value);
        m_values = hive.values(sectionName());
    });
}

} // namespace platform
