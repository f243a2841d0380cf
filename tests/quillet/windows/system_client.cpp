// A client of MessageComponent written against the system's own headers only, as any Windows
// program would be: it finds the class by its ProgID, creates it in a single- or multi-threaded
// apartment, and calls ShowMessage early bound (through the function table) and late bound
// (IDispatch::Invoke), then as a script host does, with a variable by reference and with numbers,
// whose shown text must be what the system's own conversion makes of them. Each box the component
// shows is closed by a thread of the client's as soon as it opens, after its text is noted.
// Usage: system_client sta|mta CALLS

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

// The component's interface, declared as a client without its header would. Outside any unnamed
// namespace: there, with no class deriving from it in this file, the optimizer may take every call
// through it for unreachable.
struct IMessageComponent : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE ShowMessage(BSTR text) = 0;
};

namespace {

const CLSID expectedClass = {0x7D785DF5, 0x07C0, 0x11D0, {0x89, 0x6C, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_IMessageComponent = {0x7D785DF1, 0x07C0, 0x11D0, {0x89, 0x6C, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

std::atomic<long> g_boxes{0};
std::wstring g_lastText; // written by the closer while a call waits for its box, read after it
std::atomic<bool> g_stop{false};
int g_failures = 0;

// Closes each box the component opens as soon as it is there, noting its text first, and waits
// for it to go, so that no box counts twice.
DWORD WINAPI closeBoxes(void *)
{
    while (!g_stop) {
        HWND box = FindWindowW(L"#32770", L"MessageComponent");
        if (!box) {
            Sleep(1);
            continue;
        }
        wchar_t text[256] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 256);
        g_lastText = text;
        ++g_boxes;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        while (IsWindow(box))
            Sleep(1);
    }
    return 0;
}

void expect(bool condition, const char *what, HRESULT hr = S_OK)
{
    std::printf("%s %s", condition ? "ok  " : "FAIL", what);
    if (FAILED(hr))
        std::printf(" (0x%08lX)", static_cast<unsigned long>(hr));
    std::printf("\n");
    if (!condition)
        ++g_failures;
}

HRESULT invokeShowMessage(IDispatch *dispatch, DISPID id, VARIANT *argument, UINT *argumentError = nullptr)
{
    DISPPARAMS params = {argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                        nullptr, argumentError);
    VariantClear(&result);
    return hr;
}

// The text the system's conversion makes of a value.
std::wstring systemText(VARIANT &value)
{
    VARIANT text;
    VariantInit(&text);
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return L"(no text)";
    std::wstring result(text.bstrVal, SysStringLen(text.bstrVal));
    VariantClear(&text);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    std::setvbuf(stdout, nullptr, _IONBF, 0); // every line out before a crash could hide it
    const bool multiThreaded = std::strcmp(argv[1], "mta") == 0;
    const long calls = std::atol(argv[2]);
    std::printf("system client, %d-bit, %s apartment, %ld calls each\n", int(sizeof(void *) * 8),
                multiThreaded ? "multi-threaded" : "single-threaded", calls);
    HRESULT hr = CoInitializeEx(nullptr, multiThreaded ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED);
    if (FAILED(hr))
        return expect(false, "CoInitializeEx", hr), 1;
    HANDLE closer = CreateThread(nullptr, 0, closeBoxes, nullptr, 0, nullptr);

    CLSID clsid = {};
    hr = CLSIDFromProgID(L"Corvale.MessageComponent", &clsid);
    expect(SUCCEEDED(hr) && IsEqualCLSID(clsid, expectedClass), "the ProgID names the class", hr);

    IMessageComponent *component = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMessageComponent,
                          reinterpret_cast<void **>(&component));
    expect(SUCCEEDED(hr) && component, "CoCreateInstance", hr);
    if (!component)
        return 1;

    BSTR early = SysAllocString(L"early bound");
    long succeeded = 0;
    g_boxes = 0;
    for (long i = 0; i < calls; ++i)
        succeeded += component->ShowMessage(early) == S_OK;
    expect(succeeded == calls && g_boxes == calls && g_lastText == L"early bound", "early-bound ShowMessage calls");
    SysFreeString(early);

    IDispatch *dispatch = nullptr;
    hr = component->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch));
    expect(SUCCEEDED(hr), "QueryInterface(IDispatch)", hr);
    OLECHAR name[] = L"ShowMessage";
    LPOLESTR names[] = {name};
    DISPID id = DISPID_UNKNOWN;
    hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    expect(SUCCEEDED(hr) && id == 1, "GetIDsOfNames(ShowMessage)", hr);

    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocString(L"late bound");
    succeeded = 0;
    g_boxes = 0;
    for (long i = 0; i < calls; ++i)
        succeeded += invokeShowMessage(dispatch, id, &argument) == S_OK;
    expect(succeeded == calls && g_boxes == calls && g_lastText == L"late bound", "late-bound Invoke calls");
    VariantClear(&argument);

    // A script host passes a variable by reference: a VARIANT that points at the variable's VARIANT.
    VARIANT variable;
    VariantInit(&variable);
    variable.vt = VT_BSTR;
    variable.bstrVal = SysAllocString(L"a script variable");
    VARIANT byReference;
    VariantInit(&byReference);
    byReference.vt = VT_VARIANT | VT_BYREF;
    byReference.pvarVal = &variable;
    hr = invokeShowMessage(dispatch, id, &byReference);
    expect(hr == S_OK && g_lastText == L"a script variable", "script host call with a variable by reference", hr);
    BSTR *byRefString = &variable.bstrVal;
    byReference.vt = VT_BSTR | VT_BYREF;
    byReference.pbstrVal = byRefString;
    hr = invokeShowMessage(dispatch, id, &byReference);
    expect(hr == S_OK && g_lastText == L"a script variable", "call with a BSTR by reference", hr);
    VariantClear(&variable);

    // Numbers, shown as the system's conversion writes them.
    VARIANT numbers[5];
    for (VARIANT &n : numbers)
        VariantInit(&n);
    numbers[0].vt = VT_I4, numbers[0].lVal = 42;
    numbers[1].vt = VT_R8, numbers[1].dblVal = 2.5;
    numbers[2].vt = VT_R8, numbers[2].dblVal = 1e20;
    numbers[3].vt = VT_BOOL, numbers[3].boolVal = VARIANT_TRUE;
    numbers[4].vt = VT_I8, numbers[4].llVal = -9000000000LL;
    for (VARIANT &n : numbers) {
        const std::wstring expected = systemText(n);
        hr = invokeShowMessage(dispatch, id, &n);
        char what[160];
        std::snprintf(what, sizeof what, "number argument of type %d shown as the system writes it (\"%ls\", shown \"%ls\")",
                      int(n.vt), expected.c_str(), g_lastText.c_str());
        expect(hr == S_OK && g_lastText == expected, what, hr);
    }

    VARIANT nothing;
    VariantInit(&nothing);
    nothing.vt = VT_NULL;
    UINT argumentError = 99;
    hr = invokeShowMessage(dispatch, id, &nothing, &argumentError);
    expect(hr == DISP_E_TYPEMISMATCH && argumentError == 0, "a Null argument: type mismatch, argument 0");

    dispatch->Release();
    component->Release();
    CoFreeUnusedLibraries();
    g_stop = true;
    WaitForSingleObject(closer, INFINITE);
    CoUninitialize();
    std::printf("system client: %d failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
