// MessageComponent: an in-process component whose ShowMessage shows the text it is given in a
// message box of its own and returns when the box is closed. Its registration entry points are
// in self_registration_*.cpp.

#include "message_component/i_message_component.h"
#include "message_component/message_box.h"

#include <atomic>
#include <new>
#include <string_view>

namespace {

std::atomic<long> g_objects{0}; // live MessageComponent objects
std::atomic<long> g_locks{0};   // references to the class object and LockServer locks

// Folds only A to Z, so no locale plays a part. `name` must end in a zero unit: a shorter name
// fails there, since zero differs from the expected character, and nothing past it is read. "show"
// fails on its fifth step, zero against m.
bool equalsIgnoringCase(const com::OLECHAR *name, std::u16string_view expected)
{
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    for (char16_t c : expected)
        if (fold(*name++) != fold(c))
            return false;
    // "ShowMessages" matches all eleven expected characters and fails here, on its extra s.
    return *name == u'\0';
}

// Starts with one reference, which belongs to the code that created it, and deletes itself when
// the count reaches zero. Construction and destruction also move g_objects, which DllCanUnloadNow
// reads.
class MessageComponent final : public IMessageComponent {
public:
    MessageComponent() { ++g_objects; }
    ~MessageComponent() { --g_objects; }

    com::HRESULT PCOM_CALL QueryInterface(const com::IID &riid, void **object) override
    {
        if (!object)
            return PCOM_E_POINTER;
        // The interfaces form a single chain of inheritance, so one pointer serves all three, and
        // asking for IUnknown gives the same address each time, as COM's identity rule requires.
        if (riid == com::IID_IUnknown || riid == com::IID_IDispatch || riid == IID_IMessageComponent) {
            *object = static_cast<IMessageComponent *>(this);
            AddRef();
            return PCOM_S_OK;
        }
        *object = nullptr;
        return PCOM_E_NOINTERFACE;
    }
    com::ULONG PCOM_CALL AddRef() override { return ++m_references; }
    com::ULONG PCOM_CALL Release() override
    {
        // The new count is kept in a local because no member may be touched after the delete.
        const com::ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    com::HRESULT PCOM_CALL GetTypeInfoCount(com::UINT *count) override
    {
        if (!count)
            return PCOM_E_POINTER;
        *count = 0; // no type information: callers bind by name
        return PCOM_S_OK;
    }
    com::HRESULT PCOM_CALL GetTypeInfo(com::UINT, com::LCID, com::ITypeInfo **info) override
    {
        if (info)
            *info = nullptr;
        return PCOM_E_NOTIMPL;
    }

    com::HRESULT PCOM_CALL GetIDsOfNames(const com::IID &riid, com::LPOLESTR *names, com::UINT count, com::LCID,
                                         com::DISPID *ids) override
    {
        if (riid != com::GUID_NULL)
            return PCOM_DISP_E_UNKNOWNINTERFACE;
        if (!names || !ids || count == 0 || !names[0])
            return PCOM_E_INVALIDARG;
        com::HRESULT result = PCOM_S_OK;
        // names[0] is the method; any further names would be its arguments.
        ids[0] = equalsIgnoringCase(names[0], u"ShowMessage") ? DISPID_ShowMessage : PCOM_DISPID_UNKNOWN;
        if (ids[0] == PCOM_DISPID_UNKNOWN)
            result = PCOM_DISP_E_UNKNOWNNAME;
        for (com::UINT i = 1; i < count; ++i) { // ShowMessage takes its one argument by position only
            ids[i] = PCOM_DISPID_UNKNOWN;
            result = PCOM_DISP_E_UNKNOWNNAME;
        }
        return result;
    }

    com::HRESULT PCOM_CALL Invoke(com::DISPID member, const com::IID &riid, com::LCID, com::WORD flags,
                                  com::DISPPARAMS *params, com::VARIANT *result, com::EXCEPINFO *,
                                  com::UINT *argumentError) override
    {
        if (riid != com::GUID_NULL)
            return PCOM_DISP_E_UNKNOWNINTERFACE;
        // A bit test, not equality: a caller that sets the property-get bit beside the method bit
        // still gets through.
        if (member != DISPID_ShowMessage || !(flags & PCOM_DISPATCH_METHOD))
            return PCOM_DISP_E_MEMBERNOTFOUND;
        if (!params)
            return PCOM_E_INVALIDARG;
        if (params->cNamedArgs != 0)
            return PCOM_DISP_E_NONAMEDARGS;
        if (params->cArgs != 1)
            return PCOM_DISP_E_BADPARAMCOUNT;
        if (!params->rgvarg)
            return PCOM_E_INVALIDARG;
        // The text as a script host passes it too: by reference (a variable), or as a number.
        com::VARIANT text;
        com::VariantInit(&text);
        // Converts into a local variant, so the caller's argument stays as it was and the copy is
        // ours to clear once the box has closed.
        const com::HRESULT converted = com::VariantChangeType(&text, &params->rgvarg[0], 0, PCOM_VT_BSTR);
        if (PCOM_FAILED(converted)) {
            if (argumentError)
                *argumentError = 0;
            return converted == PCOM_E_OUTOFMEMORY ? converted : PCOM_DISP_E_TYPEMISMATCH;
        }
        // The method yields no value, so the caller gets an empty variant. It is initialised, not
        // cleared, since an output variant may hold garbage that must not be freed.
        if (result)
            com::VariantInit(result);
        const com::HRESULT shown = ShowMessage(text.bstrVal);
        com::VariantClear(&text);
        return shown;
    }

    com::HRESULT PCOM_CALL ShowMessage(com::BSTR text) override
    {
        // No exception may leave the component: the caller may not be C++ at all.
        try {
            // A null BSTR counts as an empty string, for which SysStringLen gives 0. The length
            // comes from the BSTR itself, not from a search for a zero, so embedded zeros reach
            // messageText.
            return showMessageBox(messageText({text ? text : u"", com::SysStringLen(text)}));
        } catch (const std::bad_alloc &) {
            return PCOM_E_OUTOFMEMORY;
        } catch (...) {
            return PCOM_E_FAIL;
        }
    }

private:
    std::atomic<com::ULONG> m_references{1};
};

// One class object for the life of the library; its references keep the library loaded.
class MessageComponentFactory final : public com::IClassFactory {
public:
    com::HRESULT PCOM_CALL QueryInterface(const com::IID &riid, void **object) override
    {
        if (!object)
            return PCOM_E_POINTER;
        if (riid == com::IID_IUnknown || riid == com::IID_IClassFactory) {
            *object = static_cast<com::IClassFactory *>(this);
            AddRef();
            return PCOM_S_OK;
        }
        *object = nullptr;
        return PCOM_E_NOINTERFACE;
    }
    // Shares its count with LockServer, and reaching zero deletes nothing: the object is static.
    com::ULONG PCOM_CALL AddRef() override { return com::ULONG(++g_locks); }
    com::ULONG PCOM_CALL Release() override { return com::ULONG(--g_locks); }

    com::HRESULT PCOM_CALL CreateInstance(com::IUnknown *outer, const com::IID &riid, void **object) override
    {
        if (!object)
            return PCOM_E_POINTER;
        *object = nullptr;
        if (outer)
            return PCOM_CLASS_E_NOAGGREGATION;
        auto *component = new (std::nothrow) MessageComponent;
        if (!component)
            return PCOM_E_OUTOFMEMORY;
        // On success the count goes from 1 to 2 here and back to 1 below, leaving the client the
        // sole owner. For an unknown interface it stays 1, and the Release below deletes the
        // component.
        const com::HRESULT hr = component->QueryInterface(riid, object);
        component->Release();
        return hr;
    }
    com::HRESULT PCOM_CALL LockServer(com::BOOL lock) override
    {
        lock ? ++g_locks : --g_locks;
        return PCOM_S_OK;
    }
};

MessageComponentFactory g_factory;

} // namespace

PCOM_EXPORT com::HRESULT PCOM_CALL DllGetClassObject(const com::CLSID &clsid, const com::IID &riid, void **object)
{
    if (!object)
        return PCOM_E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_MessageComponent)
        return PCOM_CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, object);
}

PCOM_EXPORT com::HRESULT PCOM_CALL DllCanUnloadNow()
{
    // A client may release the class object and keep a component, leaving g_locks at 0 and
    // g_objects at 1: the library must then stay loaded, so both counts are tested.
    return g_objects == 0 && g_locks == 0 ? PCOM_S_OK : PCOM_S_FALSE;
}
