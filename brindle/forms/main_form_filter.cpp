// The date filter: the comparison list, the date button and the Filter Date dialog.
#include "brindle/forms/main_form.h"

#include "brindle/forms/filter_dlg.h"
#include "brindle/widgets/month_calendar.h"
#include "platform/time/locale_dates.h"
#include "platform/widgets/guard.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>

#include <memory>

void TMainForm::connectFilter()
{
    using platform::connectGuarded;
    connectGuarded(FilterTypeComboBox, &QComboBox::currentIndexChanged, this,
                   &TMainForm::FilterTypeComboBoxChange);
    connectGuarded(FilterDateButton, &QPushButton::clicked, this, &TMainForm::FilterDateButtonClick);
    connectGuarded(DateFilter1, &QAction::triggered, this, &TMainForm::FilterDateButtonClick);
}

void TMainForm::UpdateDate()
{
    FilterDateButton->setText(platform::formatDate(QStringLiteral("mmm d, yyyy"), FilterDate, m_services.dateLocale));
}

// "All" needs no day; no selection (a restored index outside the list) still offers it.
void TMainForm::FilterTypeComboBoxChange()
{
    FilterDateButton->setEnabled(FilterTypeComboBox->currentIndex() != 0);
}

void TMainForm::FilterDateButtonClick()
{
    // A fresh dialog for each use, destroyed however the use ends.
    const auto FilterDlg = std::make_unique<TFilterDlg>(this, m_services.clock, m_services.dateLocale);
    FilterDlg->FilterCalendar->setCalendarDate(FilterDate);
    if (FilterDlg->exec() == QDialog::Accepted) {
        FilterDate = FilterDlg->FilterCalendar->calendarDate();
        UpdateDate();
    }
}
