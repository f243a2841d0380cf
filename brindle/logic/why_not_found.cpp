/*
 * Explains in two stages why a search leaves a path out. gatherPathFacts() reads the path's entry
 * and, for each listed folder above it, a chain of the folders the walk would pass through.
 * whyNotFound() then applies the rules to those facts in a fixed order: the entry itself, the
 * folder chains, the name patterns, the date condition and last the other criteria. The first
 * refusal becomes the answer, so moving a test changes which reason is given.
 */
#include "brindle/logic/why_not_found.h"

#include "platform/fs/dir_listing.h"
#include "platform/fs/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace brindle {

namespace {

QByteArray withSlash(QByteArray path)
{
    platform::addSlash(path);
    return path;
}

// When the status cannot be read, the defaults stand and the folder counts as unreadable. With
// followLink the status is that of the link's target, so isLink stays false.
FolderFacts folderFacts(const QByteArray &path, bool followLink)
{
    FolderFacts facts;
    facts.path = path;
    struct stat status {};
    if ((followLink ? ::stat(path.constData(), &status) : ::lstat(path.constData(), &status)) != 0)
        return facts;
    facts.isLink = S_ISLNK(status.st_mode);
    facts.device = quint64(status.st_dev);
    // Readable as the walk reads it: the folder opens and its first entry comes.
    platform::DirReader reader(path);
    facts.readable = !facts.isLink && S_ISDIR(status.st_mode) && reader.isOpen();
    return facts;
}

QString shown(const QByteArray &path)
{
    return platform::displayPath(path);
}

// The first folder rule of one chain that keeps the walk from the path's folder, or nothing.
std::optional<QString> chainRefusal(const SavedSearch &search, const CriteriaMatch &match,
                                    const std::vector<FolderFacts> &chain)
{
    // A chain has at least one folder, as gatherPathFacts() starts each with the listed folder
    // itself.
    const FolderFacts &listed = chain.front();
    if (!listed.readable)
        return QStringLiteral("The folder %1 could not be read.").arg(shown(listed.path));
    if (chain.size() > 1 && !search.includeSubfolders)
        return QStringLiteral("It is in a subfolder of %1, and \"Include subdirectories\" is off.").arg(shown(listed.path));
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const FolderFacts &folder = chain[i];
        const QByteArray name = folder.path.mid(folder.path.lastIndexOf('/') + 1);
        // Has to come before the test of readable: folderFacts() marks every link unreadable, so a
        // link would otherwise be reported as a folder that could not be read.
        if (folder.isLink)
            return QStringLiteral("It is below %1, a link to a folder, which the search never enters.").arg(shown(folder.path));
        if (name.startsWith('.') && !match.entersHidden())
            return QStringLiteral("It is in the hidden folder %1, and \"Enter hidden folders\" is off.").arg(shown(folder.path));
        if (const std::optional<QByteArray> exclusion = match.exclusionOf(folder.path))
            return QStringLiteral("It is in the excluded folder %1 (excluded by %2).").arg(shown(folder.path), shown(*exclusion));
        // Each folder is compared with the one just above it, so the folder named is the one where
        // the device changes.
        if (match.staysOnFileSystem() && folder.device != chain[i - 1].device)
            return QStringLiteral("It is on another file system: %1 is a mount point, and the search stays on each "
                                  "folder's file system.").arg(shown(folder.path));
        if (!folder.readable)
            return QStringLiteral("The folder %1 could not be read.").arg(shown(folder.path));
    }
    return std::nullopt;
}

QString dayOf(platform::DateTime value)
{
    // Dropping the fraction removes the time of day: 45000.75 becomes day 45000.
    return std::isfinite(value) ? dayText(int(std::trunc(value))) : QStringLiteral("unknown");
}

} // namespace

PathFacts gatherPathFacts(const QByteArray &path, const QList<QByteArray> &folders)
{
    PathFacts facts;
    facts.path = platform::cleanAbsolutePath(path);
    const qsizetype slash = facts.path.lastIndexOf('/');
    // For "/a.txt" the last slash is at 0, and the minimum of 1 keeps "/" as the parent instead of
    // an empty path. For "/" itself the name is empty, the loop is skipped and no file is
    // recorded.
    const QByteArray parent = facts.path.left(std::max<qsizetype>(slash, 1));
    const QByteArray name = facts.path.mid(slash + 1);
    platform::DirReader reader(parent);
    while (!name.isEmpty() && reader.next()) {
        if (reader.nameBytes() != name)
            continue;
        platform::DirEntry entry;
        if (reader.readDetails(entry)) {
            LocalTimeConverter times;
            facts.file = PathFacts::File{bool(entry.attributes & platform::DirectoryAttribute), entry.size,
                                         times.localFileDates(entry)};
        }
        break;
    }
    for (const QByteArray &folder : folders) {
        const QByteArray start = withSlash(folder);
        // The slash at the end of start keeps siblings apart: "/a/b/" is no prefix of "/a/bc/x". A
        // path equal to start has nothing below the listed folder.
        if (!facts.path.startsWith(start) || facts.path.size() == start.size())
            continue;
        std::vector<FolderFacts> chain{folderFacts(folder, true)};
        // Cuts the path at each slash after the listed folder: for "/a" and "/a/b/c/f" the chain
        // is "/a", "/a/b", "/a/b/c". A file directly in the listed folder gives a chain of one,
        // which chainRefusal() relies on for its subfolder test.
        for (qsizetype at = facts.path.indexOf('/', start.size()); at >= 0; at = facts.path.indexOf('/', at + 1))
            chain.push_back(folderFacts(facts.path.left(at), false));
        facts.chains.push_back(std::move(chain));
    }
    return facts;
}

QString whyNotFound(const SavedSearch &search, const PathFacts &facts, int today)
{
    if (!facts.file)
        return QStringLiteral("There is no file at %1.").arg(shown(facts.path));
    if (facts.file->isFolder)
        return QStringLiteral("%1 is a folder; the search finds files only.").arg(shown(facts.path));
    if (facts.chains.empty())
        return QStringLiteral("It is outside the listed folders.");
    const CriteriaMatch match(search.criteria, today);
    // Each listed folder holding the path is walked; the file is found when any walk reaches it.
    std::optional<QString> firstRefusal;
    bool reached = false;
    for (const std::vector<FolderFacts> &chain : facts.chains) {
        const std::optional<QString> refusal = chainRefusal(search, match, chain);
        reached = reached || !refusal;
        if (!firstRefusal)
            firstRefusal = refusal;
    }
    // Not reached means that every chain was refused, and there is at least one, so firstRefusal
    // holds a text. It is the reason from the first listed folder.
    if (!reached)
        return *firstRefusal;

    const QByteArray name = facts.path.mid(facts.path.lastIndexOf('/') + 1);
    if (!NamePatterns(search.patterns).matches(name))
        return QStringLiteral("Its name matches no pattern of %1.").arg(QString::fromUtf8(search.patterns));
    const FileDates &dates = facts.file->dates;
    if (!passesDateFilter(dates, search.filterColumn, search.filterComparison, search.filterDay)) {
        // Has to be answered before the sentence below, which uses both numbers as array indexes.
        if (search.filterColumn < 0 || search.filterComparison < 0)
            return QStringLiteral("The date condition is not complete: choose a file time and a comparison.");
        // Indexed directly by filterComparison, so the order is fixed: 1 is "before", 5 is "on".
        static const char *const comparisons[] = {"", "before", "after", "on or before", "on or after", "on"};
        return QStringLiteral("The date condition leaves it out: its %1 date is %2, not %3 %4.")
            .arg(fileTimeName(search.filterColumn).toLower(), dayOf(dates[std::size_t(search.filterColumn)]),
                 QLatin1String(comparisons[search.filterComparison]), dayText(search.filterDay));
    }
    if (const std::optional<QString> refusal = match.fileRefusal(facts.file->size, dates)) {
        QString sentence = *refusal;
        // Needs a refusal that is not empty, since its first character is replaced.
        sentence[0] = sentence[0].toUpper();
        return sentence + u'.';
    }
    return QStringLiteral("It would be found.");
}

} // namespace brindle
