#pragma once

// What assistive technology reads of a ReportView: a table of its rows and shown columns, each
// cell with its text, its place and whether it is selected or current. Qt's own table interface
// serves only its own views.

#include <QAccessibleWidget>

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

namespace platform {

class ReportView;

class ReportViewAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ReportViewAccessible(ReportView *view);
    ~ReportViewAccessible() override;

    // The factory for QAccessible::installFactory.
    static QAccessibleInterface *create(const QString &className, QObject *object);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; } // whole rows are selected, never columns
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

    ReportView *view() const;
    // The model's column of the table's `column` (the shown columns in their order on screen), and back.
    int logicalColumn(int column) const;
    int tableColumn(int logical) const;

private:
    void forgetCells();

    mutable QHash<QPersistentModelIndex, QAccessible::Id> m_cells;
};

} // namespace platform
