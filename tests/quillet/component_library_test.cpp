/*
 * Follows a component through CoCreateInstance from registry entry to loaded library, class object
 * and finished object, and back to unloading. The test component reports its loads, unloads, live
 * objects and received calls to a shared probe, which the tests read after each step. Releasing
 * the last object does not unload anything; CoFreeUnusedLibraries does, once the library has no
 * object left. The failing paths check the status, the recorded explanation and that no object
 * stays behind.
 */
#include "component_fixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

namespace {

const com::CLSID otherClass = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

} // namespace

using ComponentLibrary = ComponentTest;

TEST_F(ComponentLibrary, CreatesCallsReleasesAndUnloads)
{
    registerTestComponent();
    com::HRESULT hr;
    auto component = createComponent(&hr);
    ASSERT_EQ(hr, PCOM_S_OK) << com::lastCreateFailure();
    // A successful creation leaves no failure text.
    EXPECT_EQ(com::lastCreateFailure(), "");
    EXPECT_EQ(probe().loads, 1);
    EXPECT_EQ(probe().alive, 1);

    const com::Bstr text(u"through the table");
    EXPECT_EQ(component->ShowMessage(text.get()), PCOM_S_OK);
    // ShowMessage is the eighth entry of the table: call it as a plain function there.
    using Entry = com::HRESULT (*)(void *self, com::BSTR text);
    // The first word of the object is the address of its table. Three IUnknown and four IDispatch
    // entries come first, so ShowMessage has index 7.
    Entry eighth = (*reinterpret_cast<Entry **>(component.get()))[7];
    EXPECT_EQ(eighth(component.get(), text.get()), PCOM_S_OK);
    // The text arrives twice, once through the C++ interface and once through the bare table
    // entry.
    EXPECT_EQ(probe().received, (std::vector<std::u16string>{u"through the table", u"through the table"}));
    EXPECT_EQ(probe().referencesDuringCall, (std::vector<com::ULONG>{1, 1})) << "the caller's one reference";

    // The only reference goes here, so the object dies at once while its library stays loaded.
    component.reset();
    EXPECT_EQ(probe().alive, 0);
    EXPECT_EQ(probe().unloads, 0) << "unloading waits for CoFreeUnusedLibraries";
    com::CoFreeUnusedLibraries();
    EXPECT_EQ(probe().unloads, 1);
}

TEST_F(ComponentLibrary, KeepsTheLibraryLoadedWhileAnObjectLives)
{
    registerTestComponent();
    auto first = createComponent();
    auto second = createComponent();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(probe().loads, 1) << "the loaded library is used again";
    EXPECT_EQ(probe().created, 2);

    first.reset();
    // The library still counts one live object, so it declines to be unloaded.
    com::CoFreeUnusedLibraries();
    EXPECT_EQ(probe().unloads, 0) << "the second object still lives";
    second.reset();
    com::CoFreeUnusedLibraries();
    EXPECT_EQ(probe().unloads, 1);

    auto again = createComponent();
    ASSERT_TRUE(again);
    EXPECT_EQ(probe().loads, 2) << "an unloaded library is loaded afresh";
}

TEST_F(ComponentLibrary, ReportsEachFailureWithoutAnObject)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.so"));
    const QString textFile = dir.filePath(QStringLiteral("notes.so"));
    QFile file(textFile);
    // The file has to exist and be readable, so that loading fails on its content and not on its
    // absence.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared library\n");
    file.close();

    struct Case {
        const char *name;
        std::function<void()> arrange;
        com::HRESULT expected;
        QString detail;
    } cases[] = {
        {"not registered", [] {}, PCOM_REGDB_E_CLASSNOTREG, QStringLiteral("{7D785DF5-07C0-11D0-896C-444553540000}")},
        {"empty registration", [] { registerClass(CLSID_MessageComponent, QString()); }, PCOM_REGDB_E_CLASSNOTREG,
         QStringLiteral("the registry names no library")},
        {"missing file", [&] { registerClass(CLSID_MessageComponent, missing); }, PCOM_CO_E_DLLNOTFOUND, missing},
        {"not a library", [&] { registerClass(CLSID_MessageComponent, textFile); }, PCOM_CO_E_ERRORINDLL, textFile},
        {"no DllGetClassObject", [] { registerClass(CLSID_MessageComponent, QStringLiteral(NO_ENTRY_POINT_PATH)); },
         PCOM_CO_E_ERRORINDLL, QStringLiteral("exports no DllGetClassObject")},
        {"interface not offered", [] { registerTestComponent(); probe().offersInterface = false; }, PCOM_E_NOINTERFACE,
         QStringLiteral("{7D785DF1-07C0-11D0-896C-444553540000}")},
        {"unreadable registry", [] {
             // The lambda returns nothing, as ASSERT_TRUE requires; a failure here leaves only the
             // lambda, and the loop goes on with its checks.
             QFile registry(platform::userRegistryPath());
             ASSERT_TRUE(registry.open(QIODevice::WriteOnly));
             registry.write("this is no registry file\n");
         }, PCOM_REGDB_E_READREGDB, QString()},
    };
    for (const Case &c : cases) {
        // The fixture ran SetUp once for the whole test. Running it again for each case unloads
        // the library, clears the registry and resets the probe, so offersInterface set to false
        // does not reach the next case.
        SetUp();
        c.arrange();
        com::HRESULT hr;
        auto component = createComponent(&hr);
        EXPECT_EQ(hr, c.expected) << c.name << ": " << com::lastCreateFailure();
        EXPECT_FALSE(component) << c.name;
        EXPECT_TRUE(QString::fromStdString(com::lastCreateFailure()).contains(c.detail))
            << c.name << ": " << com::lastCreateFailure();
        // This matters most for the interface that is not offered: there the object is created
        // before its QueryInterface refuses, and it must be freed again.
        EXPECT_EQ(probe().alive, 0) << c.name;
    }
}

TEST_F(ComponentLibrary, PassesTheClassObjectsOwnRefusals)
{
    // The registration is valid and the library loads, but its DllGetClassObject knows a different
    // class.
    registerClass(otherClass, QStringLiteral(TEST_COMPONENT_PATH));
    // Starts as a non-null address, so the null check below proves that the failed call cleared
    // it.
    void *object = &object;
    EXPECT_EQ(com::CoCreateInstance(otherClass, nullptr, PCOM_CLSCTX_INPROC_SERVER, com::IID_IUnknown, &object),
              PCOM_CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);

    registerTestComponent();
    com::IUnknown *fakeOuter = reinterpret_cast<com::IUnknown *>(&object); // refused before it is used
    EXPECT_EQ(com::CoCreateInstance(CLSID_MessageComponent, fakeOuter, PCOM_CLSCTX_INPROC_SERVER, com::IID_IUnknown,
                                    &object), PCOM_CLASS_E_NOAGGREGATION);
    EXPECT_EQ(probe().alive, 0);
}

TEST_F(ComponentLibrary, RefusesBadArguments)
{
    registerTestComponent();
    EXPECT_EQ(com::CoCreateInstance(CLSID_MessageComponent, nullptr, PCOM_CLSCTX_INPROC_SERVER, com::IID_IUnknown,
                                    nullptr), PCOM_E_POINTER);
    // The class is registered as an in-process server only, so asking for this context alone finds
    // nothing to create.
    constexpr com::DWORD localServer = 0x4;
    void *object = &object;
    EXPECT_EQ(com::CoCreateInstance(CLSID_MessageComponent, nullptr, localServer, com::IID_IUnknown, &object),
              PCOM_REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    // Both calls are refused before the library is loaded.
    EXPECT_EQ(probe().loads, 0);
}
