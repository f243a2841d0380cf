/*
 * Asks for a file name through a modal dialog, unless a test answer is set, which then replaces
 * the dialog entirely.
 */
#include "brindle/save_dialog.h"

#include <QFileDialog>

namespace brindle {

namespace {

std::function<QString(const QString &)> &testAnswer()
{
    // Built on the first call and empty until set, so the dialog is what normally runs.
    static std::function<QString(const QString &)> answer;
    return answer;
}

} // namespace

QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &filter, const QString &suffix)
{
    if (testAnswer())
        return testAnswer()(caption);
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void setSaveFileAnswerForTesting(std::function<QString(const QString &caption)> answer)
{
    // Passing an empty function brings the dialog back.
    testAnswer() = std::move(answer);
}

} // namespace brindle
