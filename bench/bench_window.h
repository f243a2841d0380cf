#pragma once

#include <QElapsedTimer>
#include <QTimer>

class QByteArray;
class QTemporaryDir;
class TMainForm;

namespace bench {

// Before the application exists: the offscreen platform unless another is asked for, and the
// settings inside `scratch`, so a benchmark never reads or writes the user's own.
void prepareEnvironment(const QTemporaryDir &scratch);

// Shows `form` at a working size as the program's main window, its first events handled.
void showWindow(TMainForm &form);

// Sets the Search Spec page of `form` to search everything below `root`, subfolders included,
// with no date condition and no page pause.
void prepareSearch(TMainForm &form, const QByteArray &root);

// The longest wait of the event loop for a timer due every millisecond, while it runs.
class Lateness {
public:
    Lateness();
    void start();
    double stop(); // in milliseconds

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    double m_worst = 0;
};

// A click on the header section `column` of the result list, until the order has been applied
// and the list laid out and painted again; in seconds.
double clickHeader(TMainForm &form, int column);

} // namespace bench
