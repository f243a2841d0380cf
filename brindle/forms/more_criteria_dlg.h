#pragma once

#include "brindle/logic/search_criteria.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The More Criteria dialog: the criteria a search applies beside the Find pattern and the date
// filter. The caller sets the criteria before it runs the dialog and reads them back after OK.
// OK checks every field first: input that does not read is named on the dialog's message line,
// its field takes the focus, and the dialog stays open with nothing changed. Reset returns the
// fields to the plain search.
class TMoreCriteriaDlg : public QDialog {
    Q_OBJECT

public:
    // The dialog's topic in the help file.
    static constexpr int HelpContext = 2;

    explicit TMoreCriteriaDlg(QWidget *parent = nullptr);

    void setCriteria(const brindle::SearchCriteria &criteria);
    // The criteria accepted by the last OK.
    const brindle::SearchCriteria &criteria() const { return m_criteria; }

    void OKButtonClick();
    void ResetButtonClick();
    void HelpButtonClick();

    // The file times' rows: Creation, Last Access, Last Write.
    struct TimeRow {
        QLabel *label;
        QLineEdit *fromEdit;
        QLineEdit *toEdit;
        QLineEdit *withinEdit;
        QLineEdit *olderThanEdit;
    };

    QLabel *MinSizeLabel;
    QLineEdit *MinSizeEdit;
    QLabel *MaxSizeLabel;
    QLineEdit *MaxSizeEdit;
    std::array<TimeRow, brindle::DateColumnCount> TimeRows;
    QLabel *ExclusionsLabel;
    QPlainTextEdit *ExclusionsMemo;
    QCheckBox *HiddenCheckBox;
    QCheckBox *OneFileSystemCheckBox;
    QLabel *ContainingLabel;
    QLineEdit *ContainingEdit;
    QCheckBox *RegexCheckBox;
    QCheckBox *CaseCheckBox;
    QCheckBox *Latin1CheckBox;
    QCheckBox *BinaryCheckBox;
    QLabel *MessageLabel; // the reason OK did not close, or empty
    QPushButton *OKButton;
    QPushButton *CancelButton;
    QPushButton *ResetButton;
    QPushButton *HelpButton;

private:
    // The criteria the fields give; nothing after naming the first field that does not read.
    std::optional<brindle::SearchCriteria> readFields();

    brindle::SearchCriteria m_criteria;
};
