// The C and the C++ declarations of the component contract describe one binary layout: the
// structures agree field by field at compile time, and a component written in C shows at run
// time that each C++ interface method reaches the table entry of the same name.
#include "component_fixture.h"

#include "platform/com/interfaces_c.h"

#include <dlfcn.h>

#include <functional>
#include <memory>

// Compares offsets only; a field that changed its type but not its place passes here, which is why
// the structure sizes are asserted as well.
#define SAME_FIELD(cpp, c, field) (offsetof(cpp, field) == offsetof(c, field))

static_assert(sizeof(com::GUID) == sizeof(PCOM_GUID) && SAME_FIELD(com::GUID, PCOM_GUID, Data2)
              && SAME_FIELD(com::GUID, PCOM_GUID, Data3) && SAME_FIELD(com::GUID, PCOM_GUID, Data4));
static_assert(sizeof(com::VARIANT) == sizeof(PCOM_VARIANT) && SAME_FIELD(com::VARIANT, PCOM_VARIANT, wReserved3)
              && SAME_FIELD(com::VARIANT, PCOM_VARIANT, bstrVal) && SAME_FIELD(com::VARIANT, PCOM_VARIANT, pdispVal));
static_assert(sizeof(com::DISPPARAMS) == sizeof(PCOM_DISPPARAMS) && SAME_FIELD(com::DISPPARAMS, PCOM_DISPPARAMS, cArgs)
              && SAME_FIELD(com::DISPPARAMS, PCOM_DISPPARAMS, cNamedArgs));
static_assert(sizeof(com::EXCEPINFO) == sizeof(PCOM_EXCEPINFO)
              && SAME_FIELD(com::EXCEPINFO, PCOM_EXCEPINFO, bstrSource)
              && SAME_FIELD(com::EXCEPINFO, PCOM_EXCEPINFO, dwHelpContext)
              && SAME_FIELD(com::EXCEPINFO, PCOM_EXCEPINFO, pfnDeferredFillIn)
              && SAME_FIELD(com::EXCEPINFO, PCOM_EXCEPINFO, scode));
// An interface pointer is the address of one pointer to the table; the tables have one pointer
// an entry: IUnknown's three, IClassFactory's two more, IDispatch's four more.
static_assert(sizeof(PCOM_IUnknown) == sizeof(void *) && sizeof(PCOM_IUnknownVtbl) == 3 * sizeof(void *));
static_assert(sizeof(PCOM_IClassFactoryVtbl) == 5 * sizeof(void *) && sizeof(PCOM_IDispatchVtbl) == 7 * sizeof(void *));
static_assert(sizeof(com::IUnknown) == sizeof(void *) && sizeof(IMessageComponent) == sizeof(void *));

namespace {

using AbiLayout = ComponentTest;

// The entries that ran since the last call, and forgets them.
std::vector<std::string> takeCalls()
{
    // Emptying the list on each read lets a check see just the calls made after the previous one.
    return std::exchange(quilletTestProbe()->calls, {});
}

} // namespace

TEST_F(AbiLayout, EachMessageComponentMethodReachesItsOwnSlot)
{
    registerTestComponent();
    const auto component = createComponent();
    ASSERT_TRUE(component) << com::lastCreateFailure();
    // Creating the object already ran CreateInstance, QueryInterface and Release in the component,
    // so these are dropped before the slots are checked.
    takeCalls();

    IMessageComponent *object = component.get();
    void *other = nullptr;
    com::UINT count = 1;
    com::ITypeInfo *info = nullptr;
    com::DISPID id = 0;
    com::DISPPARAMS params{};
    const com::Bstr text(u"slot");
    // The cases run in order on one object and their references must balance. The count goes from
    // 1 to 2 with QueryInterface, to 3 with AddRef and back to 2 with Release. Without the AddRef
    // case, the final Release below would free the object while component still holds it.
    struct Case {
        const char *entry;
        std::function<void()> call;
    } cases[] = {
        {"QueryInterface", [&] { object->QueryInterface(com::IID_IUnknown, &other); }},
        {"AddRef", [&] { object->AddRef(); }},
        {"Release", [&] { object->Release(); }},
        {"GetTypeInfoCount", [&] { object->GetTypeInfoCount(&count); }},
        {"GetTypeInfo", [&] { object->GetTypeInfo(0, 0, &info); }},
        {"GetIDsOfNames", [&] { object->GetIDsOfNames(com::GUID_NULL, nullptr, 0, 0, &id); }},
        {"Invoke", [&] { object->Invoke(1, com::GUID_NULL, 0, PCOM_DISPATCH_METHOD, &params, nullptr, nullptr,
                                        nullptr); }},
        {"ShowMessage", [&] { object->ShowMessage(text.get()); }},
    };
    for (const Case &c : cases) {
        c.call();
        // The whole list is compared, so a call that reaches a neighbouring slot fails, and so
        // does one that runs a second entry.
        EXPECT_EQ(takeCalls(), std::vector<std::string>{c.entry});
    }
    // Gives back the reference that the QueryInterface case stored in other.
    static_cast<com::IUnknown *>(other)->Release();
    // count started at 1, so zero proves that the method wrote through the pointer.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(probe().received, std::vector<std::u16string>{u"slot"});
}

TEST_F(AbiLayout, EachClassFactoryMethodReachesItsOwnSlot)
{
    // Declared before factory so that it is destroyed after it: the factory's last Release runs
    // code inside this library, which must still be loaded then.
    const std::unique_ptr<void, int (*)(void *)> library(dlopen(TEST_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL), &dlclose);
    ASSERT_TRUE(library) << dlerror();
    const auto getClassObject =
        reinterpret_cast<com::DllGetClassObjectFunction>(dlsym(library.get(), "DllGetClassObject"));
    ASSERT_TRUE(getClassObject);
    com::ComPtr<com::IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_MessageComponent, com::IID_IClassFactory, factory.put()), PCOM_S_OK);
    // DllGetClassObject goes through the class object's QueryInterface, which has already been
    // recorded.
    takeCalls();

    void *object = nullptr;
    // AddRef and Release cancel out, as do the two LockServer calls, so only the reference taken
    // by QueryInterface is left to release after the loop.
    struct Case {
        const char *entry;
        std::function<void()> call;
    } cases[] = {
        {"QueryInterface", [&] { factory->QueryInterface(com::IID_IUnknown, &object); }},
        {"AddRef", [&] { factory->AddRef(); }},
        {"Release", [&] { factory->Release(); }},
        {"LockServer", [&] { factory->LockServer(1); }},
        {"LockServer", [&] { factory->LockServer(0); }},
    };
    for (const Case &c : cases) {
        c.call();
        EXPECT_EQ(takeCalls(), std::vector<std::string>{c.entry});
    }
    static_cast<com::IUnknown *>(object)->Release();
    takeCalls();

    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMessageComponent, &object), PCOM_S_OK);
    // CreateInstance also calls QueryInterface and Release on the new object, and these are
    // recorded after it, so only the first entry is compared.
    EXPECT_EQ(takeCalls().front(), "CreateInstance");
    // This is the object's only reference, so it is freed here, before the library closes.
    static_cast<IMessageComponent *>(object)->Release();
}
