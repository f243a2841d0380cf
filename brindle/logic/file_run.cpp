#include "brindle/logic/file_run.h"

namespace brindle {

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
    return run;
}

} // namespace brindle
