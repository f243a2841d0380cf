/*
 * Drives a real Form1 window through its text box and button and checks both ends of a click: what
 * the test component noted in the probe, and which message boxes the form asked for. The tests
 * register a component, or deliberately a broken one, then press the button and compare. Probe
 * counts and recorded boxes build up while a test runs, so the loops compare against a running
 * number, clear the list, or remember its size beforehand.
 */
#include "component_fixture.h"

#include "platform/widgets/message_box.h"
#include "quillet/form1.h"
#include "support/captions.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// A fresh window per test; its message boxes are recorded instead of shown.
class Form1Test : public ComponentTest {
protected:
    Form1Test() { platform::setMessageBoxes(&form, &scripts); }

    // Declared before form, so it is built first and destroyed last; the pointer handed to
    // setMessageBoxes stays valid for as long as the window exists.
    platform::MessageBoxScripts scripts;
    Form1 form;
    platform::ScriptedMessageBoxes boxes{scripts};
};

std::u16string unitsOf(const QString &text)
{
    // Passes the size explicitly, so the copy does not end at a zero inside the text. A QChar is
    // one UTF-16 unit, which makes size() the right count.
    return std::u16string(reinterpret_cast<const char16_t *>(text.constData()), text.size());
}

} // namespace

TEST_F(Form1Test, HasTheGivenLayout)
{
    EXPECT_EQ(form.windowTitle(), "Quillet App");
    EXPECT_EQ(form.geometry(), QRect(76, 92, 498, 86));
    EXPECT_EQ(form.Text1->geometry(), QRect(104, 8, 345, 19));
    EXPECT_EQ(form.Command1->geometry(), QRect(8, 8, 89, 25));
    EXPECT_EQ(form.Command1->text(), "&Show Message");
    EXPECT_TRUE(form.Command1->isDefault());
    EXPECT_EQ(form.Text1->text(), "");
}

TEST_F(Form1Test, ShowsTheButtonsCaptionWhole)
{
    form.show();
    EXPECT_EQ(tests::captionsCutOff(form), "");
}

TEST_F(Form1Test, EveryWayOfPressingTheButtonSendsTheTextToANewInstance)
{
    registerTestComponent();
    form.show();
    // Key presses and setFocus depend on the window being active, so the test stops here if it
    // never becomes so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    // The key rows set the focus themselves, so they do not depend on where the row before left
    // it. Alt+S goes to the window rather than to a widget, because access keys are handled as
    // window shortcuts.
    struct Case {
        const char *name;
        std::function<void()> press;
    } cases[] = {
        {"mouse click", [&] { QTest::mouseClick(form.Command1, Qt::LeftButton); }},
        {"Enter in the text box", [&] { form.Text1->setFocus(); QTest::keyClick(form.Text1, Qt::Key_Return); }},
        {"keypad Enter in the text box", [&] { form.Text1->setFocus(); QTest::keyClick(form.Text1, Qt::Key_Enter); }},
        {"Alt+S", [&] { form.Text1->setFocus(); QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::AltModifier); }},
        {"Enter on the button", [&] { form.Command1->setFocus(); QTest::keyClick(form.Command1, Qt::Key_Return); }},
    };
    // The created count runs on over the rows: after the third one it must be 3. The wait below
    // accepts a higher number so that the assertion after it can report a press that clicked
    // twice.
    int clicks = 0;
    for (const Case &c : cases) {
        form.Text1->setText(QString::fromUtf8(c.name));
        c.press();
        ++clicks;
        // An access key animates the press and clicks when the animation ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return probe().created >= clicks; })) << c.name;
        ASSERT_EQ(probe().created, clicks) << c.name << ": one new instance per click";
        EXPECT_EQ(probe().alive, 0) << c.name << ": released when the handler ends";
        EXPECT_EQ(probe().unloads, probe().loads) << c.name << ": the unused library is unloaded";
        EXPECT_EQ(probe().received.back(), unitsOf(QString::fromUtf8(c.name))) << c.name;
        // The count was taken inside ShowMessage, so 1 means that the factory's creation reference
        // was already gone and the form held no spare one.
        EXPECT_EQ(probe().referencesDuringCall.back(), 1u) << c.name << ": the program's only reference";
        EXPECT_EQ(form.Text1->text(), QString::fromUtf8(c.name)) << c.name << ": the text stays";
    }
    EXPECT_TRUE(boxes.asked().isEmpty()) << boxes.texts().join('\n').toStdString();
}

TEST_F(Form1Test, SendsEveryTextUnitForUnit)
{
    registerTestComponent();
    QString megabyte;
    // Joins "0 1 2 3 " and so on until there are at least 1048576 units. As the numbers differ
    // along the way, lost or shifted pieces show up in the comparison.
    for (int i = 0; megabyte.size() < (1 << 20); ++i)
        megabyte += QString::number(i) + u' ';
    // The length 16 for the text with zeros is 4 + 1 + 2 + 1 + 7 + 1, which includes the last
    // written zero. Without a length, reading would stop after "zero".
    const QString cases[] = {
        QString(),
        QStringLiteral("Hello"),
        QString::fromUtf8("Grüße – 日本語 – 😀"),
        QString::fromUtf16(u"zero\0in\0between\0", 16),
        megabyte,
    };
    for (const QString &text : cases) {
        form.Text1->setText(text);
        ASSERT_EQ(form.Text1->text(), text) << "the text box holds it all";
        // Emptied for each text, so that a size of 1 below means exactly one call for this click.
        probe().received.clear();
        form.Command1->click();
        ASSERT_EQ(probe().received.size(), 1u);
        // Compares inside EXPECT_TRUE, so a mismatch reports the length rather than printing up to
        // a megabyte of text.
        EXPECT_TRUE(probe().received.front() == unitsOf(text)) << "a text of " << text.size() << " units";
    }
    EXPECT_TRUE(boxes.asked().isEmpty()) << boxes.texts().join('\n').toStdString();
}

TEST_F(Form1Test, ShowsEachFailureWithItsCodeAndGoesOn)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("gone.so"));
    // The strings in shown are fragments that must all occur in the box's text. The last two rows
    // differ in whether the code has a known description: E_FAIL brings "Unspecified error", while
    // 0x80040200 is shown as a bare number.
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QStringList shown;
    } cases[] = {
        {"not registered", [] {},
         {"MessageComponent could not be created: Class not registered", "(HRESULT 0x80040154)."}},
        {"missing library", [&] { registerClass(CLSID_MessageComponent, missing); },
         {"Component library not found", missing, "(HRESULT 0x800401F8)."}},
        {"no component", [] { registerClass(CLSID_MessageComponent, QStringLiteral(NO_ENTRY_POINT_PATH)); },
         {"exports no DllGetClassObject", "(HRESULT 0x800401F9)."}},
        {"ShowMessage fails", [] { registerTestComponent(); probe().showMessageResult = PCOM_E_FAIL; },
         {"ShowMessage failed: Unspecified error (HRESULT 0x80004005)."}},
        {"ShowMessage fails with its own code", [] { registerTestComponent(); probe().showMessageResult = com::HRESULT(0x80040200u); },
         {"ShowMessage failed (HRESULT 0x80040200)."}},
    };
    for (const Case &c : cases) {
        // The framework calls SetUp once per test, so the loop repeats it for each row. The
        // recorded boxes belong to this class and are not cleared by that, hence the size taken
        // before the click.
        SetUp();
        c.arrange();
        form.Text1->setText(QStringLiteral("kept"));
        const qsizetype before = boxes.asked().size();
        form.Command1->click();
        // An assertion rather than an expectation, because last() below needs a list that is not
        // empty.
        ASSERT_EQ(boxes.asked().size(), before + 1) << c.name;
        const platform::AskedMessage &box = boxes.asked().last();
        EXPECT_EQ(box.kind, platform::MessageKind::Error) << c.name;
        for (const QString &part : c.shown)
            EXPECT_TRUE(box.text.contains(part)) << c.name << ": " << box.text.toStdString();
        EXPECT_EQ(probe().alive, 0) << c.name;
        EXPECT_EQ(form.Text1->text(), "kept") << c.name;

        // The program goes on: with the component in order the next click works.
        registerTestComponent();
        // The two rows with a failing ShowMessage changed this result, and the second click has to
        // succeed.
        probe().showMessageResult = PCOM_S_OK;
        form.Command1->click();
        EXPECT_EQ(boxes.asked().size(), before + 1) << c.name;
        EXPECT_EQ(probe().received.back(), u"kept") << c.name;
    }
}
