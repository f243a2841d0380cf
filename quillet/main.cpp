// Quillet: hands a typed text to the outside component MessageComponent.
#include "quillet/form1.h"

#include "platform/widgets/application.h"

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillet"));

    Form1 form;
    form.show();
    return app.exec();
}
