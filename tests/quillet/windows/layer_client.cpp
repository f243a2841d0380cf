// Our component layer on the client side of a component built against the system's own headers
// (system_component.cpp): the library loaded by path, its class object asked for MessageComponent,
// ShowMessage called early and late bound with this layer's strings, and the result the component
// allocated freed through this layer's VARIANT helpers. The same calls then reach the sample.
// Usage: layer_client LIBRARY CALLS

#include "message_component/i_message_component.h"
#include "platform/com/com_ptr.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Decides the exit code at the end of main.
int g_failures = 0;

// Records a failed check and lets the run go on, so callers must return themselves where later
// steps depend on the result. `hr` is printed only when it is a failure code and does not affect
// the verdict.
void expect(bool condition, const char *what, com::HRESULT hr = PCOM_S_OK)
{
    std::printf("%s %s", condition ? "ok  " : "FAIL", what);
    if (PCOM_FAILED(hr))
        std::printf(" (0x%08lX)", static_cast<unsigned long>(hr));
    std::printf("\n");
    if (!condition)
        ++g_failures;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    std::setvbuf(stdout, nullptr, _IONBF, 0); // every line out before a crash could hide it
    const long calls = std::atol(argv[2]);
    std::printf("layer client, %d-bit, %s, %ld calls each\n", int(sizeof(void *) * 8), argv[1], calls);
    HMODULE library = LoadLibraryA(argv[1]);
    if (!library)
        return expect(false, "LoadLibrary"), 1;
    // The step through void * avoids compiler warnings about casting between unrelated function
    // types.
    const auto getClassObject =
        reinterpret_cast<com::DllGetClassObjectFunction>(reinterpret_cast<void *>(GetProcAddress(library, "DllGetClassObject")));
    // In a 32-bit build a stdcall function is decorated by default, here as _DllGetClassObject@12,
    // and the lookup by plain name then fails unless the library exports that name explicitly.
    expect(getClassObject != nullptr, "DllGetClassObject found under its plain name");
    if (!getClassObject)
        return 1;
    {
        // The block ends the lives of `factory` and `component` before DllCanUnloadNow is asked
        // and the library freed; released later, they would call into code that is gone.
        com::ComPtr<com::IClassFactory> factory;
        com::HRESULT hr = getClassObject(CLSID_MessageComponent, com::IID_IClassFactory, factory.put());
        expect(hr == PCOM_S_OK, "DllGetClassObject", hr);
        com::ComPtr<IMessageComponent> component;
        // Without a factory, `hr` keeps the error of the previous step, so that is the one
        // printed.
        hr = factory ? factory->CreateInstance(nullptr, IID_IMessageComponent, component.put()) : hr;
        expect(hr == PCOM_S_OK && component, "CreateInstance", hr);
        if (!component)
            return 1;

        const com::Bstr early(u"early bound");
        long succeeded = 0;
        // Only an exact PCOM_S_OK adds one; another success code counts as a miss. The same string
        // serves each call, as an input argument stays the caller's.
        for (long i = 0; i < calls; ++i)
            succeeded += component->ShowMessage(early.get()) == PCOM_S_OK;
        expect(succeeded == calls, "early-bound ShowMessage calls");

        // A writable array, because LPOLESTR points to characters that are not const.
        char16_t name[] = u"ShowMessage";
        com::LPOLESTR names[] = {name};
        com::DISPID id = PCOM_DISPID_UNKNOWN;
        hr = component->GetIDsOfNames(com::GUID_NULL, names, 1, 0, &id);
        expect(hr == PCOM_S_OK && id == DISPID_ShowMessage, "GetIDsOfNames", hr);
        com::VARIANT argument;
        com::VariantInit(&argument);
        argument.vt = PCOM_VT_BSTR;
        // Owned by `argument` through all the calls and freed by the VariantClear after the loop.
        argument.bstrVal = com::SysAllocString(u"late bound");
        succeeded = 0;
        bool echoed = true;
        for (long i = 0; i < calls; ++i) {
            com::VARIANT result;
            com::VariantInit(&result);
            // One positional argument and no named ones.
            com::DISPPARAMS params{&argument, nullptr, 1, 0};
            succeeded += component->Invoke(id, com::GUID_NULL, 0, PCOM_DISPATCH_METHOD, &params, &result, nullptr,
                                           nullptr) == PCOM_S_OK;
            // Once false it stays false, so a single wrong result fails the check. The type is
            // tested first, since `bstrVal` means something only in a BSTR variant.
            echoed = echoed && result.vt == PCOM_VT_BSTR
                && std::u16string_view(result.bstrVal, com::SysStringLen(result.bstrVal)) == u"late bound";
            com::VariantClear(&result); // a string the component allocated, freed by this module
        }
        expect(succeeded == calls && echoed, "late-bound Invoke calls, their results freed by the caller");
        com::VariantClear(&argument);

        com::VARIANT variable;
        com::VariantInit(&variable);
        variable.vt = PCOM_VT_I4;
        variable.lVal = 42;
        com::VARIANT byReference;
        com::VariantInit(&byReference);
        byReference.vt = PCOM_VT_VARIANT | PCOM_VT_BYREF;
        // Only an address: `variable` must outlive the call, and clearing `byReference` would not
        // touch it.
        byReference.pvarVal = &variable;
        com::VARIANT result;
        com::VariantInit(&result);
        com::DISPPARAMS params{&byReference, nullptr, 1, 0};
        hr = component->Invoke(id, com::GUID_NULL, 0, PCOM_DISPATCH_METHOD, &params, &result, nullptr, nullptr);
        com::VARIANT ours;
        com::VariantInit(&ours);
        // The same reference is converted twice, by the component into `result` and by this layer
        // into `ours`. For 42 both should hold "42"; comparing them to each other keeps the
        // expected text out of the test.
        const bool same = PCOM_SUCCEEDED(com::VariantChangeType(&ours, &byReference, 0, PCOM_VT_BSTR))
            && result.vt == PCOM_VT_BSTR
            && std::u16string_view(result.bstrVal, com::SysStringLen(result.bstrVal))
                == std::u16string_view(ours.bstrVal, com::SysStringLen(ours.bstrVal));
        expect(hr == PCOM_S_OK && same, "a number by reference: the system's text and ours agree", hr);
        com::VariantClear(&result);
        com::VariantClear(&ours);
    }
    using CanUnload = com::DllCanUnloadNowFunction;
    const auto canUnload = reinterpret_cast<CanUnload>(reinterpret_cast<void *>(GetProcAddress(library, "DllCanUnloadNow")));
    // Meaningful only here, after the block has released the objects: a reference still counted in
    // the library would give another answer than PCOM_S_OK.
    expect(canUnload && canUnload() == PCOM_S_OK, "DllCanUnloadNow once everything is released");
    FreeLibrary(library);
    std::printf("layer client: %d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
