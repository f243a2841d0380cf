// MessageComponent: an in-process component whose ShowMessage shows the text it is given in a
// message box of its own and returns when the box is closed.

#include "message_component/i_message_component.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <atomic>
#include <new>
#include <string_view>

namespace {

std::atomic<long> g_objects{0}; // live MessageComponent objects
std::atomic<long> g_locks{0};   // references to the class object and LockServer locks

// A message box label lays out all of its text at once; beyond a few thousand characters it
// grows taller than any screen and slow to show, so a longer text is shown in part.
constexpr qsizetype shownLength = 4000;

QString displayText(std::u16string_view text)
{
    qsizetype length = qMin(qsizetype(text.size()), shownLength);
    if (length < qsizetype(text.size()) && QChar::isHighSurrogate(text[length - 1]))
        --length; // never split a surrogate pair
    QString shown(reinterpret_cast<const QChar *>(text.data()), length);
    shown.replace(QChar(u'\0'), QChar(0x2400)); // a visible sign for each zero unit
    if (length < qsizetype(text.size()))
        shown += QChar(0x2026);
    return shown;
}

HRESULT showMessageBox(std::u16string_view text)
{
    // The box needs the host's widget application, and only its thread may show one.
    const auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return E_UNEXPECTED;
    QMessageBox box(QMessageBox::Information, QStringLiteral("MessageComponent"), displayText(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    if (qsizetype(text.size()) > shownLength)
        box.setInformativeText(QStringLiteral("The message has %1 characters; the first %2 are shown.")
                                   .arg(text.size()).arg(shownLength));
    box.exec();
    return S_OK;
}

bool equalsIgnoringCase(const OLECHAR *name, std::u16string_view expected)
{
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    for (char16_t c : expected)
        if (fold(*name++) != fold(c))
            return false;
    return *name == u'\0';
}

class MessageComponent final : public IMessageComponent {
public:
    MessageComponent() { ++g_objects; }
    ~MessageComponent() { --g_objects; }

    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IMessageComponent) {
            *object = static_cast<IMessageComponent *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetTypeInfoCount(UINT *count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0; // no type information: callers bind by name
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }

    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
    {
        if (riid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        if (!names || !ids || count == 0 || !names[0])
            return E_INVALIDARG;
        HRESULT result = S_OK;
        ids[0] = equalsIgnoringCase(names[0], u"ShowMessage") ? DISPID_ShowMessage : DISPID_UNKNOWN;
        if (ids[0] == DISPID_UNKNOWN)
            result = DISP_E_UNKNOWNNAME;
        for (UINT i = 1; i < count; ++i) { // ShowMessage takes its one argument by position only
            ids[i] = DISPID_UNKNOWN;
            result = DISP_E_UNKNOWNNAME;
        }
        return result;
    }

    HRESULT Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *, UINT *argumentError) override
    {
        if (riid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        if (member != DISPID_ShowMessage || !(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        if (!params)
            return E_INVALIDARG;
        if (params->cNamedArgs != 0)
            return DISP_E_NONAMEDARGS;
        if (params->cArgs != 1)
            return DISP_E_BADPARAMCOUNT;
        const VARIANT &argument = params->rgvarg[0];
        BSTR text = nullptr;
        if (argument.vt == VT_BSTR) {
            text = argument.bstrVal;
        } else if (argument.vt == (VT_BSTR | VT_BYREF) && argument.pbstrVal) {
            text = *argument.pbstrVal;
        } else {
            if (argumentError)
                *argumentError = 0;
            return DISP_E_TYPEMISMATCH;
        }
        if (result)
            result->vt = VT_EMPTY;
        return ShowMessage(text);
    }

    HRESULT ShowMessage(BSTR text) override
    {
        // No exception may leave the component: the caller may not be C++ at all.
        try {
            return showMessageBox({text ? text : u"", SysStringLen(text)});
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    std::atomic<ULONG> m_references{1};
};

// One class object for the life of the library; its references keep the library loaded.
class MessageComponentFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++g_locks); }
    ULONG Release() override { return ULONG(--g_locks); }

    HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto *component = new (std::nothrow) MessageComponent;
        if (!component)
            return E_OUTOFMEMORY;
        const HRESULT hr = component->QueryInterface(riid, object);
        component->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }
};

MessageComponentFactory g_factory;

} // namespace

COM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_MessageComponent)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, object);
}

COM_EXPORT HRESULT DllCanUnloadNow()
{
    return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}
