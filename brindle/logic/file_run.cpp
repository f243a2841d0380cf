/*
 * Tracks the stretch of items a walk has looked at but not finished: choosing extends its end, a
 * run copies its front without consuming it, and dropping removes the files answered. The chosen
 * indexes and their files stay parallel, changed together.
 */
#include "brindle/logic/file_run.h"

#include <algorithm>

namespace brindle {

namespace {

bool inSameFolder(const QByteArray &path, const QByteArray &other)
{
    const qsizetype folder = path.lastIndexOf('/') + 1;
    return other.lastIndexOf('/') + 1 == folder && QByteArrayView(path).first(folder) == QByteArrayView(other).first(folder);
}

} // namespace

std::vector<QByteArray> FileRun::paths() const
{
    std::vector<QByteArray> paths;
    paths.reserve(files.size());
    for (const JobItem &file : files)
        paths.push_back(file.path);
    return paths;
}

void ChosenFiles::chooseMore(qsizetype count, qsizetype length,
                             const std::function<std::optional<JobItem>(qsizetype)> &fileOf)
{
    // Items without a file advance end but do not count towards length.
    for (qsizetype chosen = 0; end < count && chosen < length; ++end) {
        if (std::optional<JobItem> file = fileOf(end)) {
            taken.append(end);
            files.push_back(std::move(*file));
            ++chosen;
        }
    }
}

void ChosenFiles::restart()
{
    end = begin;
    taken.clear();
    files.clear();
}

bool ChosenFiles::stillChosen(const std::function<bool(qsizetype)> &chosen) const
{
    qsizetype next = 0;
    for (qsizetype item = begin; item < end; ++item) {
        // Gaps count too: with items 0 and 2 taken, item 1 gaining a file gives false.
        const bool wasChosen = next < taken.size() && taken[next] == item;
        if (wasChosen)
            ++next;
        if (chosen(item) != wasChosen)
            return false;
    }
    return true;
}

FileRun ChosenFiles::first(qsizetype length) const
{
    FileRun run;
    run.files.assign(files.begin(), files.begin() + std::min(length, qsizetype(files.size())));
    run.sameFolderAhead.assign(run.files.size(), 1);
    // Backwards, as each count builds on the next: folders a, a, b give 2, 1, 1.
    for (std::size_t i = run.files.size(); i-- > 1;) {
        if (inSameFolder(run.files[i - 1].path, run.files[i].path))
            run.sameFolderAhead[i - 1] = run.sameFolderAhead[i] + 1;
    }
    return run;
}

void ChosenFiles::drop(qsizetype done)
{
    // At most as many as are chosen may be dropped; dropping 2 of items 0, 2, 5 moves begin to 5.
    files.erase(files.begin(), files.begin() + done);
    taken.remove(0, done);
    begin = taken.isEmpty() ? end : taken.first();
}

} // namespace brindle
