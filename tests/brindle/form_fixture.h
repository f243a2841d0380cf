#pragma once

#include "brindle/forms/main_form.h"
#include "brindle/operations/services.h"
#include "platform/widgets/message_box.h"
#include "support/scripted_drag.h"
#include "temp_tree.h"

#include <QAbstractItemModelTester>
#include <QEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Sends a mouse event to `widget` at `pos` (its own coordinates), as the window system would:
// a press or release of the left button, or a move with `buttons` held.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons);

// A main window over a temporary folder standing in for the machine's one drive, so tests never
// list the real file system, and whose message boxes are answered by scripts made on
// messageBoxes(). Files and folders are made with mkdir, touch and writeFile below it; the folder
// is removed by its bytes afterwards, names that are not UTF-8 included.
class FormFixture : public ::testing::Test {
protected:
    FormFixture();
    ~FormFixture() override;

    // The drive's mount point (the temporary folder), without a trailing "/".
    QByteArray root() const { return m_drive.root().chopped(1); }
    // Creates the folder `relative` (with its parents) under the drive.
    void mkdir(const QByteArray &relative) const { m_drive.mkpath(relative); }
    // Creates an empty file `relative` under the drive.
    void touch(const QByteArray &relative) const { m_drive.createFile(relative); }
    // Creates (or replaces) the file `relative` under the drive, holding `data`.
    void writeFile(const QByteArray &relative, const QByteArray &data) const { m_drive.createFile(relative, data); }

    // What the window is made with: the fixture's drive and boxes, otherwise the real services.
    // A test changes them (a fixed clock, say) before the window is first used.
    brindle::Services &services() { return m_services; }
    // The boxes of every window made with services(): a ScriptedMessageBoxes made on them
    // answers while it lives.
    platform::MessageBoxScripts &messageBoxes() { return m_boxes; }
    // Starts a drag as a user does and plays it by `script` (DragScripts::dragFrom), for the
    // windows made with services().
    bool dragFrom(QWidget *widget, QPoint pos, const std::function<void(testsupport::ScriptedDrag &)> &script,
                  Qt::MouseButton button = Qt::LeftButton)
    {
        return m_drags.dragFrom(widget, pos, script, button);
    }

    // The window, made with services() on first use and shown.
    TMainForm &showForm();
    // The window on its Files Found page, its result model under a fatal model tester from the
    // first call on.
    TMainForm &showFilesFound();

    // The registry file the window's settings go to, inside the test's own configuration folder.
    QString registryFile() const;

private:
    TempTree m_drive;
    QTemporaryDir m_config;
    QByteArray m_previousConfig;
    platform::MessageBoxScripts m_boxes;
    testsupport::DragScripts m_drags;
    brindle::Services m_services;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<QAbstractItemModelTester> m_resultsTester;
};
