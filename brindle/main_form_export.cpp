// The result list saved as a CSV file.
#include "brindle/main_form.h"

#include "brindle/logic/result_model.h"
#include "brindle/logic/results_export.h"
#include "brindle/save_dialog.h"
#include "platform/widgets/message_box.h"

#include <QSaveFile>

void TMainForm::ExportResults1Click()
{
    const QString name = brindle::chooseSaveFile(this, QStringLiteral("Export Results"),
                                                 QStringLiteral("CSV files (*.csv)"), QStringLiteral("csv"));
    if (name.isEmpty())
        return;
    // Rows a running search found but not yet showed are exported with the others.
    ListView1Items->flush();
    const QByteArray csv = brindle::resultsCsv(ListView1Items->rows());
    // Written to a temporary file beside the chosen one and renamed over it once complete, so a
    // failure leaves no partial file under that name and an older file there as it was.
    QSaveFile file(name);
    if (file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size() && file.commit())
        return;
    platform::messageBox(platform::MessageKind::Information,
                         "Couldn't export the results to " + name + ", " + file.errorString(),
                         platform::MessageButton::Ok);
}
