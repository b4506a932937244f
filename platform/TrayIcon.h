#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class QMenu;

// The program's icon in the desktop's notification area.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~TrayIcon() override = default;

    // False while the desktop has no notification area; the window then stays reachable.
    virtual bool IsAvailable() const = 0;
    // Asks for the icon: it appears in a notification area there is now or that comes later.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Asked for (it is seen only while IsAvailable too).
    virtual bool IsShown() const = 0;
    virtual void SetToolTip(const QString& tip) = 0;
    virtual QString ToolTip() const = 0;
    // The menu that a right click opens; not owned.
    virtual void SetMenu(QMenu* menu) = 0;
    // A short notice beside the icon (the desktop's notifications, or a balloon of our own).
    virtual void ShowMessage(const QString& title, const QString& text) = 0;

signals:
    void leftClicked();
    void rightClicked(const QPoint& globalPosition);
};
