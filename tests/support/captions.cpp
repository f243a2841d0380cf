#include "support/captions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>

namespace tests {

namespace {

// The text as drawn: the ampersand before an access key is not shown, and "&&" is one.
QString shownText(const QString &caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

QString captionOf(const QWidget &control)
{
    if (const auto *label = qobject_cast<const QLabel *>(&control))
        return label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(&control))
        return button->text();
    return {};
}

// Where the control draws, in its parent: a one-line label draws its text at its alignment
// (a label sized before its buddy was set is wider than the text it shows).
QRect drawnRect(const QWidget &control)
{
    const auto *label = qobject_cast<const QLabel *>(&control);
    if (!label || label->wordWrap() || label->text().isEmpty())
        return control.geometry();
    return QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                               label->sizeHint().boundedTo(label->size()), label->rect())
        .translated(label->pos());
}

// Whether the control is large enough for its caption.
bool holdsItsCaption(const QWidget &control)
{
    if (const auto *label = qobject_cast<const QLabel *>(&control)) {
        if (label->wordWrap())
            return label->heightForWidth(label->width()) <= label->height();
        return label->sizeHint().width() <= label->width() && label->sizeHint().height() <= label->height();
    }
    // The size hints of buttons and check boxes add margins; the text must fit where it is drawn.
    QStyleOptionButton option;
    option.initFrom(&control);
    QStyle::SubElement contents;
    if (const auto *check = qobject_cast<const QCheckBox *>(&control)) {
        option.text = check->text();
        contents = QStyle::SE_CheckBoxContents;
    } else if (const auto *button = qobject_cast<const QPushButton *>(&control)) {
        option.text = button->text();
        contents = QStyle::SE_PushButtonContents;
    } else {
        return true;
    }
    const QRect inside = control.style()->subElementRect(contents, &option, &control);
    const QFontMetrics metrics = control.fontMetrics();
    return metrics.horizontalAdvance(shownText(option.text)) <= inside.width() && metrics.height() <= inside.height();
}

QString nameOf(const QWidget &control)
{
    const QString caption = shownText(captionOf(control));
    return caption.isEmpty() ? QString::fromLatin1(control.metaObject()->className()) : u'"' + caption + u'"';
}

} // namespace

std::string captionsCutOff(const QWidget &window, const QList<const QWidget *> &showingData)
{
    QStringList faults;
    for (const QWidget *control : window.findChildren<QWidget *>()) {
        if (captionOf(*control).isEmpty() || !control->isVisibleTo(&window) || showingData.contains(control))
            continue;
        const QString name = nameOf(*control);
        if (!holdsItsCaption(*control))
            faults << name + QStringLiteral(" does not fit its control");
        const QRect drawn = drawnRect(*control);
        const QWidget *parent = control->parentWidget();
        if (!parent->rect().contains(drawn))
            faults << name + QStringLiteral(" reaches out of its parent");
        for (const QObject *child : parent->children()) {
            const auto *sibling = qobject_cast<const QWidget *>(child);
            // A plain frame is a line or a box drawn around other controls.
            if (sibling && sibling != control && !sibling->isWindow() && sibling->isVisibleTo(&window)
                && sibling->metaObject() != &QFrame::staticMetaObject && drawnRect(*sibling).intersects(drawn))
                faults << name + QStringLiteral(" overlaps ") + nameOf(*sibling);
        }
    }
    return faults.join(u'\n').toStdString();
}

} // namespace tests
