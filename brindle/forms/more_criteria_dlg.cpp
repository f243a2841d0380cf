/*
 * Turns a SearchCriteria into editable fields and back. The constructor builds the controls at
 * fixed pixel positions. setCriteria writes a criteria into them, and OK runs readFields, which
 * parses them into a fresh SearchCriteria and hands it over only when every check has passed.
 * m_criteria is the state these share: it holds what was last set or accepted, and a refused OK,
 * Reset or Cancel ends with it unchanged. TimeRows and criteria.times use the same column index,
 * so building, filling and reading must keep the same column order.
 */
#include "brindle/forms/more_criteria_dlg.h"

#include "brindle/forms/form_controls.h"
#include "platform/widgets/form_font.h"
#include "platform/widgets/guard.h"
#include "platform/widgets/help.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

using brindle::SearchCriteria;

namespace {

// The left edges of the date columns, after the widest caption before them ("Containing text:").
constexpr int FromLeft = 112, ToLeft = 212, WithinLeft = 312, OlderLeft = 400;
// The client area and the margin around the controls: "days ago" after the last column ends
// inside it.
constexpr int DialogWidth = 510, DialogHeight = 410, Margin = 12, InnerWidth = DialogWidth - 2 * Margin;

// The accessible name is needed because several edits have no label as their buddy: the "To"
// edits, for example, have just a heading above the column, which a screen reader doesn't tie to
// them. The parent owns the edit and deletes it.
QLineEdit *placedEdit(QWidget *parent, int x, int y, int width, const QString &accessibleName)
{
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(x, y, width, 21);
    edit->setAccessibleName(accessibleName);
    return edit;
}

// T is deduced from both arguments, so `text` must be a plain function that takes exactly the
// optional's value type. An unset value becomes an empty field, which readFields reads back as
// unset.
template <typename T>
QString optionalText(const std::optional<T> &value, QString (*text)(T))
{
    return value ? text(*value) : QString();
}

// Gives optionalText a function with one int parameter; QString::number also takes a base, so its
// address doesn't fit QString (*)(int).
QString numberText(int value)
{
    return QString::number(value);
}

} // namespace

TMoreCriteriaDlg::TMoreCriteriaDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("More Criteria"));
    setFont(platform::formFont());
    setFixedSize(DialogWidth, DialogHeight);
    // Blocks input to the parent window while the dialog is open, not to unrelated windows.
    setWindowModality(Qt::WindowModal);

    // The letter after & is the access key, and a label passes it on to its buddy. Each key in
    // this dialog is used once; in Qt a shared one would only move the focus between its controls
    // instead of acting.
    MinSizeLabel = brindle::placedLabel(this, QStringLiteral("Size at &least:"), Margin, 16);
    MinSizeEdit = placedEdit(this, FromLeft, 12, 90, QStringLiteral("Size at least"));
    MinSizeLabel->setBuddy(MinSizeEdit);
    MaxSizeLabel = brindle::placedLabel(this, QStringLiteral("at m&ost:"), ToLeft, 16);
    MaxSizeEdit = placedEdit(this, ToLeft + 50, 12, 90, QStringLiteral("Size at most"));
    MaxSizeLabel->setBuddy(MaxSizeEdit);
    brindle::placedLabel(this, QStringLiteral("(bytes, KB, MB or GB)"), ToLeft + 146, 16);

    brindle::placedLabel(this, QStringLiteral("From"), FromLeft, 46);
    brindle::placedLabel(this, QStringLiteral("To"), ToLeft, 46);
    brindle::placedLabel(this, QStringLiteral("In the last"), WithinLeft, 46);
    brindle::placedLabel(this, QStringLiteral("More than"), OlderLeft, 46);
    // Indexed by the same column as fileTimeName and TimeRows, so it needs an entry for each of
    // the DateColumnCount columns, in their order.
    static const char *const mnemonics[] = {"C&reation", "Last &Access", "Last &Write"};
    for (int column = 0; column < brindle::DateColumnCount; ++column) {
        // The rows start at 64, 92 and 120; the last one's edits, 21 high, end at 141, above the
        // exclusions label at 156.
        const int y = 64 + 28 * column;
        const QString name = brindle::fileTimeName(column);
        TimeRow &row = TimeRows[std::size_t(column)];
        row.label = brindle::placedLabel(this, QString::fromLatin1(mnemonics[column]) + u':', Margin, y + 4);
        row.fromEdit = placedEdit(this, FromLeft, y, 92, name + QStringLiteral(" from (YYYY-MM-DD)"));
        row.fromEdit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
        row.toEdit = placedEdit(this, ToLeft, y, 92, name + QStringLiteral(" to (YYYY-MM-DD)"));
        row.toEdit->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
        row.withinEdit = placedEdit(this, WithinLeft, y, 40, name + QStringLiteral(" in the last days"));
        brindle::placedLabel(this, QStringLiteral("days"), WithinLeft + 44, y + 4);
        row.olderThanEdit = placedEdit(this, OlderLeft, y, 40, name + QStringLiteral(" more than days ago"));
        brindle::placedLabel(this, QStringLiteral("days ago"), OlderLeft + 44, y + 4);
        // The row's access key leads to its first edit; Tab goes on to the other three.
        row.label->setBuddy(row.fromEdit);
    }

    ExclusionsLabel = brindle::placedLabel(
        this, QStringLiteral("&Do not enter these folders (one a line: a name such as .git or *.bak, or a path):"),
        Margin, 156);
    ExclusionsMemo = new QPlainTextEdit(this);
    ExclusionsMemo->setGeometry(Margin, 174, InnerWidth, 72);
    // Without this, Tab would put a tab character into the list instead of moving on to the next
    // control.
    ExclusionsMemo->setTabChangesFocus(true);
    ExclusionsMemo->setAccessibleName(QStringLiteral("Do not enter these folders"));
    ExclusionsLabel->setBuddy(ExclusionsMemo);

    HiddenCheckBox = new QCheckBox(QStringLiteral("Enter &hidden folders"), this);
    HiddenCheckBox->setGeometry(Margin, 254, 170, 17);
    OneFileSystemCheckBox = new QCheckBox(QStringLiteral("&Stay on each folder's file system"), this);
    OneFileSystemCheckBox->setGeometry(ToLeft, 254, 260, 17);

    ContainingLabel = brindle::placedLabel(this, QStringLiteral("Containing &text:"), Margin, 284);
    // The width is 510 - 12 - 112 = 386, so the edit ends at 498, the same right edge as the
    // memo's 12 + 486.
    ContainingEdit =
        placedEdit(this, FromLeft, 280, DialogWidth - Margin - FromLeft, QStringLiteral("Containing text"));
    ContainingEdit->setPlaceholderText(QStringLiteral("a line of the file holds this text"));
    ContainingLabel->setBuddy(ContainingEdit);
    RegexCheckBox = new QCheckBox(QStringLiteral("Regular e&xpression"), this);
    RegexCheckBox->setGeometry(FromLeft, 306, 140, 17);
    CaseCheckBox = new QCheckBox(QStringLiteral("Match &case"), this);
    CaseCheckBox->setGeometry(FromLeft + 140, 306, 100, 17);
    Latin1CheckBox = new QCheckBox(QStringLiteral("Latin-&1 files"), this);
    Latin1CheckBox->setGeometry(FromLeft + 240, 306, 100, 17);
    BinaryCheckBox = new QCheckBox(QStringLiteral("&Binary files too"), this);
    BinaryCheckBox->setGeometry(FromLeft, 328, 140, 17);

    MessageLabel = new QLabel(this);
    MessageLabel->setGeometry(Margin, 346, InnerWidth, 20);
    MessageLabel->setWordWrap(true);
    MessageLabel->setStyleSheet(QStringLiteral("color: #b00000"));

    // Four buttons 88 pixels apart, centred.
    const int buttonsLeft = (DialogWidth - 3 * 88 - 75) / 2;
    // (510 - 264 - 75) / 2 is 85 in whole pixels, so the buttons start at 85, 173, 261 and 349.
    OKButton = brindle::placedButton(this, QStringLiteral("OK"), buttonsLeft, 374);
    CancelButton = brindle::placedButton(this, QStringLiteral("Cancel"), buttonsLeft + 88, 374);
    ResetButton = brindle::placedButton(this, QStringLiteral("R&eset"), buttonsLeft + 2 * 88, 374);
    HelpButton = brindle::placedButton(this, QStringLiteral("Help"), buttonsLeft + 3 * 88, 374);
    // Enter in a line edit presses OK; in the exclusions memo it starts a new line.
    OKButton->setDefault(true);

    QWidget *previous = MinSizeEdit;
    // `previous` is captured by reference, so each call links on from the widget the last call
    // reached. The order of the calls is therefore the Tab order: the sizes, each date row from
    // left to right, then the rest downwards.
    const auto next = [&previous](QWidget *widget) {
        QWidget::setTabOrder(previous, widget);
        previous = widget;
    };
    next(MaxSizeEdit);
    for (const TimeRow &row : TimeRows) {
        next(row.fromEdit);
        next(row.toEdit);
        next(row.withinEdit);
        next(row.olderThanEdit);
    }
    // The element type is spelled out because the pointers are of different classes, from which a
    // bare braced list can't deduce one.
    for (QWidget *widget : std::initializer_list<QWidget *>{ExclusionsMemo, HiddenCheckBox, OneFileSystemCheckBox,
                                                             ContainingEdit, RegexCheckBox, CaseCheckBox,
                                                             Latin1CheckBox, BinaryCheckBox, OKButton, CancelButton, ResetButton, HelpButton})
        next(widget);
    MinSizeEdit->setFocus();

    using platform::connectGuarded;
    connectGuarded(OKButton, &QPushButton::clicked, this, &TMoreCriteriaDlg::OKButtonClick);
    // Closes without touching m_criteria, so criteria() still returns what was set before the
    // dialog ran.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ResetButton, &QPushButton::clicked, this, &TMoreCriteriaDlg::ResetButtonClick);
    connectGuarded(HelpButton, &QPushButton::clicked, this, &TMoreCriteriaDlg::HelpButtonClick);
    // A QShortcut works in its whole window by default, so F1 opens the help whichever field has
    // the focus.
    connectGuarded(new QShortcut(Qt::Key_F1, this), &QShortcut::activated, this, &TMoreCriteriaDlg::HelpButtonClick);
}

// Overwrites every field, so nothing typed earlier survives. It replaces m_criteria as well, which
// ResetButtonClick has to undo.
void TMoreCriteriaDlg::setCriteria(const SearchCriteria &criteria)
{
    m_criteria = criteria;
    MinSizeEdit->setText(optionalText(criteria.minSize, brindle::sizeText));
    MaxSizeEdit->setText(optionalText(criteria.maxSize, brindle::sizeText));
    for (int column = 0; column < brindle::DateColumnCount; ++column) {
        const brindle::FileTimeBounds &bounds = criteria.times[std::size_t(column)];
        const TimeRow &row = TimeRows[std::size_t(column)];
        row.fromEdit->setText(optionalText(bounds.fromDay, brindle::dayText));
        row.toEdit->setText(optionalText(bounds.toDay, brindle::dayText));
        row.withinEdit->setText(optionalText(bounds.withinDays, numberText));
        row.olderThanEdit->setText(optionalText(bounds.olderThanDays, numberText));
    }
    QStringList lines;
    for (const QByteArray &exclusion : criteria.exclusions)
        lines << QString::fromUtf8(exclusion);
    // One exclusion a line, the form that readFields splits again.
    ExclusionsMemo->setPlainText(lines.join(u'\n'));
    HiddenCheckBox->setChecked(criteria.enterHidden);
    OneFileSystemCheckBox->setChecked(criteria.oneFileSystem);
    ContainingEdit->setText(criteria.content.text);
    RegexCheckBox->setChecked(criteria.content.regex);
    CaseCheckBox->setChecked(criteria.content.caseSensitive);
    Latin1CheckBox->setChecked(criteria.content.latin1);
    BinaryCheckBox->setChecked(criteria.content.binary);
    // A message from an earlier refused OK would otherwise still show over the new values.
    MessageLabel->clear();
}

// Fills a local criteria and leaves m_criteria to OKButtonClick, so stopping halfway changes
// nothing. The checks run in the order sizes, date rows, exclusions, text, then the criteria as a
// whole, and the first to fail supplies the message.
std::optional<SearchCriteria> TMoreCriteriaDlg::readFields()
{
    SearchCriteria criteria;
    // Reads one field into `target` (left empty: none); false after naming what is wrong.
    const auto read = [this](QLineEdit *edit, auto &target, auto parse) {
        // A field of spaces counts as empty: it returns true and leaves `target` unset, as it is
        // in a fresh criteria.
        const QString text = edit->text().trimmed();
        if (text.isEmpty())
            return true;
        const auto parsed = parse(text);
        if (parsed.value) {
            target = parsed.value;
            return true;
        }
        MessageLabel->setText(parsed.error + u'.');
        edit->setFocus();
        // With the whole entry selected, typing replaces it.
        edit->selectAll();
        return false;
    };
    // || stops at the first failure, so with both sizes unreadable the message and the focus
    // belong to "Size at least".
    if (!read(MinSizeEdit, criteria.minSize, brindle::parseSize) || !read(MaxSizeEdit, criteria.maxSize, brindle::parseSize))
        return std::nullopt;
    for (int column = 0; column < brindle::DateColumnCount; ++column) {
        brindle::FileTimeBounds &bounds = criteria.times[std::size_t(column)];
        const TimeRow &row = TimeRows[std::size_t(column)];
        if (!read(row.fromEdit, bounds.fromDay, brindle::parseDay) || !read(row.toEdit, bounds.toDay, brindle::parseDay)
            || !read(row.withinEdit, bounds.withinDays, brindle::parseDays)
            || !read(row.olderThanEdit, bounds.olderThanDays, brindle::parseDays))
            return std::nullopt;
    }
    for (const QString &line : ExclusionsMemo->toPlainText().split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // The line goes in untrimmed, so parseExclusion still sees spaces at the ends of a folder
        // name.
        const brindle::Parsed<QByteArray> exclusion = brindle::parseExclusion(line.toUtf8());
        if (!exclusion.value) {
            MessageLabel->setText(exclusion.error + u'.');
            ExclusionsMemo->setFocus();
            return std::nullopt;
        }
        // Compares parsed values and keeps the first of equals in place: a, b, a becomes a, b.
        if (!criteria.exclusions.contains(*exclusion.value))
            criteria.exclusions.append(*exclusion.value);
    }
    criteria.enterHidden = HiddenCheckBox->isChecked();
    criteria.oneFileSystem = OneFileSystemCheckBox->isChecked();
    // The text's options mean nothing without a text.
    if (!ContainingEdit->text().isEmpty())
        criteria.content = {ContainingEdit->text(), RegexCheckBox->isChecked(), CaseCheckBox->isChecked(),
                            Latin1CheckBox->isChecked(), BinaryCheckBox->isChecked()};
    // With no text typed, content is still at its default here, so option boxes ticked without a
    // text are dropped on OK. The text isn't trimmed as the other fields are: a single space is a
    // text to look for.
    if (const std::optional<QString> problem = brindle::contentProblem(criteria.content)) {
        MessageLabel->setText(*problem + u'.');
        ContainingEdit->setFocus();
        ContainingEdit->selectAll();
        return std::nullopt;
    }
    // Runs last because it needs all the fields read. Its problem isn't tied to one field, so the
    // focus stays where it is.
    if (const std::optional<QString> problem = brindle::criteriaProblem(criteria)) {
        MessageLabel->setText(*problem + u'.');
        return std::nullopt;
    }
    return criteria;
}

void TMoreCriteriaDlg::OKButtonClick()
{
    if (const std::optional<SearchCriteria> criteria = readFields()) {
        // Stored before accept(), so whoever reacts to the dialog closing already reads the new
        // criteria.
        m_criteria = *criteria;
        accept();
    }
}

void TMoreCriteriaDlg::ResetButtonClick()
{
    // The copy must come first, since setCriteria overwrites m_criteria with the plain search.
    const SearchCriteria accepted = m_criteria;
    setCriteria(SearchCriteria{});
    m_criteria = accepted; // Cancel after Reset keeps what was set
}

void TMoreCriteriaDlg::HelpButtonClick()
{
    platform::showHelpContext(HelpContext);
}
