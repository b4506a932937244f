#include "platform/x11/QtTrayIcon.h"

#include <QCursor>
#include <QMenu>

namespace {
// Long enough to be read once; the desktop's own notifications may keep it longer.
constexpr int kMessageMs = 8000;
} // namespace

QtTrayIcon::QtTrayIcon(const QIcon& icon, QObject* parent)
    : TrayIcon(parent)
    , m_icon(icon)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &QtTrayIcon::Activated);
}

bool QtTrayIcon::IsAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::Show()
{
    m_icon.show();
}

void QtTrayIcon::Hide()
{
    m_icon.hide();
}

bool QtTrayIcon::IsShown() const
{
    return m_icon.isVisible();
}

void QtTrayIcon::SetToolTip(const QString& tip)
{
    m_icon.setToolTip(tip);
}

QString QtTrayIcon::ToolTip() const
{
    return m_icon.toolTip();
}

void QtTrayIcon::SetMenu(QMenu* menu)
{
    // The menu is opened by hand on a right click, so a left click stays ours on every tray.
    m_menu = menu;
}

void QtTrayIcon::ShowMessage(const QString& title, const QString& text)
{
    m_icon.showMessage(title, text, m_icon.icon(), kMessageMs);
}

void QtTrayIcon::Activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        emit leftClicked();
        break;
    case QSystemTrayIcon::Context:
        emit rightClicked(QCursor::pos());
        if (m_menu)
            m_menu->popup(QCursor::pos());
        break;
    default:
        break;
    }
}
