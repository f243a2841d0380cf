#include "component_fixture.h"

#include <QProcess>

namespace {

const com::CLSID otherClass = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

const QString classKey = QStringLiteral("Software\\Classes\\CLSID\\{7D785DF5-07C0-11D0-896C-444553540000}");

std::optional<QString> serverValue(const QString &name)
{
    const auto key = platform::RegistryKey::open(classKey + QStringLiteral("\\InprocServer32"));
    return key ? key->text(name) : std::nullopt;
}

struct ProgramRun {
    int exitCode;
    QString output;
};

// Runs the registration program, which finds the registry through the test's XDG_CONFIG_HOME.
ProgramRun runRegisterProgram(const QStringList &arguments)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(REGISTER_PROGRAM_PATH), arguments);
    EXPECT_TRUE(program.waitForFinished(30000));
    return {program.exitCode(), QString::fromLocal8Bit(program.readAll())};
}

} // namespace

using ClassRegistration = ComponentTest;

TEST_F(ClassRegistration, WritesThePathAndTheThreadingModelBesideIt)
{
    com::registerInprocServer(CLSID_MessageComponent, QStringLiteral("MessageComponent"), QStringLiteral("/opt/mc.so"),
                              QStringLiteral("Apartment"));
    EXPECT_EQ(platform::RegistryKey::open(classKey)->text(QString()), "MessageComponent");
    EXPECT_EQ(serverValue(QString()), "/opt/mc.so");
    EXPECT_EQ(serverValue(QStringLiteral("ThreadingModel")), "Apartment");
    EXPECT_EQ(com::inprocServerPath(CLSID_MessageComponent), "/opt/mc.so");
}

TEST_F(ClassRegistration, RemovesTheClassKeyAndNothingElse)
{
    platform::RegistryKey::create(QStringLiteral("Software\\Corvale\\Brindle\\1.0"))
        .setText(QStringLiteral("Kept"), QStringLiteral("yes"));
    registerClass(otherClass, QStringLiteral("/opt/other.so"));
    registerTestComponent();
    platform::RegistryKey::create(classKey + QStringLiteral("\\Extra\\Deeper")).setText(QString(), QStringLiteral("x"));

    EXPECT_TRUE(com::unregisterInprocServer(CLSID_MessageComponent));
    EXPECT_FALSE(platform::RegistryKey::open(classKey)) << "the key and every key below it";
    EXPECT_EQ(com::inprocServerPath(otherClass), "/opt/other.so");
    EXPECT_EQ(platform::RegistryKey::open(QStringLiteral("Software\\Corvale\\Brindle\\1.0"))->text("Kept"), "yes");
    EXPECT_FALSE(com::unregisterInprocServer(CLSID_MessageComponent)) << "nothing left to remove";
}

TEST_F(ClassRegistration, TheProgramRegistersTheSampleAsBothAndUnregistersIt)
{
    ProgramRun run = runRegisterProgram({});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(serverValue(QString()), QStringLiteral(MESSAGE_COMPONENT_PATH));
    EXPECT_EQ(serverValue(QStringLiteral("ThreadingModel")), "Both");

    run = runRegisterProgram({QStringLiteral("--unregister")});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("Removed the registration")) << run.output.toStdString();
    EXPECT_FALSE(platform::RegistryKey::open(classKey));

    run = runRegisterProgram({QStringLiteral("--unregister")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("was not registered")) << run.output.toStdString();

    run = runRegisterProgram({QStringLiteral("--unknown")});
    EXPECT_NE(run.exitCode, 0) << "an unknown option registers nothing";
    EXPECT_FALSE(platform::RegistryKey::open(classKey));
}
