// Loads and saves per-user registry files of 1,000, 10,000 and 100,000 keys (about 100 bytes a
// key, shaped like class registrations) the way the programs do: Brindle's start (one load and the
// fourteen settings read), Brindle's close (the fourteen settings saved), and Quillet's look-up of
// a class. Beside them it times a plain read of the same bytes and a plain safe replace of the
// file (write, flush, rename), and it prints the cost per key, which must not grow with the file.
#include "brindle/logic/settings_store.h"
#include "platform/registry/registry_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QStringList SettingNames = {"Width", "Height", "Top", "Left", "CreationWidth", "LastAccessWidth",
                                  "LastWriteWidth", "NameWidth", "TreeViewWidth", "FilterType",
                                  "FilterColumn", "FilterDate", "IncludeSubs", "PagePause"};

QString classKey(int i)
{
    return QStringLiteral("Software\\Classes\\CLSID\\{%1-07C0-11D0-896C-444553540000}").arg(i, 8, 16, QChar(u'0'));
}

// A file of `keys` class keys with Brindle's settings in the middle, as other programs' keys
// stand around them.
QByteArray registryText(int keys)
{
    QByteArray text = "Windows Registry Editor Version 5.00\n";
    for (int i = 0; i < keys; ++i) {
        text += "\n[HKEY_CURRENT_USER\\" + classKey(i).toUtf8() + "]\n@=\"Component " + QByteArray::number(i)
              + "\"\n";
        if (i == keys / 2) {
            text += "\n[HKEY_CURRENT_USER\\Software\\Corvale\\Brindle\\1.0\\Setup]\n";
            for (const QString &name : SettingNames)
                text += '"' + name.toUtf8() + "\"=\"1\"\n";
        }
    }
    return text;
}

// The least of several runs, in milliseconds: the run least disturbed by the rest of the machine.
double bestMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return *std::min_element(times.begin(), times.end());
}

struct Figures {
    int keys = 0;
    qint64 bytes = 0;
    double start = 0, close = 0, lookup = 0, plainRead = 0, plainReplace = 0;
};

Figures measure(const QString &folder, int keys)
{
    Figures f;
    f.keys = keys;
    const QString file = folder + QStringLiteral("/user%1.reg").arg(keys);
    const QByteArray text = registryText(keys);
    f.bytes = text.size();
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(text);
    }
    const int runs = keys >= 100'000 ? 5 : 11;
    const platform::DateLocale locale = platform::DateLocale::fromQLocale(QLocale::c());

    f.plainRead = bestMs(runs, [&] {
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        in.readAll();
    });
    f.plainReplace = bestMs(runs, [&] {
        QSaveFile out(folder + QStringLiteral("/plain.reg"));
        out.open(QIODevice::WriteOnly);
        out.write(text);
        out.commit();
    });
    f.start = bestMs(runs, [&] {
        brindle::SettingsReader ini(file, locale);
        for (const QString &name : SettingNames)
            ini.readInteger(name, 0);
        if (ini.failure())
            std::fprintf(stderr, "%s\n", qPrintable(*ini.failure()));
    });
    int round = 0;
    f.close = bestMs(runs, [&] {
        // A new value each round, so that every close really writes.
        brindle::SettingsWriter ini(locale);
        ++round;
        for (const QString &name : SettingNames)
            ini.writeInteger(name, round);
        ini.commit(file);
    });
    f.lookup = bestMs(runs, [&] {
        const auto key = platform::RegistryKey::open(classKey(keys - 1), file);
        if (!key || !key->text(QString()))
            std::fprintf(stderr, "the class is missing\n");
    });
    return f;
}

void print(const Figures &f)
{
    const double perKey = 1000.0 / f.keys; // ms for the file to µs per key
    std::printf("%7d keys %6.2f MB | start %8.2f ms (%5.2f us/key, %5.1f x plain read %6.2f ms) | "
                "close %8.2f ms (%5.2f us/key, %5.1f x plain replace %6.2f ms) | class look-up %8.2f ms\n",
                f.keys, f.bytes / 1e6, f.start, f.start * perKey, f.start / f.plainRead, f.plainRead, f.close,
                f.close * perKey, f.close / f.plainReplace, f.plainReplace, f.lookup);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/registry_bench-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    std::vector<Figures> all;
    for (const int keys : {1'000, 10'000, 100'000}) {
        all.push_back(measure(folder.path(), keys));
        print(all.back());
    }
    const Figures &small = all.front();
    const Figures &large = all.back();
    const double growth = (large.start / large.keys) / (small.start / small.keys);
    const double closeGrowth = (large.close / large.keys) / (small.close / small.keys);
    std::printf("cost per key, 100,000 keys against 1,000: start %.2f x, close %.2f x (linear: about 1)\n",
                growth, closeGrowth);
    std::printf("goal: 100,000 keys load in under 1 s: %s (%.0f ms)\n", large.start < 1000 ? "met" : "NOT met",
                large.start);
    return 0;
}
