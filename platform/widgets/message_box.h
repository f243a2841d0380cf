#pragma once

// The message-box service: every box the programs show goes through a MessageBoxes, so the
// kinds, titles, captions and keys are the same everywhere and tests can answer boxes without a
// screen. A window is given its boxes (setMessageBoxes); what runs inside it asks for them.
//
//     using platform::MessageButton;
//     if (boxes.messageBox(platform::MessageKind::Warning, tr("Delete 3 files?"),
//                          MessageButton::Yes | MessageButton::No) == MessageButton::Yes)
//         ...
//
// Kinds and titles: Warning "Warning", Information "Information", Confirmation "Confirm"; the
// error box (showErrorBox) is titled with the application name and has a stop icon and OK.
// Captions: "&Yes", "&No", "OK", "Cancel", "&Abort". Enter presses OK when present, else Yes;
// Escape presses Cancel when present, else No, else OK.
//
// In tests, a window is given a MessageBoxScripts; a ScriptedMessageBoxes made on it answers
// while it lives: no box is shown, each box is recorded and answered with the next answer.
//
//     platform::MessageBoxScripts scripts; // the window's boxes
//     platform::ScriptedMessageBoxes boxes(scripts, {MessageButton::Cancel});
//     form.SearchButtonClick();
//     EXPECT_EQ(boxes.asked().at(0).text, "Continue searching?");

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

class QObject;

namespace platform {

enum class MessageKind { Warning, Information, Confirmation, Error };

enum class MessageButton {
    None = 0,
    Yes = 0x01,
    No = 0x02,
    Ok = 0x04,
    Cancel = 0x08,
    Abort = 0x10,
};
Q_DECLARE_FLAGS(MessageButtons, MessageButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageButtons)

// The window title of a box of the given kind.
QString messageTitle(MessageKind kind);
// The button Enter presses and the one Escape presses in a box with `buttons` (None if none).
MessageButton defaultButton(MessageButtons buttons);
MessageButton escapeButton(MessageButtons buttons);

// One box as it was asked for.
struct AskedMessage {
    MessageKind kind;
    QString title;
    QString text;
    MessageButtons buttons;
    QString detail;
};

// Where boxes go: on the screen, or to a test's script.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // Shows a modal box and returns the button pressed. Closing the box by its frame counts as
    // Escape; a box without an Escape button cannot be closed that way. A `detail` shows in
    // smaller type below the text: why a file operation failed, say.
    MessageButton messageBox(MessageKind kind, const QString &text, MessageButtons buttons,
                             const QString &detail = {});
    // Shows `text` in the error box: titled with the application name, stop icon, OK.
    void showErrorBox(const QString &text);

protected:
    // Shows or answers one box.
    virtual MessageButton ask(const AskedMessage &box) = 0;
};

// The real boxes, on the screen, each over the window it belongs to.
MessageBoxes &screenMessageBoxes();

// Gives `window` and every object inside it `boxes`, which must outlive it.
void setMessageBoxes(QObject *window, MessageBoxes *boxes);
// The boxes given to `object` or the nearest of its parents; failing that, those of the window a
// box would stand above now (none for a null `object`); failing that, the screen's.
MessageBoxes &messageBoxesOf(const QObject *object);

class ScriptedMessageBoxes;

// Boxes that answer from scripts instead of showing anything, for tests: the ScriptedMessageBoxes
// made on it last that still lives answers each box; while none lives, a box is answered as
// Enter would answer it.
class MessageBoxScripts final : public MessageBoxes {
protected:
    MessageButton ask(const AskedMessage &box) override;

private:
    friend class ScriptedMessageBoxes;
    ScriptedMessageBoxes *m_current = nullptr;
};

// While alive, answers the boxes of `scripts` from a script. When the script runs out, a box is
// answered as Enter would answer it. A script made while another lives (in an event handler that
// runs inside a test's step) takes over until it ends, then the outer one answers again; scripts
// end in the reverse order they began.
class ScriptedMessageBoxes {
public:
    explicit ScriptedMessageBoxes(MessageBoxScripts &scripts, QList<MessageButton> answers = {});
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes &) = delete;
    ScriptedMessageBoxes &operator=(const ScriptedMessageBoxes &) = delete;

    // Adds an answer for a later box.
    void answer(MessageButton button) { m_answers.append(button); }
    const QList<AskedMessage> &asked() const { return m_asked; }
    // The texts of every box asked so far, in order.
    QStringList texts() const;

    // Records one box and gives its answer.
    MessageButton take(const AskedMessage &message);

private:
    MessageBoxScripts &m_scripts;
    QList<MessageButton> m_answers;
    QList<AskedMessage> m_asked;
    ScriptedMessageBoxes *m_outer; // the script this one took over from, if any
};

} // namespace platform
