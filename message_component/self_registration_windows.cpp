// The library registers itself for the current user, as the system's registration tool expects
// of a component: below HKEY_CURRENT_USER\Software\Classes, the keys registration.h names, for
// this library's own path.

#include "message_component/i_message_component.h"
#include "message_component/registration.h"

#include <windows.h>

#include <string>

namespace {

// Two steps, so that a macro argument is expanded before L is pasted to it:
// WIDE(MESSAGE_COMPONENT_NAME) becomes L"MessageComponent", where WIDE_ alone would make the
// unknown name LMESSAGE_COMPONENT_NAME.
#define WIDE_(text) L##text
#define WIDE(text) WIDE_(text)

std::wstring clsidText()
{
    // Widening character by character is enough because a GUID's text is plain ASCII.
    const std::string text = com::guidToString(CLSID_MessageComponent);
    return {text.begin(), text.end()};
}

const std::wstring classesKey = L"Software\\Classes\\";

// Wraps a Win32 error in the HRESULT form for such errors: ERROR_ACCESS_DENIED, 5, becomes
// 0x80070005, which PCOM_FAILED recognises.
PCOM_HRESULT statusOf(LSTATUS status)
{
    return status == ERROR_SUCCESS ? PCOM_S_OK : PCOM_HRESULT(0x80070000u | (DWORD(status) & 0xFFFF));
}

// Creates the key or opens the existing one, then overwrites the value; a null `name` sets the
// key's default value.
PCOM_HRESULT setText(const std::wstring &key, const wchar_t *name, const std::wstring &value)
{
    HKEY handle = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                                     nullptr);
    if (status == ERROR_SUCCESS) {
        // The size is in bytes and includes the closing zero: "Both" takes (4 + 1) * 2 = 10.
        status = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                DWORD((value.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(handle);
    }
    return statusOf(status);
}

std::wstring ownPath()
{
    HMODULE self = nullptr;
    // Finds the module by an address inside it, so the answer is this library and not the host
    // program. The reference count is left alone, so there is no handle to free.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<const wchar_t *>(&ownPath), &self))
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer's size means the path was cut, so the buffer doubles, from
        // 260 to 520 and on, until the path fits with its closing zero.
        if (length < path.size())
            return path.substr(0, length);
        path.resize(path.size() * 2);
    }
}

// The ProgID key when it names this class, so another class's registration is never removed.
bool progIdNamesThisClass(const std::wstring &progIdKey)
{
    wchar_t named[64] = {};
    // One unit is held back, so the text ends in a zero in any case. A value too long for the
    // buffer makes the read fail, which counts as another class's.
    DWORD size = sizeof named - sizeof(wchar_t);
    return RegGetValueW(HKEY_CURRENT_USER, (progIdKey + L"\\CLSID").c_str(), nullptr, RRF_RT_REG_SZ, nullptr, named,
                        &size) == ERROR_SUCCESS
        && _wcsicmp(named, clsidText().c_str()) == 0;
}

} // namespace

PCOM_EXPORT PCOM_HRESULT PCOM_CALL DllRegisterServer()
{
    try {
        const std::wstring path = ownPath();
        if (path.empty())
            return PCOM_E_UNEXPECTED;
        const std::wstring classKey = classesKey + L"CLSID\\" + clsidText();
        const std::wstring progIdKey = classesKey + WIDE(MESSAGE_COMPONENT_PROGID);
        const struct {
            std::wstring key;
            const wchar_t *name;
            std::wstring value;
        } values[] = {
            {classKey, nullptr, WIDE(MESSAGE_COMPONENT_NAME)},
            {classKey + L"\\InprocServer32", nullptr, path},
            {classKey + L"\\InprocServer32", L"ThreadingModel", WIDE(MESSAGE_COMPONENT_THREADING)},
            {classKey + L"\\ProgID", nullptr, WIDE(MESSAGE_COMPONENT_PROGID)},
            {progIdKey, nullptr, WIDE(MESSAGE_COMPONENT_NAME)},
            {progIdKey + L"\\CLSID", nullptr, clsidText()},
        };
        // Stops at the first value that cannot be written and returns its error. The ProgID's link
        // to the class comes last, after the class key it names is filled in.
        for (const auto &value : values)
            if (const PCOM_HRESULT hr = setText(value.key, value.name, value.value); PCOM_FAILED(hr))
                return hr;
        return PCOM_S_OK;
    } catch (...) {
        return PCOM_E_OUTOFMEMORY;
    }
}

PCOM_EXPORT PCOM_HRESULT PCOM_CALL DllUnregisterServer()
{
    try {
        const std::wstring progIdKey = classesKey + WIDE(MESSAGE_COMPONENT_PROGID);
        // Tested before the class key goes; a ProgID key that is absent or names another class is
        // left alone.
        if (progIdNamesThisClass(progIdKey))
            RegDeleteTreeW(HKEY_CURRENT_USER, progIdKey.c_str());
        const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, (classesKey + L"CLSID\\" + clsidText()).c_str());
        // Only the class key decides the result: when it was not there, the answer is
        // PCOM_S_FALSE, a success code, so removing twice is no error.
        return status == ERROR_FILE_NOT_FOUND ? PCOM_S_FALSE : statusOf(status);
    } catch (...) {
        return PCOM_E_OUTOFMEMORY;
    }
}
