/*
 * Tests the real message component through its C++ interface, through IDispatch and finally
 * through Form1. ShowMessage blocks until its box is closed, so a test first sets up a
 * MessageBoxCloser, whose timer runs in the box's own event loop, closes the box and notes what it
 * said. After the call returns, the noted texts are compared. The fixture registers the
 * component's library, and libraryLoaded tells whether it is still in the process.
 */
#include "component_fixture.h"

#include "platform/com/com_ptr.h"
#include "quillet/form1.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>

#include <atomic>
#include <thread>

namespace {

constexpr com::HRESULT notYetReturned = 1234; // no status any call returns

// Waits for message boxes while a call runs, and closes each with OK after noting its texts.
class MessageBoxCloser {
public:
    MessageBoxCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // No message box is open at this tick; the timer repeats and looks again 10 ms later.
            if (!box)
                return;
            // The texts are read before the click, because the click ends the box and lets the
            // blocked call continue.
            titles.append(box->windowTitle());
            texts.append(box->text());
            informativeTexts.append(box->informativeText());
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start(10);
    }
    QStringList titles, texts, informativeTexts;

private:
    QTimer m_timer;
};

bool libraryLoaded(const char *path)
{
    // RTLD_NOLOAD gives a handle only if the library is already loaded, but that handle counts as
    // a further reference. Without the dlclose below, asking would itself keep the library loaded.
    void *handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

class MessageComponentTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        registerClass(CLSID_MessageComponent, QStringLiteral(MESSAGE_COMPONENT_PATH));
    }

    // A failure is reported here but still returns an empty pointer, so the tests assert on the
    // result before they use it.
    static com::ComPtr<IMessageComponent> create()
    {
        com::ComPtr<IMessageComponent> component;
        EXPECT_EQ(com::CoCreateInstance(CLSID_MessageComponent, nullptr, PCOM_CLSCTX_INPROC_SERVER,
                                        IID_IMessageComponent, component.put()), PCOM_S_OK)
            << com::lastCreateFailure();
        return component;
    }
};

} // namespace

TEST_F(MessageComponentTest, ShowsTheTextInItsOwnBoxUntilClosed)
{
    auto component = create();
    ASSERT_TRUE(component);
    MessageBoxCloser closer;
    // The length 14 is 5 + 1 + 8 units, with the zero in the middle counted. Without it the text
    // would end after the fifth letter.
    const com::Bstr text(std::u16string_view(u"Grüße\0und mehr", 14));
    EXPECT_EQ(component->ShowMessage(text.get()), PCOM_S_OK);
    EXPECT_EQ(closer.titles, QStringList{"MessageComponent"});
    EXPECT_EQ(closer.texts, QStringList{QString::fromUtf8("Grüße\u2400und mehr")}) << "zeros are shown as signs";
    // A null BSTR is a valid empty string, so a box with no text is expected rather than an error.
    EXPECT_EQ(component->ShowMessage(nullptr), PCOM_S_OK);
    EXPECT_EQ(closer.texts.last(), "");
}

TEST_F(MessageComponentTest, ShowsTheStartOfALongText)
{
    auto component = create();
    ASSERT_TRUE(component);
    MessageBoxCloser closer;
    // 1048576 units go in. The box shows the first 4000 followed by an ellipsis (U+2026), and its
    // informative text gives the full length.
    const com::Bstr text(std::u16string(1 << 20, u'x'));
    EXPECT_EQ(component->ShowMessage(text.get()), PCOM_S_OK);
    ASSERT_EQ(closer.texts.size(), 1);
    EXPECT_EQ(closer.texts.front(), QString(4000, u'x') + QChar(0x2026));
    EXPECT_TRUE(closer.informativeTexts.front().contains("1048576 characters"));
}

TEST_F(MessageComponentTest, ShowMessageIsReachableByName)
{
    auto component = create();
    ASSERT_TRUE(component);
    com::ComPtr<com::IDispatch> dispatch;
    ASSERT_EQ(component->QueryInterface(com::IID_IDispatch, dispatch.put()), PCOM_S_OK);

    // The name is written in another case on purpose, as names are matched without regard to it.
    // It is an array because LPOLESTR points to characters that are not const.
    char16_t name[] = u"showMESSAGE";
    com::LPOLESTR names[] = {name};
    com::DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(com::GUID_NULL, names, 1, 0, &id), PCOM_S_OK);
    EXPECT_EQ(id, DISPID_ShowMessage);
    // One letter too many must not match, and the id from the successful lookup has to be
    // overwritten with DISPID_UNKNOWN.
    char16_t unknown[] = u"ShowMessages";
    names[0] = unknown;
    EXPECT_EQ(dispatch->GetIDsOfNames(com::GUID_NULL, names, 1, 0, &id), PCOM_DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, PCOM_DISPID_UNKNOWN);

    MessageBoxCloser closer;
    com::Bstr text(u"late bound");
    com::VARIANT argument{};
    argument.vt = PCOM_VT_BSTR;
    argument.bstrVal = text.get();
    // One argument and no named ones. params points to argument rather than copying it, so the
    // changes to argument and params further down take effect in the later calls.
    com::DISPPARAMS params{&argument, nullptr, 1, 0};
    com::VARIANT result{};
    // Starts with a type other than empty, so the check below proves that Invoke wrote to the
    // result.
    result.vt = PCOM_VT_I4;
    EXPECT_EQ(dispatch->Invoke(DISPID_ShowMessage, com::GUID_NULL, 0, PCOM_DISPATCH_METHOD, &params, &result, nullptr,
                               nullptr), PCOM_S_OK);
    EXPECT_EQ(result.vt, PCOM_VT_EMPTY);
    EXPECT_EQ(closer.texts, QStringList{"late bound"});

    argument.vt = PCOM_VT_NULL;
    // 99 is no index of an argument here, so reading 0 afterwards shows that Invoke stored the
    // position of the bad argument.
    com::UINT badArgument = 99;
    EXPECT_EQ(dispatch->Invoke(DISPID_ShowMessage, com::GUID_NULL, 0, PCOM_DISPATCH_METHOD, &params, nullptr, nullptr,
                               &badArgument), PCOM_DISP_E_TYPEMISMATCH);
    EXPECT_EQ(badArgument, 0u);
    params.cArgs = 0;
    EXPECT_EQ(dispatch->Invoke(DISPID_ShowMessage, com::GUID_NULL, 0, PCOM_DISPATCH_METHOD, &params, nullptr, nullptr,
                               nullptr), PCOM_DISP_E_BADPARAMCOUNT);
    // The argument count is still 0 from the call above, so this call is wrong in two ways; the
    // unknown member is the error that must be reported.
    EXPECT_EQ(dispatch->Invoke(42, com::GUID_NULL, 0, PCOM_DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
              PCOM_DISP_E_MEMBERNOTFOUND);
    // Still the one box from the successful call: none of the refused calls showed anything.
    EXPECT_EQ(closer.texts.size(), 1);
}

TEST_F(MessageComponentTest, ShowMessageTakesWhatAScriptHostPasses)
{
    auto component = create();
    ASSERT_TRUE(component);
    com::Bstr text(u"a variable");
    com::BSTR held = text.get();
    com::VARIANT variable{};
    variable.vt = PCOM_VT_BSTR;
    variable.bstrVal = held;
    // Builds a zeroed VARIANT of the given type and lets set fill in the matching union member.
    const auto argument = [](com::VARTYPE vt, auto set) {
        com::VARIANT v{};
        v.vt = vt;
        set(v);
        return v;
    };
    // The first two rows refer to variable and held by pointer, so both must outlive the loop. The
    // others need converting to text: true becomes "-1", because VARIANT_TRUE is the number -1.
    const struct {
        com::VARIANT argument;
        QString shown;
    } cases[] = {
        {argument(PCOM_VT_VARIANT | PCOM_VT_BYREF, [&](auto &v) { v.pvarVal = &variable; }), "a variable"},
        {argument(PCOM_VT_BSTR | PCOM_VT_BYREF, [&](auto &v) { v.pbstrVal = &held; }), "a variable"},
        {argument(PCOM_VT_I4, [](auto &v) { v.lVal = 42; }), "42"},
        {argument(PCOM_VT_R8, [](auto &v) { v.dblVal = 2.5; }), "2.5"},
        {argument(PCOM_VT_BOOL, [](auto &v) { v.boolVal = PCOM_VARIANT_TRUE; }), "-1"},
    };
    for (const auto &c : cases) {
        MessageBoxCloser closer;
        // The rows are const while DISPPARAMS takes a pointer to a VARIANT that may be changed, so
        // each call gets a copy.
        com::VARIANT arg = c.argument;
        com::DISPPARAMS params{&arg, nullptr, 1, 0};
        EXPECT_EQ(component->Invoke(DISPID_ShowMessage, com::GUID_NULL, 0, PCOM_DISPATCH_METHOD, &params, nullptr,
                                    nullptr, nullptr), PCOM_S_OK);
        EXPECT_EQ(closer.texts, QStringList{c.shown});
    }
    EXPECT_EQ(variable.bstrVal, held) << "the caller's variable is left as it was";
    EXPECT_EQ(text.view(), u"a variable");

    // A reference to a VARIANT that is itself a reference is refused. One level, as in the first
    // row above, is followed; the second ends in a type mismatch for argument 0.
    com::VARIANT oneLevel = cases[0].argument;
    com::VARIANT twoLevels = argument(PCOM_VT_VARIANT | PCOM_VT_BYREF, [&](auto &v) { v.pvarVal = &oneLevel; });
    com::DISPPARAMS params{&twoLevels, nullptr, 1, 0};
    com::UINT badArgument = 99;
    EXPECT_EQ(component->Invoke(DISPID_ShowMessage, com::GUID_NULL, 0, PCOM_DISPATCH_METHOD, &params, nullptr,
                                nullptr, &badArgument), PCOM_DISP_E_TYPEMISMATCH);
    EXPECT_EQ(badArgument, 0u);
}

TEST_F(MessageComponentTest, ShowsTheBoxOnTheWidgetThreadWhenCalledFromAnother)
{
    auto component = create();
    ASSERT_TRUE(component);
    MessageBoxCloser closer;
    const com::Bstr text(u"from a worker");
    // Written by the worker and polled by this thread, hence atomic. The start value marks a call
    // that is still running.
    std::atomic<com::HRESULT> result{notYetReturned};
    std::thread worker([&] { result = component->ShowMessage(text.get()); });
    // Waiting this way keeps the event loop of the widget thread running, which the box and the
    // closer's timer both need; joining the worker straight away would block them. It is an
    // expectation because leaving the test with the thread not joined would end the program.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result != notYetReturned; }, 30000));
    worker.join();
    EXPECT_EQ(result, PCOM_S_OK);
    EXPECT_EQ(closer.texts, QStringList{"from a worker"});
}

TEST_F(MessageComponentTest, UnloadsOnceReleased)
{
    auto component = create();
    ASSERT_TRUE(component);
    EXPECT_TRUE(libraryLoaded(MESSAGE_COMPONENT_PATH));
    // Asks for unloading while component still holds the object, which must leave the library in
    // place. After the reset the same call has to remove it.
    com::CoFreeUnusedLibraries();
    EXPECT_TRUE(libraryLoaded(MESSAGE_COMPONENT_PATH)) << "an object is alive";
    component.reset();
    com::CoFreeUnusedLibraries();
    EXPECT_FALSE(libraryLoaded(MESSAGE_COMPONENT_PATH));
}

TEST_F(MessageComponentTest, QuilletShowsTheTypedTextWhenEnterIsPressed)
{
    Form1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    MessageBoxCloser closer;
    QTest::keyClicks(form.Text1, QStringLiteral("Hello, component"));
    // Returns only after the handler has finished, and with it the box, so the closer's texts are
    // complete on the next line.
    QTest::keyClick(form.Text1, Qt::Key_Return);
    EXPECT_EQ(closer.texts, QStringList{"Hello, component"});
    EXPECT_EQ(form.Text1->text(), "Hello, component");
    // The test never asks for unloading itself, so the form's click handling has to have released
    // the component and freed its library.
    EXPECT_FALSE(libraryLoaded(MESSAGE_COMPONENT_PATH));
}
