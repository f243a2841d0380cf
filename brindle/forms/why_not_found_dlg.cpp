/*
 * Passes the path in PathEdit to m_explain and shows the text it returns. Check and Browse share
 * one route: Browse only fills PathEdit and then runs the same check, so a chosen file is treated
 * exactly like a typed one. Neither closes the dialog, so one path after another can be tried.
 */
#include "brindle/forms/why_not_found_dlg.h"

#include "brindle/forms/form_controls.h"
#include "platform/widgets/form_font.h"
#include "platform/widgets/guard.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TWhyNotFoundDlg::TWhyNotFoundDlg(QWidget *parent, Explain explain, ChooseFile chooseFile)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_explain(std::move(explain)), m_chooseFile(std::move(chooseFile))
{
    setWindowTitle(QStringLiteral("Why Not Found?"));
    setFont(platform::formFont());
    setFixedSize(420, 150);
    setWindowModality(Qt::WindowModal);

    PathLabel = brindle::placedLabel(this, QStringLiteral("&File (its full path):"), 12, 16);
    PathEdit = new QLineEdit(this);
    PathEdit->setGeometry(12, 32, 308, 21);
    PathEdit->setAccessibleName(QStringLiteral("File (its full path)"));
    PathLabel->setBuddy(PathEdit);
    BrowseButton = brindle::placedButton(this, QStringLiteral("&Browse..."), 332, 30);

    AnswerLabel = new QLabel(this);
    AnswerLabel->setGeometry(12, 62, 396, 44);
    AnswerLabel->setWordWrap(true);
    // Lets the user select the answer and copy it, which a plain QLabel doesn't allow.
    AnswerLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    AnswerLabel->setAccessibleName(QStringLiteral("Answer"));

    CheckButton = brindle::placedButton(this, QStringLiteral("&Check"), 244, 114);
    CloseButton = brindle::placedButton(this, QStringLiteral("Close"), 332, 114);
    CheckButton->setDefault(true);
    QWidget::setTabOrder(PathEdit, BrowseButton);
    QWidget::setTabOrder(BrowseButton, CheckButton);
    QWidget::setTabOrder(CheckButton, CloseButton);
    PathEdit->setFocus();

    using platform::connectGuarded;
    connectGuarded(CheckButton, &QPushButton::clicked, this, &TWhyNotFoundDlg::CheckButtonClick);
    connectGuarded(BrowseButton, &QPushButton::clicked, this, &TWhyNotFoundDlg::BrowseButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TWhyNotFoundDlg::CheckButtonClick()
{
    const QString text = PathEdit->text().trimmed();
    // Tested after trimming, so " /tmp/a" passes, while an empty field, "a.txt" and "~/a.txt" get
    // the hint and m_explain isn't called.
    if (!text.startsWith(u'/')) {
        AnswerLabel->setText(QStringLiteral("Give the file's full path, starting with /."));
        return;
    }
    AnswerLabel->setText(QStringLiteral("Looking..."));
    // Explain takes the path as bytes; encodeName converts the text to the form the file system
    // uses for names.
    AnswerLabel->setText(m_explain(QFile::encodeName(text)));
}

void TWhyNotFoundDlg::BrowseButtonClick()
{
    const QString file = m_chooseFile(this);
    // After a cancelled choice the path and the last answer stay as they were.
    if (file.isEmpty())
        return;
    PathEdit->setText(file);
    CheckButtonClick();
}
