#include "brindle/logic/file_run.h"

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

FileRun nextFileRun(qsizetype from, qsizetype count, const std::function<std::optional<JobItem>(qsizetype)> &fileOf)
{
    FileRun run;
    for (run.end = from; run.end < count && run.taken.size() < RunLength; ++run.end) {
        if (std::optional<JobItem> file = fileOf(run.end)) {
            run.taken.append(run.end);
            run.files.push_back(std::move(*file));
        }
    }
    run.sameFolderAhead.assign(run.files.size(), 1);
    for (std::size_t i = run.files.size(); i-- > 1;) {
        if (inSameFolder(run.files[i - 1].path, run.files[i].path))
            run.sameFolderAhead[i - 1] = run.sameFolderAhead[i] + 1;
    }
    return run;
}

} // namespace brindle
