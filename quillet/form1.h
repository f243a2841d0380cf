#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

// The message test client's one window: a text box and a button that hands the text to a new
// MessageComponent instance.
class Form1 : public QWidget {
    Q_OBJECT

public:
    explicit Form1(QWidget *parent = nullptr);

    QLineEdit *Text1;
    QPushButton *Command1;

    // Creates a MessageComponent, calls its ShowMessage with the text of Text1 and releases it.
    // Throws com::ComError when the component cannot be created or ShowMessage fails.
    void Command1Click();
};
