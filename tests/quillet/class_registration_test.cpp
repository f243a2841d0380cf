/*
 * Checks what registering and unregistering a component leaves in the per-user registry. The tests
 * take three routes to it: the functions in com called directly, the registration program run as a
 * child process, and the entry points that the component library exports. All of them end in the
 * same registry file, which is then read back through RegistryKey or compared byte for byte. The
 * fixture deletes that file before each test, so every test builds up the state it needs.
 */
#include "component_fixture.h"

#include <QProcess>

#include <dlfcn.h>

#include <memory>

namespace {

const com::CLSID otherClass = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

const QString classKey = QStringLiteral("Software\\Classes\\CLSID\\{7D785DF5-07C0-11D0-896C-444553540000}");

// An empty name asks for the key's unnamed value, which holds the library path. A missing key and
// a missing value both come back as nullopt.
std::optional<QString> serverValue(const QString &name)
{
    const auto key = platform::RegistryKey::open(classKey + QStringLiteral("\\InprocServer32"));
    return key ? key->text(name) : std::nullopt;
}

const QString progIdKey = QStringLiteral("Software\\Classes\\Corvale.MessageComponent");

QByteArray registryBytes()
{
    // A file that cannot be opened reads as no bytes at all.
    QFile file(platform::userRegistryPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ProgramRun {
    int exitCode;
    QString output;
};

// Runs the registration program, which finds the registry through the test's XDG_CONFIG_HOME.
ProgramRun runRegisterProgram(const QStringList &arguments)
{
    QProcess program;
    // Error output is merged in, so a failed expectation can print everything the program said.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(REGISTER_PROGRAM_PATH), arguments);
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // ProgramRun cannot do.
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
    // An unrelated key and a second class are in place before the removal, to show that it stays
    // within its own class.
    platform::RegistryKey::create(QStringLiteral("Software\\Corvale\\Brindle\\1.0"))
        .setText(QStringLiteral("Kept"), QStringLiteral("yes"));
    registerClass(otherClass, QStringLiteral("/opt/other.so"));
    registerTestComponent();
    // Two levels below the class key, so removing only the direct children would not be enough.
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

    // Removing a registration that is already gone still counts as success; only the message
    // differs.
    run = runRegisterProgram({QStringLiteral("--unregister")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("was not registered")) << run.output.toStdString();

    // The class was unregistered just above, so finding no key afterwards shows that this run did
    // not add one.
    run = runRegisterProgram({QStringLiteral("--unknown")});
    EXPECT_NE(run.exitCode, 0) << "an unknown option registers nothing";
    EXPECT_FALSE(platform::RegistryKey::open(classKey));
}

TEST_F(ClassRegistration, TheLibraryRegistersItselfAsTheProgramDoesWithAProgId)
{
    ASSERT_EQ(runRegisterProgram({}).exitCode, 0);
    // Taken before the program unregisters, to be compared with what the library writes itself.
    const QByteArray byProgram = registryBytes();
    EXPECT_EQ(platform::RegistryKey::open(classKey + QStringLiteral("\\ProgID"))->text(QString()),
              "Corvale.MessageComponent");
    EXPECT_EQ(platform::RegistryKey::open(progIdKey)->text(QString()), "MessageComponent");
    EXPECT_EQ(platform::RegistryKey::open(progIdKey + QStringLiteral("\\CLSID"))->text(QString()),
              "{7D785DF5-07C0-11D0-896C-444553540000}");
    ASSERT_EQ(runRegisterProgram({QStringLiteral("--unregister")}).exitCode, 0);
    EXPECT_FALSE(platform::RegistryKey::open(progIdKey));

    // Closed at the end of the test, after the last call through the two function pointers, which
    // point into this library.
    const std::unique_ptr<void, int (*)(void *)> library(dlopen(MESSAGE_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL), &dlclose);
    ASSERT_TRUE(library) << dlerror();
    using Entry = com::HRESULT(PCOM_CALL *)();
    const auto registerServer = reinterpret_cast<Entry>(dlsym(library.get(), "DllRegisterServer"));
    const auto unregisterServer = reinterpret_cast<Entry>(dlsym(library.get(), "DllUnregisterServer"));
    ASSERT_TRUE(registerServer && unregisterServer);
    // Both registrations must start from no file, since anything left behind by the earlier
    // removal could make the bytes differ.
    QFile::remove(platform::userRegistryPath());
    ASSERT_EQ(registerServer(), PCOM_S_OK);
    EXPECT_EQ(registryBytes(), byProgram) << "the same keys and values";
    ASSERT_EQ(unregisterServer(), PCOM_S_OK);
    EXPECT_FALSE(platform::RegistryKey::open(classKey));
    EXPECT_FALSE(platform::RegistryKey::open(progIdKey));
    // PCOM_S_FALSE is still a success status, so a repeated removal can be told apart without
    // being an error.
    EXPECT_EQ(unregisterServer(), PCOM_S_FALSE) << "nothing left to remove";
}

TEST_F(ClassRegistration, LeavesAProgIdThatNamesAnotherClass)
{
    // The other class takes the ProgID first. registerTestComponent passes no ProgID, so the name
    // still leads to the other class when the test component is removed.
    com::registerInprocServer(otherClass, QStringLiteral("Other"), QStringLiteral("/opt/other.so"),
                              QStringLiteral("Both"), QStringLiteral("Corvale.MessageComponent"));
    registerTestComponent();
    // True because the class key was removed, even though the ProgID given here had to stay.
    EXPECT_TRUE(com::unregisterInprocServer(CLSID_MessageComponent, QStringLiteral("Corvale.MessageComponent")));
    EXPECT_EQ(platform::RegistryKey::open(progIdKey + QStringLiteral("\\CLSID"))->text(QString()),
              QString::fromStdString(com::guidToString(otherClass)));
}
