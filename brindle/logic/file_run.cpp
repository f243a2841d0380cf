#include "brindle/logic/file_run.h"

namespace brindle {

FileRun nextFileRun(qsizetype from, qsizetype count, const std::function<std::optional<QByteArray>(qsizetype)> &pathOf)
{
    FileRun run;
    for (run.end = from; run.end < count && run.taken.size() < RunLength; ++run.end) {
        if (std::optional<QByteArray> path = pathOf(run.end)) {
            run.taken.append(run.end);
            run.paths.push_back(std::move(*path));
        }
    }
    return run;
}

} // namespace brindle
