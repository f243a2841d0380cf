#pragma once

#include <QDialog>

class QPushButton;

// The small stay-on-top dialog shown while a long operation (search, delete, copy, move) runs.
// It only asks for the operation to stop, by setting the operation state to 2; it never closes
// itself: the operation notices the request at its next poll, ends, and destroys the dialog.
// Create it through brindle::LongOperation rather than directly.
class TCancelDlg : public QDialog {
    Q_OBJECT

public:
    // Creates the dialog over `parent`; `operationState` is the OperationState of the window's
    // long operations (brindle::LongOperationState), which FormCreate sets to 1. The dialog must
    // not outlive it.
    TCancelDlg(QWidget *parent, qint32 &operationState);

    QPushButton *Button1 = nullptr;

    void FormCreate();
    // Escape (Qt::Key_Escape) requests the stop; other keys do nothing.
    void FormKeyDown(int key);
    void Button1Click();

protected:
    // Key preview: the dialog sees every key before its button does.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closing the frame (the window manager's close key) asks for the stop instead.
    void closeEvent(QCloseEvent *event) override;
    // Escape must not close the dialog, as a QDialog otherwise would.
    void reject() override {}

private:
    qint32 &m_operationState;
};
