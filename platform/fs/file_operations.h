#pragma once

#include "platform/fs/file_data.h"
#include "platform/fs/file_system_options.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <optional>

namespace platform {

class FoundFile;

// The outcome of a file operation: success, or the system's error number and its reason.
class FileResult {
public:
    static FileResult success() { return FileResult(0, {}); }
    // A failure with the system's error number; `reason` replaces the system's text when given.
    static FileResult failure(int error, const QString &reason = {});

    bool ok() const { return m_error == 0; }
    explicit operator bool() const { return ok(); }
    int error() const { return m_error; }   // errno value; 0 on success
    QString reason() const { return m_reason; } // empty on success

private:
    FileResult(int error, QString reason) : m_error(error), m_reason(std::move(reason)) {}

    int m_error;
    QString m_reason;
};

// Paths are the exact bytes of a file name; a path holding a NUL byte fails (EINVAL) and is never
// cut short to name another file.

// Removes one entry that is not a folder. A symbolic link is removed itself, never what it points
// to; a path that names a folder fails (EISDIR).
FileResult deleteFile(const QByteArray &path);

// Moves or renames `source` to `target`, never replacing an existing entry (EEXIST), even one
// that appears meanwhile; on a file system that offers neither the no-replace rename nor hard
// links, only a target that appears between a look and the rename can be replaced. Across file
// systems a regular file or a symbolic link is copied into a new entry of the target folder
// (data with its holes, owner and group where the caller may set them, mode bits, a set-id bit
// only with the owner or group it stands for, last-write and last-access times), flushed to
// disk, and the source removed only after that. Any failure leaves the source as it was and no target
// behind. `betweenSlices` runs between slices of such a copy's data and once more right before
// the copy takes its name; false stops it there (ECANCELED).
FileResult moveFile(const QByteArray &source, const QByteArray &target,
                    const SliceCallback &betweenSlices = {}, const FileSystemOptions &options = {});

// Copies the regular file `source` (a link is followed) to `target`, replacing an existing target
// file without asking, but only one the caller could write (else EACCES, as cp refuses it). The
// data go into a file of the target folder without a name, or with a hidden one, which becomes
// the target only once complete, so a failure, a cancel or a kill never leaves a partial file
// under a real name, and a failure or a cancel leaves an old target as it was and no temporary
// file. A source that is not a regular file (FIFO, socket, device, folder) fails at once; a
// target that is the source itself by device and inode, or a folder, fails and is left alone.
// The copy keeps the holes and the last-write and last-access times; it is the copier's, made
// with the source's permission bits less the umask (or as the folder's default ACL says), never
// with a set-user-id, set-group-id or sticky bit, as cp makes a new file.
// `betweenSlices` runs between slices of the data and once more right before the copy takes its
// name, so a copy its caller gave up on meanwhile replaces and makes nothing; false stops the
// copy there (ECANCELED).
FileResult copyFile(const QByteArray &source, const QByteArray &target,
                    const SliceCallback &betweenSlices = {}, const FileSystemOptions &options = {});

// The same operations on a file a search found (found_file.h), each in the file's folder as
// FoundFile opened it (no symbolic link followed below the folder searched) and only while its
// entry is the file found; otherwise they fail with FoundFile::status(). A copy or move goes to
// the entry `name` (no '/') of the open folder `targetFolder` (see openNamedFolder); a rename to
// the path `target`: in the file's own folder as found, or in another folder as the path names it.
FileResult deleteFile(const FoundFile &file);
FileResult moveFile(const FoundFile &source, int targetFolder, const QByteArray &name,
                    const SliceCallback &betweenSlices = {}, const FileSystemOptions &options = {});
FileResult copyFile(const FoundFile &source, int targetFolder, const QByteArray &name,
                    const SliceCallback &betweenSlices = {}, const FileSystemOptions &options = {});
FileResult renameFile(const FoundFile &source, const QByteArray &target);

// The owner, group and permission bits a file is given.
struct FileOwnership {
    uid_t owner;
    gid_t group;
    mode_t mode;
};

// Writes `bytes` into a new file of the folder of `target`, puts it on disk and renames it over
// `target` (a new file where there is none), then flushes the folder: `target` is at every
// moment either the old file or the new one, complete, and a failure leaves no temporary file.
// The new file has `ownership` before it takes the name, else the caller's user and group and
// mode 0600; one the caller may not give fails and changes nothing. A link at `target` is
// replaced itself; pass the end of the chain to keep it.
FileResult replaceFileContents(const QByteArray &target, const QByteArray &bytes,
                               const std::optional<FileOwnership> &ownership = std::nullopt);

// Tests: the file operations behave as on a file system that refuses these calls, as some FUSE
// and network file systems do.
struct FileSystemRefusals {
    bool unnamedFiles = false;    // O_TMPFILE
    bool noReplaceRename = false; // RENAME_NOREPLACE
    bool hardLinks = false;       // link
    bool descriptorLinks = false; // linkat(AT_EMPTY_PATH), refused by kernels before 6.10
    bool removals = false;        // unlink and rename out of a folder, as an append-only folder
};
void setFileSystemRefusalsForTesting(const FileSystemRefusals &refusals);

} // namespace platform
