#pragma once

// A file a search found, reached again the way the search reached it: the folder the search was
// given is opened as its path names it (its links are the user's), and from there no symbolic
// link is followed on the way to the file's folder, and the entry there must still be the file
// found, so an action never lands on a file that a link swapped in after the search points to.

#include "platform/fs/file_identity.h"
#include "platform/fs/file_operations.h"
#include "platform/fs/file_system_options.h"
#include "platform/fs/folder_entries.h"
#include "platform/fs/unique_fd.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>

#include <memory>
#include <optional>

namespace platform {

// The identity of the entry `name` of the open folder `folder` (AT_FDCWD: `name` is a path),
// never following a final link; nothing when there is none.
std::optional<FileIdentity> entryIdentity(int folder, const char *name);

// The reason an action gives for a file whose entry is no longer the one found, or whose folder
// is now reached only through a symbolic link.
QString noLongerFoundReason();

// Opens the folder `path` (O_PATH) without following a symbolic link anywhere on the way:
// openat2 with RESOLVE_NO_SYMLINKS, or where the kernel lacks it, one component at a time with
// O_NOFOLLOW. A relative path starts in the current folder, or with `root` an open folder, in
// that folder, and then may not leave it (EXDEV); an empty one is `root` itself. `options` may
// ask for the walk one component at a time. An invalid descriptor and errno (ELOOP where a link
// was met) on failure.
UniqueFd openFolderWithoutLinks(const QByteArray &path, int root = AT_FDCWD, const FileSystemOptions &options = {});

// Opens the folder `path` (O_PATH) as its path names it, following its symbolic links: a folder
// the user named or chose, whose links are theirs.
UniqueFd openNamedFolder(const QByteArray &path);

// The identity of the entry at `path` (never following a final link) whose folder the user
// named, so that its whole folder counts as chosen (rootLength); nothing when there is none.
std::optional<FileIdentity> namedEntryIdentity(const QByteArray &path);

// A folder opened once and shared by the calls that work in it, also off the interface thread.
using SharedFolder = std::shared_ptr<const UniqueFd>;

// The found file at `path`, with its folder open (from the folder the search was given, as
// `identity.rootLength` tells, without following any link below it) and its entry checked
// against `identity`. An unknown identity checks only that the entry is not a folder.
class FoundFile {
public:
    FoundFile(const QByteArray &path, const FileIdentity &identity, const FileSystemOptions &options = {});
    // The same with the file's folder already open as `folder` (see FoundFolders); an invalid
    // descriptor with `openError`, the reason it could not be opened. With `entries`, a listing
    // of that folder read for this file among others: an entry it shows as the file found is
    // not looked at again.
    FoundFile(const QByteArray &path, const FileIdentity &identity, SharedFolder folder, int openError,
              const FolderEntries *entries = nullptr);

    // Success, or why the file cannot be acted upon: its folder could not be opened, or its
    // entry is gone or is another file now (noLongerFoundReason()).
    const FileResult &status() const { return m_status; }
    // Checks the entry again, right before an action on it.
    FileResult check() const;

    int folder() const { return m_folder->get(); }
    const QByteArray &name() const { return m_name; }
    const QByteArray &path() const { return m_path; }

private:
    QByteArray m_path;
    QByteArray m_name;
    FileIdentity m_identity;
    SharedFolder m_folder;
    FileResult m_status;
};

// The folder part of `path`: "." for a bare name, "/" for an entry of the root.
QByteArray folderOfPath(const QByteArray &path);

// Opens found files one after another, keeping the last folder, and the last folder the search
// was given, open for the next file: a walk over the rows of one folder opens it once, and over
// the folders of one search opens its given folder once. A folder swapped for another after its
// first file was opened does not change where the next files are looked for.
class FoundFolders {
public:
    explicit FoundFolders(const FileSystemOptions &options = {}) : m_options(options) {}

    // `sameFolderAhead`: this file and the files the next calls open, right after it, in its
    // folder. For many, the folder is read once to check them all (FolderEntries); that
    // listing serves those calls alone, and only until pause().
    FoundFile open(const QByteArray &path, const FileIdentity &identity, qsizetype sameFolderAhead = 1);
    // The walk pauses (events run, the user acts): what the files ahead were checked by is
    // read again after it.
    void pause();

private:
    // The folder `folder` below the search's folder, the first `rootLength` bytes of it.
    UniqueFd openBelowRoot(const QByteArray &folder, qsizetype rootLength);

    FileSystemOptions m_options;
    std::optional<FolderEntries> m_entries; // of the folder open, for the calls of a stretch
    qsizetype m_entriesLeft = 0;            // calls of the stretch still to come
    QByteArray m_path;
    qsizetype m_rootLength = 0;
    SharedFolder m_folder;
    int m_error = 0;
    QByteArray m_rootPath;
    UniqueFd m_root;
    int m_rootError = 0;
};

} // namespace platform
