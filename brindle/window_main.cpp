#include "brindle/window_main.h"

#include "brindle/forms/main_form.h"
#include "brindle/widgets/program_icons.h"
#include "platform/widgets/application.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/help.h"

#include <QFile>
#include <QTimer>

extern "C" __attribute__((visibility("default"))) int brindleWindowMain(char *program, const brindle::WindowStart &start)
{
    static_assert(std::is_same_v<decltype(brindleWindowMain), brindle::WindowMain>);
    // The toolkit gets the program's name alone: every argument is ours, an option or a folder,
    // so a folder named "-style" or "-reverse" never changes the window or is taken away.
    int toolkitArgc = 1;
    char *toolkitArgv[] = {program, nullptr};
    platform::Application app(toolkitArgc, toolkitArgv);

    QCoreApplication::setApplicationName(QStringLiteral("Brindle"));
    // The desktop matches the window with its menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.brindle.Brindle"));
    // The windows that stand on their own, such as the help window, show the program's icon too.
    QApplication::setWindowIcon(brindle::programIcon());
    platform::setHelpFile(QStringLiteral("Brindle.hlp"));

    TMainForm form(brindle::Services{});
    form.addStartFolders(start.folders);
    form.show();
    if (const std::optional<brindle::ListOptions> &search = start.search) {
        form.setSearch(search->patterns, search->subfolders, search->criteria);
        if (search->filterComparison != int(brindle::DateComparison::All)) {
            brindle::SavedSearch dates = form.currentSearch();
            dates.filterColumn = search->filterColumn;
            dates.filterComparison = search->filterComparison;
            dates.filterDay = search->filterDay;
            form.applySearch(dates);
        }
        QTimer::singleShot(0, &form, [&form] { platform::runGuarded(&form, [&form] { form.SearchButtonClick(); }); });
    } else if (!start.savedSearch.isEmpty()) {
        // Read once the window shows, so that a file that does not read gets the error box over it.
        QTimer::singleShot(0, &form, [&form, file = QFile::decodeName(start.savedSearch)] {
            platform::runGuarded(&form, [&] { form.runSearch(form.readSearchFile(file)); });
        });
    }
    return app.exec();
}
