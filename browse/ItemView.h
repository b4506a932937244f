#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ItemFilterProxy;

// What the main window asks of either view of the items (the card view "Default" and the table
// view "Research"). Records are counted in the view's own order; "table row" is the row of the
// item table.
class ItemView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The view's filter and order over the item model.
    virtual ItemFilterProxy& Proxy() = 0;
    // Data records shown now (after the search and the view's filters).
    virtual int RecordCount() const = 0;
    // The focused record in view order; -1 when none or a group row is focused.
    virtual int FocusedIndex() const = 0;
    // The item table row of the focused record; -1 when none or a group row is focused.
    virtual int FocusedTableRow() const = 0;
    virtual bool FocusedIsGroupRow() const { return false; }
    // Whether any selected row is a group row (only the table view has them).
    virtual bool SelectionHasGroupRow() const { return false; }
    // Clears the selection, focuses the record at that view index and selects it.
    virtual void FocusIndex(int index) = 0;
    // Item table rows of every selected record, in view order.
    virtual QList<int> SelectedTableRows() const = 0;
    // Takes these records (item table rows) and every group row out of the selection; the
    // focus stays where it is.
    virtual void Deselect(const QList<int>& tableRows) = 0;
    // Writes what an in-place editor left open holds (Group or Notes) and closes it.
    virtual void PostEditor() = 0;
    // The recently used group names offered when Group is edited in place.
    virtual void SetGroupNames(const QStringList& names) = 0;

    // Shown, in a window that is not minimised.
    bool IsInSight() const;

signals:
    // Any mouse button went down in the view, before anything else happens.
    void mousePressed();
    // A data record was clicked: column is an ItemColumn, or -1 when no cell was hit (a card's
    // free space). Also sent when a card gets the focus by the mouse.
    void cellClicked(int tableRow, int column);
    // A group row was pressed: the preview is cleared and the item commands disabled.
    void groupRowPressed();
    // The right button with at least one record selected.
    void contextMenuWanted(const QPoint& globalPosition);
    void deletePressed();
    // Up or Down released: the preview follows the focus.
    void upDownReleased();
    // A double click on a record, or Enter on the focused one.
    void recordDoubleClicked(int tableRow);
    // Ctrl+C on the focused record: it is to be copied back.
    void copyPressed(int tableRow);
    // The grouping changed (or a layout was applied): the first record is focused again.
    void filterOrGroupingChanged();
    // A column filter changed; the focused item kept the focus when it is still shown, else the
    // first record took it. The preview follows.
    void filterChanged();
    // A Group value was changed in place (the group menu is rebuilt).
    void groupEdited(const QString& group);
    // Shown again, or its window restored: what was left for when it is seen can be done.
    void inSightAgain();

protected:
    // The widget that shows the rows. While the window is minimised it is hidden: a list lays
    // all its rows out after each new one, which with 100,000 rows costs more than taking the
    // copy, and nobody sees it meanwhile.
    void SetRowsWidget(QWidget* rows) { m_rowsWidget = rows; }
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FollowWindowState();

    QPointer<QWidget> m_rowsWidget;
    QPointer<QWidget> m_watchedWindow;
    bool m_rowsHiddenForMinimise = false;
    bool m_rowsHadFocus = false;
};
