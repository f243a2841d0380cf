#include "quillet/form1.h"

#include "message_component/i_message_component.h"
#include "platform/com/com_ptr.h"
#include "platform/com/component_library.h"
#include "platform/widgets/form_font.h"
#include "platform/widgets/guard.h"

#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace {

// The layout is given in twips: 15 make one pixel at 96 dots per inch.
constexpr int twips(int value)
{
    return value / 15;
}

} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent), Text1(new QLineEdit(this)), Command1(new QPushButton(QStringLiteral("&Show Message"), this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quillet App"));
    setGeometry(twips(1140), twips(1380), twips(7470), twips(1290));
    setFixedSize(size());
    // The form names no font, so it has a form's default size, 8 points (11 pixels): at 13 the
    // caption is as wide as its button and runs over the button's frame.
    setFont(platform::formFont(11));

    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(1560), twips(120), twips(5175), twips(285));
    Text1->setMaxLength(std::numeric_limits<int>::max()); // any length reaches the component

    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twips(120), twips(120), twips(1335), twips(375));
    Command1->setDefault(true);

    setTabOrder(Text1, Command1);
    Text1->setFocus();

    platform::connectGuarded(Command1, &QPushButton::clicked, this, &Form1::Command1Click);
    // Connected second, so it runs once the handler has released its instance, however it ended.
    connect(Command1, &QPushButton::clicked, this, [] { com::CoFreeUnusedLibraries(); });
    // A plain window has no default-button handling of its own: Enter in the text box presses it.
    connect(Text1, &QLineEdit::returnPressed, Command1, &QPushButton::click);
}

void Form1::Command1Click()
{
    const QString typed = Text1->text();
    const com::Bstr text(std::u16string_view(reinterpret_cast<const char16_t *>(typed.constData()), typed.size()));

    com::ComPtr<IMessageComponent> component;
    const com::HRESULT created = com::CoCreateInstance(CLSID_MessageComponent, nullptr, PCOM_CLSCTX_INPROC_SERVER,
                                                       IID_IMessageComponent, component.put());
    if (PCOM_FAILED(created))
        throw com::ComError(created, "MessageComponent could not be created", com::lastCreateFailure());

    com::check(component->ShowMessage(text.get()), "ShowMessage failed");
}
