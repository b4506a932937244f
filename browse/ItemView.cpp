/*
 * Hides the rows widget while the window is minimised and shows it again on restore. showEvent
 * sets an event filter on the current top-level window; its state changes then reach
 * FollowWindowState, which keeps two flags so that only what it hid itself comes back.
 */
#include "browse/ItemView.h"

#include <QApplication>
#include <QEvent>

bool ItemView::IsInSight() const
{
    return isVisible() && !(window()->windowState() & Qt::WindowMinimized);
}

void ItemView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from minimised shows nothing anew: its state change says so.
    if (window() != m_watchedWindow) {
        // The view now sits in another window, so the old one must stop reporting here.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    FollowWindowState();
    if (IsInSight())
        emit inSightAgain();
}

bool ItemView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        FollowWindowState();
    return QWidget::eventFilter(watched, event);
}

void ItemView::FollowWindowState()
{
    QWidget* const rows = m_rowsWidget.data();
    if (rows == nullptr)
        return;
    const bool minimised = window()->windowState() & Qt::WindowMinimized;
    if (minimised && !m_rowsHiddenForMinimise && rows->isVisible()) {
        const QWidget* focus = QApplication::focusWidget();
        // Noted before hide(), because a hidden widget loses the focus.
        m_rowsHadFocus = focus && (focus == rows || rows->isAncestorOf(focus));
        rows->hide();
        m_rowsHiddenForMinimise = true;
    } else if (!minimised && m_rowsHiddenForMinimise) {
        m_rowsHiddenForMinimise = false;
        rows->show();
        if (m_rowsHadFocus)
            rows->setFocus();
        if (isVisible())
            emit inSightAgain();
    }
}
