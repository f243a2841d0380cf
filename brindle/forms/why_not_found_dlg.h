#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The Why Not Found dialog: the user names a file, and Check says which rule of the search as
// now set leaves it out, or that it would be found. The window gives the dialog what answers
// for a path (which looks at the file system off the interface thread) and what chooses a file.
class TWhyNotFoundDlg : public QDialog {
    Q_OBJECT

public:
    using Explain = std::function<QString(const QByteArray &path)>;
    using ChooseFile = std::function<QString(QWidget *parent)>;

    TWhyNotFoundDlg(QWidget *parent, Explain explain, ChooseFile chooseFile);

    void CheckButtonClick();
    void BrowseButtonClick();

    QLabel *PathLabel;
    QLineEdit *PathEdit;
    QPushButton *BrowseButton;
    QLabel *AnswerLabel; // the answer of the last Check, or empty
    QPushButton *CheckButton;
    QPushButton *CloseButton;

private:
    Explain m_explain;
    ChooseFile m_chooseFile;
};
