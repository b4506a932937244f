#pragma once

#include "platform/TrayIcon.h"

#include <QSystemTrayIcon>

// The notification-area icon through Qt (the XEmbed tray or the StatusNotifier service).
class QtTrayIcon : public TrayIcon {
    Q_OBJECT

public:
    explicit QtTrayIcon(const QIcon& icon, QObject* parent = nullptr);

    bool IsAvailable() const override;
    void Show() override;
    void Hide() override;
    bool IsShown() const override;
    void SetToolTip(const QString& tip) override;
    QString ToolTip() const override;
    void SetMenu(QMenu* menu) override;
    void ShowMessage(const QString& title, const QString& text) override;

private:
    void Activated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon m_icon;
    QMenu* m_menu = nullptr;
};
