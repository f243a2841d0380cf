// The result list saved as a CSV file.
#include "brindle/forms/main_form.h"

#include "brindle/logic/result_model.h"
#include "brindle/logic/results_export.h"
#include "brindle/operations/long_operation.h"
#include "platform/widgets/message_box.h"

#include <QFile>
#include <QSaveFile>

#include <optional>

namespace {

// Writes all of `data`. A write the disk cuts short is followed by another for the rest, which
// then fails with the system's reason for the file's error text.
bool writeAll(QSaveFile &file, const QByteArray &data)
{
    for (qint64 written = 0; written < data.size();) {
        const qint64 n = file.write(data.constData() + written, data.size() - written);
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

// Saves `data` as the file `name`: written to a temporary file beside it and renamed over it once
// complete, so a failure leaves no partial file under that name and an older file there as it
// was. Written unbuffered: a buffered write that the disk cuts short is not reported by the
// commit. Gives the failure's reason, or nothing.
std::optional<QString> saveFile(const QString &name, const QByteArray &data)
{
    QSaveFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && writeAll(file, data) && file.commit())
        return std::nullopt;
    return file.errorString();
}

} // namespace

void TMainForm::ExportResults1Click()
{
    if (Operations.busy())
        return;
    const QString name = m_services.chooseSaveFile(this, QStringLiteral("Export Results"),
                                                   QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"));
    if (name.isEmpty())
        return;
    // Rows a running search found but not yet showed are exported with the others.
    ListView1Items->flush();
    const QByteArray csv = brindle::resultsCsv(ListView1Items->rows());
    // The file may lie on a network mount that does not answer: events run while it is saved.
    const auto failure =
        brindle::awaitCall(Operations, QFile::encodeName(name), [name, csv] { return saveFile(name, csv); });
    if (!failure || !*failure)
        return; // the window closed meanwhile, or the file is saved
    boxes().messageBox(platform::MessageKind::Information, "Couldn't export the results to " + name + ": " + **failure,
                       platform::MessageButton::Ok);
}
