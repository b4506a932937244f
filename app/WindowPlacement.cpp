#include "app/WindowPlacement.h"

#include "common/SettingsStore.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value)); // the default rounding mode is to even
}

QRect FitInside(const QRect& geometry, const QMargins& frame, const QRect& available)
{
    const QRect room = available.marginsRemoved(frame);
    if (room.isEmpty())
        return geometry;
    const QSize size = geometry.size().boundedTo(room.size());
    const int left = std::clamp(geometry.left(), room.left(), room.right() + 1 - size.width());
    const int top = std::clamp(geometry.top(), room.top(), room.bottom() + 1 - size.height());
    return QRect(QPoint(left, top), size);
}

WindowPlacement RestoreWindowPosition(const SettingsStore& settings, const QRect& available, const QMargins& frame)
{
    WindowPlacement placement;
    if (settings.Bool(SettingKeys::Maximized)) {
        placement.maximized = true;
        return placement;
    }
    int height = static_cast<int>(settings.Integer(SettingKeys::Height));
    int width = static_cast<int>(settings.Integer(SettingKeys::Width));
    const int framedWidth = width + frame.left() + frame.right();
    const int framedHeight = height + frame.top() + frame.bottom();
    const int centredLeft = available.left() + frame.left() + RoundHalfEven((available.width() - framedWidth) / 2.0);
    const int centredTop = available.top() + frame.top() + RoundHalfEven((available.height() - framedHeight) / 2.0);
    const int left = static_cast<int>(settings.Integer(SettingKeys::Left, centredLeft));
    const int top = static_cast<int>(settings.Integer(SettingKeys::Top, centredTop));
    if (framedWidth > available.width() || framedHeight > available.height()) {
        width = 1000;
        height = 720;
    }
    placement.geometry = FitInside(QRect(left, top, width, height), frame, available);
    return placement;
}

void SaveWindowPosition(SettingsStore& settings, const QRect& bounds, bool maximized)
{
    settings.SetInteger(SettingKeys::Left, bounds.left());
    settings.SetInteger(SettingKeys::Top, bounds.top());
    settings.SetInteger(SettingKeys::Height, bounds.height());
    settings.SetInteger(SettingKeys::Width, bounds.width());
    settings.SetBool(SettingKeys::Maximized, maximized);
}

QRect AvailableAreaFor(const QWidget* window)
{
    const QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect AvailableAreaForStoredPlace(const SettingsStore& settings, const QWidget* window)
{
    const QRect stored(static_cast<int>(settings.Integer(SettingKeys::Left, 0)),
                       static_cast<int>(settings.Integer(SettingKeys::Top, 0)),
                       static_cast<int>(settings.Integer(SettingKeys::Width)),
                       static_cast<int>(settings.Integer(SettingKeys::Height)));
    const QScreen* screen = QGuiApplication::screenAt(stored.center());
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

QMargins FrameAround(const QWidget* window)
{
    if (const QWindow* handle = window->windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    return QMargins(0, window->style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
}

bool ScreenFitter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) || !watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    const bool known = window->windowHandle() && !window->windowHandle()->frameMargins().isNull();
    if (type != QEvent::Show) {
        // The window manager's frame becomes known once the window is mapped: one more fit then.
        if (!known || !m_awaitingFrame.removeOne(window))
            return false;
    } else if (!known && !m_awaitingFrame.contains(window)) {
        m_awaitingFrame.append(window);
    }
    m_awaitingFrame.removeAll(nullptr);
    const Qt::WindowType kind = window->windowType();
    // Menus, tips, tool windows and frameless overlays place themselves on purpose.
    if (!window->isWindow() || (kind != Qt::Window && kind != Qt::Dialog) ||
        window->windowFlags().testFlag(Qt::FramelessWindowHint) ||
        (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return false;
    const QRect available = AvailableAreaFor(window);
    if (available.isEmpty())
        return false;
    const QRect fitted = FitInside(window->geometry(), FrameAround(window), available);
    if (fitted.size() != window->size())
        window->resize(fitted.size());
    if (fitted.topLeft() != window->geometry().topLeft())
        window->move(fitted.topLeft() - (window->geometry().topLeft() - window->pos()));
    return false;
}
