/*
 * Builds a box of fixed size in its constructor: a framed panel with two pictures and lines of
 * text, and below it a default OK button that accepts the dialog. Each control is a child of the
 * dialog or of its panel, so Qt deletes it along with them. The panel gets its geometry before the
 * centred lines are made, because their width is worked out from it.
 */
#include "brindle/forms/about_box.h"

#include "brindle/forms/form_controls.h"
#include "brindle/widgets/program_icons.h"
#include "platform/widgets/form_font.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// Scales the pixmap to 33 by 33 pixels whatever its own size, so the 64-pixel program icon is
// shrunk to fit.
QLabel *pictureLabel(QWidget *parent, const QPixmap &pixmap, int x, int y)
{
    auto *label = new QLabel(parent);
    label->setGeometry(x, y, 33, 33);
    label->setPixmap(pixmap);
    label->setScaledContents(true);
    return label;
}

// A notice line centred across the panel.
QLabel *centredLine(QWidget *parent, const QString &text, int y)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    // On the 313-wide panel a line starts at 4 and is 305 wide, which leaves 4 pixels free on the
    // right too.
    label->setGeometry(4, y, parent->width() - 8, 16);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFont(platform::formFont());
    setFixedSize(324, 255);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(6, 8, 313, 201);
    // Raised inside a lowered edge.
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    auto *inner = new QFrame(Panel1);
    // One pixel in from each edge of the 313 by 201 panel, so the sunken line stays visible around
    // it. Made before the labels, it lies beneath them.
    inner->setGeometry(1, 1, 311, 199);
    inner->setFrameStyle(QFrame::Panel | QFrame::Raised);

    Image1 = pictureLabel(Panel1, brindle::foundFilePicture(33), 32, 24);
    ProgramIcon = pictureLabel(Panel1, brindle::programIcon().pixmap(64), 232, 24);
    ProductName = brindle::placedLabel(Panel1, QStringLiteral("Brindle"), 134, 24);
    Version = brindle::placedLabel(Panel1, QStringLiteral("Version 1.0"), 123, 40);
    Copyright = centredLine(Panel1, QStringLiteral("Copyright \u00a9 2026 the Brindle developers"), 72);
    Label1 = centredLine(Panel1, QStringLiteral("Finds files by name and date,"), 96);
    Label2 = centredLine(Panel1, QStringLiteral("then deletes, renames, copies or moves them."), 120);
    Label4 = centredLine(Panel1, QStringLiteral("Free to use, copy and change."), 144);
    Label3 = centredLine(Panel1, QStringLiteral("Released 22 December 2026"), 168);

    Button1 = brindle::placedButton(this, QStringLiteral("OK"), 119, 224);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
