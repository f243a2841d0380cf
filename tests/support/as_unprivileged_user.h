#pragma once

// Runs a test body as a user whom file permissions bind: directly when the tests run as one, and
// in a forked child that drops to `nobody` first when they run as root (as in CI). The body
// returns what went wrong (empty when it held); gtest assertions in a child are never seen, so it
// reports through its answer instead.

#include <functional>
#include <string>

namespace tests {

std::string asUnprivilegedUser(const std::function<std::string()> &body);

// Makes the user asUnprivilegedUser runs as the owner of everything under `path` (links
// themselves), so a tree made by the test before is that user's; nothing when not root.
void handToUnprivilegedUser(const char *path);

} // namespace tests
