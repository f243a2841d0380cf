#include "brindle/logic/rename_target.h"

#include <QList>
#include <QStringList>

namespace brindle {

namespace {

// The target of an absolute edited text.
QByteArray targetOfPath(const QByteArray &oldPath, const QString &shown, const QString &edited)
{
    if (edited == shown)
        return oldPath;
    const QList<QByteArray> oldParts = oldPath.split('/');
    const QStringList shownParts = shown.split(u'/');
    const QStringList editedParts = edited.split(u'/');
    // A '/' never merges into an invalid sequence, so the shown parts match the byte parts one
    // to one; anything else means `shown` is not this path's text, and the text is all there is.
    if (oldParts.size() != shownParts.size())
        return edited.toUtf8();

    QByteArray target;
    bool sameFolders = true;
    for (qsizetype i = 0; i < editedParts.size(); ++i) {
        const bool isName = i == editedParts.size() - 1;
        const bool isOldFolder = i < shownParts.size() - 1;
        sameFolders = sameFolders && !isName && isOldFolder && editedParts[i] == shownParts[i];
        if (i > 0)
            target += '/';
        if (sameFolders)
            target += oldParts[i];
        else if (isName && editedParts[i] == shownParts.last())
            target += oldParts.last();
        else
            target += editedParts[i].toUtf8();
    }
    return target;
}

} // namespace

QByteArray renameTarget(const QByteArray &oldPath, const QString &shown, const QString &edited)
{
    if (edited.isEmpty() || edited.startsWith(u'/'))
        return targetOfPath(oldPath, shown, edited);
    // A relative name is the file's own folder's, never the program's current folder's: it is
    // read as if it had been typed after the folder's shown text.
    return targetOfPath(oldPath, shown, shown.left(shown.lastIndexOf(u'/') + 1) + edited);
}

} // namespace brindle
