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

RunIdentities identitiesOf(const FileRun &run, const std::function<platform::FileIdentity(qsizetype)> &identityOf)
{
    RunIdentities identities;
    identities.reserve(run.taken.size());
    for (qsizetype i = 0; i < run.taken.size(); ++i) {
        if (!identities.contains(run.paths[std::size_t(i)]))
            identities.insert(run.paths[std::size_t(i)], identityOf(run.taken[i]));
    }
    return identities;
}

} // namespace brindle
