#pragma once

#include "browse/calendar/CalendarEntries.h"

#include <QAbstractScrollArea>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QCalendarWidget;
class QLabel;
class QMenu;
class TfrmCalendar;
class TypeImageList;

// The painted day: a time ruler of 5-minute rows and the entries beside it. Rows grow to hold
// their entries; only the rows in sight are drawn, so a day of many thousand entries costs no
// more to show than a quiet one.
class CalendarDayGrid : public QAbstractScrollArea {
public:
    explicit CalendarDayGrid(TfrmCalendar& calendar);

    // Lays the rows out again after the entries changed.
    void Relayout();
    // The entry's place in the whole day's drawing (not the scrolled viewport); empty when absent.
    QRect EntryRect(int index) const;
    // The entry drawn at a viewport point, -1 for none.
    int EntryAt(QPoint viewportPoint) const;
    int RowHeight() const { return m_rowHeight; }
    int RulerWidth() const { return m_rulerWidth; }
    // The top of a 5-minute row in the whole day's drawing.
    int SlotTop(int slot) const { return m_slotTops[static_cast<std::size_t>(slot)]; }
    // Scrolls so the entry is in sight.
    void EnsureVisible(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void UpdateScrollRange();

    TfrmCalendar& m_calendar;
    int m_rowHeight = 20;
    int m_rulerWidth = 60;
    std::vector<int> m_slotTops;  // kSlotsPerDay + 1 tops; the last is the drawing's height
    std::vector<int> m_slotFirst; // index of each row's first entry
};

// The "Logbook" view: every item as an entry of a read-only day calendar at its LastUsed time,
// with a date navigator. Its commands act on the selected entry's item, whatever the grid shows.
class TfrmCalendar : public QWidget {
    Q_OBJECT

public:
    // What the main window does for the calendar; each is given the entry's item ID.
    struct Callbacks {
        std::function<void(std::int32_t)> copyItem;
        std::function<void(const QList<std::int32_t>&)> deleteItems;
        std::function<void(std::int32_t)> openItem;
        // One entry is selected: its item becomes the main window's current item.
        std::function<void(std::int32_t)> showItem;
        // The selection changed; true when an entry is involved (the navigation commands follow).
        std::function<void(bool)> selectionChanged;
    };

    TfrmCalendar(const ItemTable& table, const TypeImageList* typeImages, Callbacks callbacks,
                 QWidget* parent = nullptr);

    QDate Day() const { return m_day; }
    void SetDay(QDate day);

    const std::vector<CalendarEntry>& Entries() const { return m_entries; }
    // The entry of that item on the shown day, -1 when it is not there.
    int IndexOfId(std::int32_t id) const;

    // The scheduler's selection change: more than one entry keeps only the first given; exactly
    // one makes its item current in the main window once this change is done.
    void SelectEntries(const QList<std::int32_t>& ids);
    const QList<std::int32_t>& SelectedIds() const { return m_selected; }

    // The entry popup, prepared for the selected entry.
    QMenu* PreparePopup();
    QMenu* Popup() const { return m_popup; }
    QAction* CopyAction() const { return m_copy; }
    QAction* DeleteAction() const { return m_delete; }
    QAction* OpenAction() const { return m_open; }

    CalendarDayGrid* Grid() const { return m_grid; }
    // The date navigator: three months, the first turning the pages.
    QCalendarWidget* Navigator() const { return m_navigator; }
    const QList<QCalendarWidget*>& NavigatorMonths() const { return m_months; }
    // The title above each month but the first, which shows its own in its navigation bar;
    // nullptr for the first.
    const QList<QLabel*>& MonthTitles() const { return m_monthTitles; }
    static constexpr int kNavigatorMonths = 3;

    // The picture of a kind, drawn at the row's size.
    QPixmap Picture(int contentType, int size);
    bool IsSelected(int index) const;

private:
    void Reload();
    void ScheduleReload();
    void ShowFirstEntry();
    void MarkDayInMonths();
    void TurnMonths(QDate first);
    QString MonthTitle(QDate month) const;
    void CopyClicked();
    void DeleteClicked();
    void OpenClicked();

    const ItemTable& m_table;
    const TypeImageList* m_typeImages = nullptr;
    Callbacks m_callbacks;
    QDate m_day;
    std::vector<CalendarEntry> m_entries;
    QHash<std::int32_t, int> m_indexOfId;
    QList<std::int32_t> m_selected;
    QHash<qint64, QPixmap> m_pictures;
    bool m_reloadPending = false;
    QCalendarWidget* m_navigator = nullptr;
    QList<QCalendarWidget*> m_months;
    QList<QLabel*> m_monthTitles;
    CalendarDayGrid* m_grid = nullptr;
    QMenu* m_popup = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_open = nullptr;
};
