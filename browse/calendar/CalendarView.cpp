#include "browse/calendar/CalendarView.h"

#include <QWidget>

CalendarView::CalendarView(const ItemTable& table, const TypeImageList* typeImages, QWidget* gridArea,
                           TfrmCalendar::Callbacks callbacks, QObject* parent)
    : QObject(parent)
    , m_table(table)
    , m_typeImages(typeImages)
    , m_gridArea(gridArea)
    , m_callbacks(std::move(callbacks))
{
}

CalendarView::~CalendarView()
{
    Free();
}

void CalendarView::Show()
{
    if (!m_calendar)
        m_calendar = new TfrmCalendar(m_table, m_typeImages, m_callbacks, m_gridArea);
    m_calendar->show();
    m_calendar->raise();
}

void CalendarView::Free()
{
    delete m_calendar.data();
}
