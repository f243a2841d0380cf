#include "bench_window.h"

#include "brindle/forms/main_form.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace bench {

void prepareEnvironment(const QTemporaryDir &scratch)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", (scratch.path() + QStringLiteral("/config")).toLocal8Bit());
}

void showWindow(TMainForm &form)
{
    form.resize(900, 700);
    form.show();
    QCoreApplication::processEvents();
}

} // namespace bench
