#pragma once

#include "browse/ColumnFilters.h"
#include "browse/GroupingModel.h"
#include "browse/ItemFilterProxy.h"
#include "browse/ItemModel.h"
#include "browse/ItemView.h"

#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QTimer>

#include <optional>

class QLabel;
class QTreeView;
class ResearchDelegate;
class ResearchGrid;
class ResearchHeader;

// The "Research" view: the items as a table, one row each, with sortable, movable and hideable
// columns, grouping by one column, per-column value filters and a footer with the number and
// total size of the shown items. Group and Notes are edited in place.
//
// The header's context menu offers grouping, the filters and the column chooser. The layout
// (columns, sorting, grouping, filters) is kept in a versioned blob for "DataLayout.stm".
class ResearchView : public ItemView {
    Q_OBJECT

public:
    explicit ResearchView(ItemModel& model, QWidget* parent = nullptr);
    ~ResearchView() override;

    ItemFilterProxy& Proxy() override;
    int RecordCount() const override;
    int FocusedIndex() const override;
    int FocusedTableRow() const override;
    bool FocusedIsGroupRow() const override;
    bool SelectionHasGroupRow() const override;
    void FocusIndex(int index) override;
    QList<int> SelectedTableRows() const override;
    void Deselect(const QList<int>& tableRows) override;
    void PostEditor() override;
    // Leaves only the focused row selected (the focus stays on its item).
    void SelectFocusedRow();
    void SetGroupNames(const QStringList& names) override;
    const QStringList& GroupNames() const { return m_groupNames; }

    // Groups the rows by the column, or shows them ungrouped with none; false (and nothing
    // changes) for a column that cannot be grouped.
    bool GroupBy(std::optional<ItemColumn> column);
    std::optional<ItemColumn> GroupColumn() const;
    // Closes every group row, as the window shows them at start-up; the focus goes to the
    // first row, a group row when grouped.
    void CollapseGroups();

    // The value a column must hold (see ColumnFilters); a null value clears it. False when the
    // column cannot be filtered by that value.
    bool SetColumnFilter(ItemColumn column, const QVariant& value);
    QVariant ColumnFilter(ItemColumn column) const;
    void ClearColumnFilters();
    // What the filter of a column offers: values among the items that pass the search and the
    // other columns' filters ("(All)" comes on top in the filter list).
    QList<ColumnFilters::Choice> FilterChoices(ItemColumn column) const;

    // Columns the chooser offers (all but ID and ReminderDate).
    static bool IsChoosable(ItemColumn column);
    // Columns shown in the layout as built.
    static bool ShownAsBuilt(ItemColumn column);
    void SetColumnVisible(ItemColumn column, bool visible);
    bool IsColumnVisible(ItemColumn column) const;

    // After a change of the date and time pattern: Last Used (and the reminder date) grow to
    // hold a time in it; a column already wide enough keeps its width.
    void FitTimeColumns();

    // The layout: column order, widths and visibility, sorting, grouping and filters.
    QByteArray SaveLayout() const;
    // False, with nothing changed, when the bytes are not a layout of this view.
    bool RestoreLayout(const QByteArray& layout);
    // The layout as built, before any saved one was applied.
    QByteArray BuiltInLayout() const { return m_builtInLayout; }

    // The day Last Used groups and filters count from; a null date follows the clock.
    void SetToday(QDate today);
    QDate Today() const;
    // The date has changed (midnight, or the window's hourly check after a suspend): groups and
    // filters that follow the clock count from the new date.
    void OnNewDay();

    QTreeView& Grid() const;
    GroupingModel& Grouping() { return *m_grouping; }
    // The footer texts: "1,234 Items" and the total size "12,345.50".
    QString FooterCountText() const;
    QString FooterSizeText() const;
    // Shows the view's own texts (captions, group rows, footer) again in the current language.
    void RetranslateTexts();

signals:
    // A header click chose the sort order.
    void sortChosen();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class ResearchGrid;

    bool m_scrollWhenSeen = false; // focused out of sight: scrolled to once seen

    void SetUpColumns();
    // How wide a column starts: its title and a usual value fit at the view's font.
    int StartWidth(ItemColumn column) const;
    void ChangeFilters(const ColumnFilters& filters);
    // The footer names the filters in force and the header marks their columns.
    void ShowFilterMark();
    void ShowHeaderMenu(const QPoint& position);
    void ShowFilterDialog(ItemColumn column);
    void ApplyFilters();
    void ExpandGroups();
    void OnGroupCollapsed(const QModelIndex& index);
    void OnGroupExpanded(const QModelIndex& index);
    void ScheduleFooter();
    void UpdateFooter();
    void PlaceFooter();
    void ScheduleMidnight();
    QModelIndex FocusedModelIndex() const;

    ItemModel& m_model;
    ItemFilterProxy* m_proxy = nullptr;
    GroupingModel* m_grouping = nullptr;
    ResearchGrid* m_grid = nullptr;
    ResearchHeader* m_header = nullptr;
    ResearchDelegate* m_delegate = nullptr;
    QWidget* m_footer = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QLabel* m_filterLabel = nullptr;
    QTimer m_footerTimer;
    QTimer m_midnightTimer;

    QStringList m_groupNames;
    ColumnFilters m_filters;
    QDate m_fixedToday;
    // Groups closed by the user or by CollapseGroups, by key; every other group is shown open.
    QSet<GroupKey> m_collapsedGroups;
    bool m_expanding = false;
    QByteArray m_builtInLayout;
    QString m_fittedPattern; // the date and time pattern the time columns were fitted to
};
