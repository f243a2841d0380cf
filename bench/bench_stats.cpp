/*
 * Times work in this process and whole child programs, reduces the times to minima, medians and
 * ratios, and reads load and memory figures from /proc. A caller hands Paired one pair of times
 * per run and prints it afterwards; print needs at least one pair, since it dereferences each
 * side's minimum.
 */
#include "bench_stats.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace bench {

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // For {4, 1, 3, 2}, middle is 2 and the result (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Paired::add(double ours, double reference)
{
    m_ours.push_back(ours);
    m_reference.push_back(reference);
}

double Paired::medianRatio() const
{
    // Divides within each run first: (1, 2), (6, 3), (4, 4) give 0.5, 2, 1 and so 1, where
    // dividing the two medians would give 4 / 3.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < m_ours.size(); ++i)
        ratios.push_back(m_ours[i] / m_reference[i]);
    return median(ratios);
}

bool Paired::print(const char *what, const char *reference, double goal, bool goalIsSeconds) const
{
    const double ratio = medianRatio();
    // Without a goal the result counts as met, so callers can combine it with &&.
    const bool met = goal <= 0 || (goalIsSeconds ? median(m_ours) : ratio) <= goal;
    std::printf("  %-30s ours min %7.3f s med %7.3f s   %-9s min %7.3f s med %7.3f s   ratio med %.2f",
                what, *std::min_element(m_ours.begin(), m_ours.end()), median(m_ours), reference,
                *std::min_element(m_reference.begin(), m_reference.end()), median(m_reference), ratio);
    if (goal > 0)
        std::printf(goalIsSeconds ? "   goal <= %.2f s: %s" : "   goal <= %.2f: %s", goal, met ? "met" : "MISSED");
    std::printf("\n");
    std::fflush(stdout);
    return met;
}

Run timeProgram(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    Run run;
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    // If the program cannot start, its state is NotRunning, so the loop is skipped and files stays
    // 0.
    process.waitForStarted(-1);
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(-1);
        run.files += int(process.readAllStandardOutput().count('\n'));
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    // Output can arrive together with the exit, after the loop's last read.
    run.files += int(process.readAllStandardOutput().count('\n'));
    return run;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toDouble();
}

namespace {

long statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // "VmRSS: 5120 kB" gives 5120; a field that is absent gives 0.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace

long residentKiB()
{
    return statusKiB("VmRSS:");
}

long peakResidentKiB()
{
    return statusKiB("VmHWM:");
}

} // namespace bench
