/*
 * Splits paths at their last slash and builds target paths and display texts from the parts.
 */
#include "brindle/logic/file_commands.h"

#include "platform/fs/paths.h"

namespace brindle {

QByteArray fileNamePart(const QByteArray &path)
{
    // Without a slash lastIndexOf gives -1, so the whole path is the name.
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray folderPart(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // Both "/a.txt" and "a.txt" give "/".
    return slash > 0 ? path.left(slash) : QByteArray("/");
}

QByteArray transferTarget(QByteArray folder, const QByteArray &source)
{
    platform::addSlash(folder);
    return folder + fileNamePart(source);
}

QString subjectText(qsizetype count, const QByteArray &onlyPath)
{
    if (count == 1)
        return platform::displayPath(onlyPath);
    return QString::number(count) + QStringLiteral(" selected files");
}

} // namespace brindle
