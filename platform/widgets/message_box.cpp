#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QVariant>

#include <array>
#include <utility>

namespace platform {

namespace {

// Where a window keeps the boxes it was given.
constexpr char BoxesProperty[] = "platform_messageBoxes";

// Buttons in the order they appear in a box.
constexpr std::array<std::pair<MessageButton, const char *>, 5> buttonCaptions{{
    {MessageButton::Yes, "&Yes"},
    {MessageButton::No, "&No"},
    {MessageButton::Ok, "OK"},
    {MessageButton::Cancel, "Cancel"},
    {MessageButton::Abort, "&Abort"},
}};

QMessageBox::Icon iconFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    case MessageKind::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// The window a box belongs to, so that the box stands above it. A window that stays on top (a
// long operation's cancel dialog) would cover a box of any other window, so while one shows the
// box belongs to it. Otherwise the active window or, while none is (a cancel dialog has just
// gone and the window system has not yet activated the next), the program's main window.
QWidget *owner()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return window;
    }
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *window : windows) {
        if (window->isVisible() && qobject_cast<QMainWindow *>(window))
            return window;
    }
    return nullptr;
}

// The real boxes on the screen.
class ScreenMessageBoxes final : public MessageBoxes {
protected:
    MessageButton ask(const AskedMessage &message) override
    {
        QMessageBox box(iconFor(message.kind), message.title, message.text, QMessageBox::NoButton, owner());
        // Texts carry file names; a name like "<b>x" must show as written, never as markup.
        box.setTextFormat(Qt::PlainText);
        if (!message.detail.isEmpty())
            box.setInformativeText(message.detail);
        const MessageButton enter = defaultButton(message.buttons);
        const MessageButton escape = escapeButton(message.buttons);
        QList<std::pair<QAbstractButton *, MessageButton>> made;
        for (const auto &[button, caption] : buttonCaptions) {
            if (!(message.buttons & button))
                continue;
            QPushButton *push = box.addButton(QString::fromLatin1(caption), QMessageBox::ActionRole);
            made.append({push, button});
            if (button == enter)
                box.setDefaultButton(push);
            if (button == escape)
                box.setEscapeButton(push);
        }
        box.exec();
        for (const auto &[push, button] : made) {
            if (box.clickedButton() == push)
                return button;
        }
        return escape;
    }
};

MessageBoxes *boxesSetOn(const QObject *object)
{
    for (; object; object = object->parent()) {
        const QVariant set = object->property(BoxesProperty);
        if (set.isValid())
            return static_cast<MessageBoxes *>(set.value<void *>());
    }
    return nullptr;
}

} // namespace

QString messageTitle(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QStringLiteral("Warning");
    case MessageKind::Information:
        return QStringLiteral("Information");
    case MessageKind::Confirmation:
        return QStringLiteral("Confirm");
    case MessageKind::Error:
        return QCoreApplication::applicationName();
    }
    return {};
}

MessageButton defaultButton(MessageButtons buttons)
{
    if (buttons & MessageButton::Ok)
        return MessageButton::Ok;
    if (buttons & MessageButton::Yes)
        return MessageButton::Yes;
    return MessageButton::None;
}

MessageButton escapeButton(MessageButtons buttons)
{
    for (MessageButton b : {MessageButton::Cancel, MessageButton::No, MessageButton::Ok}) {
        if (buttons & b)
            return b;
    }
    return MessageButton::None;
}

MessageButton MessageBoxes::messageBox(MessageKind kind, const QString &text, MessageButtons buttons,
                                       const QString &detail)
{
    return ask({kind, messageTitle(kind), text, buttons, detail});
}

void MessageBoxes::showErrorBox(const QString &text)
{
    messageBox(MessageKind::Error, text, MessageButton::Ok);
}

MessageBoxes &screenMessageBoxes()
{
    static ScreenMessageBoxes screen;
    return screen;
}

void setMessageBoxes(QObject *window, MessageBoxes *boxes)
{
    window->setProperty(BoxesProperty, QVariant::fromValue(static_cast<void *>(boxes)));
}

MessageBoxes &messageBoxesOf(const QObject *object)
{
    if (MessageBoxes *boxes = boxesSetOn(object))
        return *boxes;
    if (MessageBoxes *boxes = boxesSetOn(owner()))
        return *boxes;
    return screenMessageBoxes();
}

MessageButton MessageBoxScripts::ask(const AskedMessage &box)
{
    return m_current ? m_current->take(box) : defaultButton(box.buttons);
}

ScriptedMessageBoxes::ScriptedMessageBoxes(MessageBoxScripts &scripts, QList<MessageButton> answers)
    : m_scripts(scripts), m_answers(std::move(answers)), m_outer(std::exchange(scripts.m_current, this))
{
}

ScriptedMessageBoxes::~ScriptedMessageBoxes()
{
    Q_ASSERT(m_scripts.m_current == this);
    m_scripts.m_current = m_outer;
}

QStringList ScriptedMessageBoxes::texts() const
{
    QStringList result;
    for (const AskedMessage &m : m_asked)
        result.append(m.text);
    return result;
}

MessageButton ScriptedMessageBoxes::take(const AskedMessage &message)
{
    m_asked.append(message);
    if (m_answers.isEmpty())
        return defaultButton(message.buttons);
    return m_answers.takeFirst();
}

} // namespace platform
