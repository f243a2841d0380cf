#pragma once

// The message-box service: every box the programs show goes through here, so the kinds, titles,
// captions and keys are the same everywhere and tests can answer boxes without a screen.
//
//     using platform::MessageButton;
//     if (platform::messageBox(platform::MessageKind::Warning, tr("Delete 3 files?"),
//                              MessageButton::Yes | MessageButton::No) == MessageButton::Yes)
//         ...
//
// Kinds and titles: Warning "Warning", Information "Information", Confirmation "Confirm"; the
// error box (showErrorBox) is titled with the application name and has a stop icon and OK.
// Captions: "&Yes", "&No", "OK", "Cancel", "&Abort". Enter presses OK when present, else Yes;
// Escape presses Cancel when present, else No, else OK.
//
// In tests, a ScriptedMessageBoxes object takes over while it lives: no box is shown, each box
// is recorded and answered with the next scripted answer.
//
//     platform::ScriptedMessageBoxes boxes({MessageButton::Cancel});
//     form.SearchButtonClick();
//     EXPECT_EQ(boxes.asked().at(0).text, "Continue searching?");

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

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

// Shows a modal box and returns the button pressed. Closing the box by its frame counts as
// Escape; a box without an Escape button cannot be closed that way. A `detail` shows in smaller
// type below the text: why a file operation failed, say.
MessageButton messageBox(MessageKind kind, const QString &text, MessageButtons buttons,
                         const QString &detail = {});

// Shows `text` in the error box: titled with the application name, stop icon, OK.
void showErrorBox(const QString &text);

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

// While alive, answers boxes from a script instead of showing them. When the script runs out,
// a box is answered as Enter would answer it. A script made while another lives (in an event
// handler that runs inside a test's step) takes over until it ends, then the outer one answers
// again; scripts end in the reverse order they began.
class ScriptedMessageBoxes {
public:
    explicit ScriptedMessageBoxes(QList<MessageButton> answers = {});
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes &) = delete;
    ScriptedMessageBoxes &operator=(const ScriptedMessageBoxes &) = delete;

    // Adds an answer for a later box.
    void answer(MessageButton button) { m_answers.append(button); }
    const QList<AskedMessage> &asked() const { return m_asked; }
    // The texts of every box asked so far, in order.
    QStringList texts() const;

    // Records one box and gives its answer; called by messageBox.
    MessageButton take(const AskedMessage &message);

private:
    QList<MessageButton> m_answers;
    QList<AskedMessage> m_asked;
    ScriptedMessageBoxes *m_outer; // the script this one took over from, if any
};

} // namespace platform
