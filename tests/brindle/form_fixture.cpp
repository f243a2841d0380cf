/*
 * Sets up and takes down the surroundings of one main window: a private configuration folder, a
 * single drive, and scripted message boxes and drags. The constructor fills the services,
 * showForm() makes the window from them on first use, and showFilesFound() builds on that. Changes
 * to the services therefore belong before the first of these calls.
 */
#include "form_fixture.h"

#include "support/test_calls.h"

#include "brindle/logic/result_model.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>

void sendMouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // Qt's convention: a move is caused by no button, and those held during it are told by
    // `buttons` alone.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

FormFixture::FormFixture() : m_previousConfig(qgetenv("XDG_CONFIG_HOME"))
{
    // Each test has its own registry, so that the settings one window saves on close never
    // reach the next test.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    const QByteArray mountPoint = root();
    m_services.drives = [mountPoint] { return QList<platform::Drive>{{mountPoint, platform::DriveKind::Fixed}}; };
    m_services.messageBoxes = &m_boxes;
    m_services.runDrag = m_drags.runner();
    m_services.blockingCalls = testCalls();
}

// The order matters: the tester watches a model of the form, so it goes first. The form goes
// before the variable is restored, since the members' own destruction would come only after this
// body.
FormFixture::~FormFixture()
{
    m_resultsTester.reset();
    m_form.reset();
    qputenv("XDG_CONFIG_HOME", m_previousConfig);
}

QString FormFixture::registryFile() const
{
    return m_config.path() + QStringLiteral("/registry/user.reg");
}

TMainForm &FormFixture::showForm()
{
    if (!m_form) {
        m_form = std::make_unique<TMainForm>(m_services);
        m_form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    }
    return *m_form;
}

TMainForm &FormFixture::showFilesFound()
{
    TMainForm &form = showForm();
    if (!m_resultsTester) {
        // Made once, so later calls return the form without a second tester and without switching
        // the page again.
        m_resultsTester = std::make_unique<QAbstractItemModelTester>(
            form.ListView1Items, QAbstractItemModelTester::FailureReportingMode::Fatal);
        form.PageControl1->setCurrentIndex(brindle::FilesFoundPage);
    }
    return form;
}
