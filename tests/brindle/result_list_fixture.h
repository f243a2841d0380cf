#pragma once

#include "form_fixture.h"

#include <QByteArray>

#include <functional>
#include <initializer_list>

class QLineEdit;
class TCancelDlg;

// Whether anything, a dangling link included, is at `path`.
bool exists(const QByteArray &path);
// The contents of the file at `path`, or "<missing>" when it cannot be opened.
QByteArray contentOf(const QByteArray &path);
// Runs `action` at the next pump of events, or at the pump `later` pumps after it, as a user's
// click during a long operation would. The fixture below pumps at every poll of a walk.
void atPump(std::function<void()> action, int later = 0);
// The cancel dialog on the screen, if one is.
TCancelDlg *cancelDialog();

// A window on its Files Found page, active, with rows for files in one folder ("dir") of the
// drive. The pump runs at every poll of a long operation, so nested events come at each file.
class ResultListFixture : public FormFixture {
protected:
    ResultListFixture();

    TMainForm &form();
    // The path of the file `name` in the folder of the rows.
    QByteArray path(const QByteArray &name) const { return root() + "/dir/" + name; }
    // Makes the files `names` in the folder, each holding its own name, and one row for each.
    void addRows(const QList<QByteArray> &names);
    // Adds the rows `rows` to the selection.
    void select(std::initializer_list<int> rows);
    // The open caption editor, if any.
    QLineEdit *editor();

private:
    bool m_activated = false;
};
