/*
 * Keeps the view as large as its parent by filtering the events of both: a parent change of the
 * view moves the filter to the new parent through Follow, and a resize of that parent sets the
 * view's geometry.
 */
#include "browse/ParentFiller.h"

#include <QEvent>

ParentFiller::ParentFiller(QWidget& view)
    : QObject(&view)
    , m_view(view)
{
    view.installEventFilter(this);
    Follow();
}

bool ParentFiller::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_view && event->type() == QEvent::ParentChange)
        Follow();
    else if (watched == m_parent && event->type() == QEvent::Resize)
        m_view.setGeometry(m_parent->rect());
    return false;
}

void ParentFiller::Follow()
{
    QWidget* parent = m_view.parentWidget();
    if (m_parent == parent)
        return;
    if (m_parent)
        m_parent->removeEventFilter(this);
    m_parent = parent;
    if (!parent)
        return;
    parent->installEventFilter(this);
    m_view.setGeometry(parent->rect());
}
