#pragma once

#include "browse/calendar/TfrmCalendar.h"

#include <QObject>
#include <QPointer>

class ItemTable;
class QStackedWidget;
class TypeImageList;

// The main window's "Logbook" view: the day calendar shown in place of the grid (a page of the
// grid area, whose first page is the grid). At most one calendar exists; leaving the view frees
// it and brings the grid back.
class CalendarView : public QObject {
    Q_OBJECT

public:
    CalendarView(const ItemTable& table, const TypeImageList* typeImages, QStackedWidget* gridArea,
                 TfrmCalendar::Callbacks callbacks, QObject* parent = nullptr);
    ~CalendarView() override;

    // Makes the calendar when none exists, then shows it.
    void Show();
    // Another view was chosen: the calendar goes.
    void Free();
    bool IsShown() const { return !m_calendar.isNull(); }
    TfrmCalendar* Calendar() const { return m_calendar; }

private:
    const ItemTable& m_table;
    const TypeImageList* m_typeImages;
    QPointer<QStackedWidget> m_gridArea;
    TfrmCalendar::Callbacks m_callbacks;
    QPointer<TfrmCalendar> m_calendar;
};
