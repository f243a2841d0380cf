#pragma once

#include <QtGlobal>

#include <functional>
#include <utility>

namespace brindle {

// How many parts to cut `items` into for as many threads: one per core this process may run on,
// but each at least `perPart` items, since a thread started for less costs more than it saves.
int partCount(qsizetype items, qsizetype perPart);

// The items [first, last) of part `part` of `parts` of `count` items, the parts as even as can be.
std::pair<qsizetype, qsizetype> partRange(qsizetype count, int part, int parts);

// Runs part(0) .. part(parts - 1), all but the first on threads of their own, and waits for them
// all. An error in any part is raised here once every part has ended.
void runParts(int parts, const std::function<void(int)> &part);

} // namespace brindle
