// Every window shows its captions whole in the face the forms are laid out for.
#include "brindle/forms/about_box.h"
#include "brindle/forms/cancel_dlg.h"
#include "brindle/forms/filter_dlg.h"
#include "brindle/forms/main_form.h"
#include "brindle/forms/more_criteria_dlg.h"
#include "brindle/forms/why_not_found_dlg.h"
#include "form_fixture.h"
#include "platform/time/locale_dates.h"
#include "support/captions.h"

#include <QLabel>
#include <QLocale>
#include <QTabWidget>

#include <functional>
#include <memory>

// An empty text from captionsCutOff is the pass; anything else is printed with the page or dialog
// it came from. The main window stays open throughout, as every dialog is made with it.
TEST_F(FormFixture, EveryWindowShowsItsCaptionsWhole)
{
    TMainForm &form = showForm();
    for (const int page : {brindle::SearchSpecPage, brindle::FilesFoundPage}) {
        // A tab widget shows one page at a time, so each page is made current before its captions
        // are measured.
        form.PageControl1->setCurrentIndex(page);
        EXPECT_EQ(tests::captionsCutOff(form, {form.PathLabel}), "") << "main window, page " << page;
    }

    // The factories below capture this and the locale by reference, so both are declared outside
    // the loop that makes the dialogs.
    qint32 operationState = 0;
    const auto locale = platform::DateLocale::fromQLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        const char *name;
        std::function<std::unique_ptr<QWidget>()> make;
    } dialogs[] = {
        {"More Criteria", [&] { return std::make_unique<TMoreCriteriaDlg>(&form); }},
        {"Filter Date", [&] { return std::make_unique<TFilterDlg>(&form, [] { return QDateTime(); }, locale); }},
        {"About", [&] { return std::make_unique<TAboutBox>(&form); }},
        {"Cancel", [&] { return std::make_unique<TCancelDlg>(&form, operationState); }},
        {"Why Not Found", [&] {
             return std::make_unique<TWhyNotFoundDlg>(&form, [](const QByteArray &) { return QString(); },
                                                      [](QWidget *) { return QString(); });
         }},
    };
    for (const auto &dialog : dialogs) {
        // Owned by this pass of the loop: the dialog is deleted before the next one is made.
        const std::unique_ptr<QWidget> window = dialog.make();
        // Shown with show(), which returns at once, where a modal exec() would wait for an answer.
        window->show();
        EXPECT_EQ(tests::captionsCutOff(*window), "") << dialog.name;
    }
}
