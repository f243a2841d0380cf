// The More Criteria: the dialog, the summary line on the Search Spec page, and a search set up
// from the command line.
#include "brindle/forms/main_form.h"

#include "brindle/forms/more_criteria_dlg.h"
#include "platform/time/date_time.h"
#include "platform/widgets/guard.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void TMainForm::connectCriteria()
{
    using platform::connectGuarded;
    connectGuarded(MoreCriteriaButton, &QPushButton::clicked, this, &TMainForm::MoreCriteriaButtonClick);
    connectGuarded(MoreCriteria1, &QAction::triggered, this, &TMainForm::MoreCriteriaButtonClick);
}

void TMainForm::MoreCriteriaButtonClick()
{
    TMoreCriteriaDlg dialog(this);
    dialog.setCriteria(MoreCriteria);
    if (dialog.exec() == QDialog::Accepted)
        setMoreCriteria(dialog.criteria());
}

void TMainForm::setMoreCriteria(const brindle::SearchCriteria &criteria)
{
    MoreCriteria = criteria;
    // Ages show the day they give today, as the search will work them out when it runs.
    const std::optional<platform::DateTime> today = platform::fromQDate(m_services.clock().date());
    const QString summary = brindle::criteriaSummary(criteria, today ? std::optional<int>(int(*today)) : std::nullopt);
    CriteriaSummaryLabel->setText(summary);
    CriteriaSummaryLabel->setToolTip(summary);
    CriteriaSummaryLabel->setAccessibleName(summary);
    CriteriaSummaryPanel->setVisible(!summary.isEmpty());
}

void TMainForm::setSearch(const QByteArray &patterns, bool subfolders, const brindle::SearchCriteria &criteria)
{
    FileSpecComboBox->setText(QString::fromUtf8(patterns));
    IncludeSubCheckBox->setChecked(subfolders);
    // The command line's dates are criteria of their own; the date filter finds every date.
    FilterTypeComboBox->setCurrentIndex(int(brindle::DateComparison::All));
    FilterTypeComboBoxChange();
    setMoreCriteria(criteria);
}
