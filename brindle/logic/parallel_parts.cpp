#include "brindle/logic/parallel_parts.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace brindle {

int partCount(qsizetype items, qsizetype perPart)
{
    // The ideal count follows the cores the process is bound to, not all the machine has.
    return int(std::clamp<qsizetype>(items / std::max<qsizetype>(perPart, 1), 1, QThread::idealThreadCount()));
}

std::pair<qsizetype, qsizetype> partRange(qsizetype count, int part, int parts)
{
    return {count * part / parts, count * (part + 1) / parts};
}

void runParts(int parts, const std::function<void(int)> &part)
{
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(parts));
    const auto guarded = [&](int index) {
        try {
            part(index);
        } catch (...) {
            errors[std::size_t(index)] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (int index = 1; index < parts; ++index) {
        try {
            workers.emplace_back(guarded, index);
        } catch (const std::system_error &) {
            guarded(index); // no thread to be had: the part runs here
        }
    }
    guarded(0);
    for (std::thread &worker : workers)
        worker.join();
    for (const std::exception_ptr &error : errors)
        if (error)
            std::rethrow_exception(error);
}

} // namespace brindle
