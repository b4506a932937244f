#include "browse/calendar/CalendarView.h"

#include "browse/ViewPage.h"

#include <QStackedWidget>

CalendarView::CalendarView(const ItemTable& table, const TypeImageList* typeImages, QStackedWidget* gridArea,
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
    if (m_gridArea)
        ShowInPlace(*m_gridArea, *m_calendar);
    m_calendar->show();
}

void CalendarView::Free()
{
    if (m_calendar && m_gridArea)
        LeavePlace(*m_gridArea, *m_calendar);
    delete m_calendar.data();
}
