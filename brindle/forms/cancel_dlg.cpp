/*
 * Turns a click, Escape or a close request into a single write to an operation state that the
 * caller owns. Construction ends by marking the operation as running; after that, these inputs
 * store the cancelled value and leave the dialog open. Keys arrive through an event filter set on
 * both the dialog and its button, so Escape works whichever of them has the focus.
 */
#include "brindle/forms/cancel_dlg.h"

#include "brindle/forms/form_controls.h"
#include "brindle/operations/long_operation.h"
#include "platform/widgets/form_font.h"
#include "platform/widgets/guard.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

TCancelDlg::TCancelDlg(QWidget *parent, qint32 &operationState)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_operationState(operationState)
{
    setObjectName(QStringLiteral("CancelDlg"));
    setFont(platform::formFont());
    setFixedSize(233, 57);

    Button1 = brindle::placedButton(this, QStringLiteral("Cancel"), 79, 16);
    Button1->setObjectName(QStringLiteral("Button1"));
    platform::connectGuarded(Button1, &QPushButton::clicked, this, &TCancelDlg::Button1Click);

    installEventFilter(this);
    Button1->installEventFilter(this);

    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());

    // Overwrites whatever the state held, so a cancel left over from an earlier operation does not
    // stop this one.
    FormCreate();
}

void TCancelDlg::FormCreate()
{
    m_operationState = brindle::OperationRunning;
}

void TCancelDlg::FormKeyDown(int key)
{
    if (key == Qt::Key_Escape)
        m_operationState = brindle::OperationCancelled;
}

void TCancelDlg::Button1Click()
{
    m_operationState = brindle::OperationCancelled;
}

// A key that the button ignores can pass here twice, first for the button and then for the dialog;
// that does no harm, as FormKeyDown only stores a constant.
bool TCancelDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        platform::runGuarded(this, [&] { FormKeyDown(key); });
        // Escape has done its work; the button would pass it on to reject().
        if (key == Qt::Key_Escape)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TCancelDlg::closeEvent(QCloseEvent *event)
{
    Button1Click();
    // An accepted close event would hide the dialog while the operation is still running.
    event->ignore();
}
