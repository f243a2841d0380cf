#include "form_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FormFixture::FormFixture()
{
    const QByteArray mountPoint = root();
    platform::setDriveListForTesting([mountPoint] {
        return QList<platform::Drive>{{mountPoint, platform::DriveKind::Fixed}};
    });
}

FormFixture::~FormFixture()
{
    m_form.reset();
    MainForm = nullptr;
    platform::setDriveListForTesting({});
}

void FormFixture::mkdir(const QByteArray &relative) const
{
    // Built byte by byte, so that names that are not UTF-8 are made exactly.
    QByteArray path = root();
    for (const QByteArray &part : relative.split('/')) {
        path += '/' + part;
        ::mkdir(path.constData(), 0755);
    }
}

void FormFixture::touch(const QByteArray &relative) const
{
    const int fd = ::open((root() + '/' + relative).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << relative.constData();
    ::close(fd);
}

TMainForm &FormFixture::showForm()
{
    if (!m_form) {
        m_form = std::make_unique<TMainForm>();
        MainForm = m_form.get();
        m_form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    }
    return *m_form;
}
