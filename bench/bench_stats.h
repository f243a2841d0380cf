#pragma once

// Figures of a benchmark that runs ours and a reference in turn, run by run, so a change of the
// machine's load meets both alike: each side's minimum and median, and the median of the ratios
// of the runs paired.

#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <vector>

namespace bench {

// Seconds that `work` takes.
double seconds(const std::function<void()> &work);

// The median of `values` (the mean of the middle two for an even count).
double median(std::vector<double> values);

class Paired {
public:
    void add(double ours, double reference);
    double medianRatio() const;
    // Prints one line: what, each side's min and median, the median ratio, and the goal: on the
    // median ratio, or with `goalIsSeconds` on our median time; 0 for none. Gives whether it is met.
    bool print(const char *what, const char *reference, double goal, bool goalIsSeconds = false) const;

private:
    std::vector<double> m_ours, m_reference;
};

// A program's run: the time in seconds, and how many lines it printed.
struct Run {
    double seconds = 0;
    int files = 0;
};

// Runs a program to its end, its output read as it comes (so the pipe never holds it up),
// counted in lines and thrown away.
Run timeProgram(const QString &program, const QStringList &args);

// The load average of the last minute, for the record of a shared machine.
double loadAverage();

// This process's resident memory now, and at most so far, in KiB.
long residentKiB();
long peakResidentKiB();

} // namespace bench
