#pragma once

class QTemporaryDir;
class TMainForm;

namespace bench {

// Before the application exists: the offscreen platform unless another is asked for, and the
// settings inside `scratch`, so a benchmark never reads or writes the user's own.
void prepareEnvironment(const QTemporaryDir &scratch);

// Shows `form` at a working size as the program's main window, its first events handled.
void showWindow(TMainForm &form);

} // namespace bench
