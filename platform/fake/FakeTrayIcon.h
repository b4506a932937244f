#pragma once

#include "platform/TrayIcon.h"

// Test double of the notification-area icon: keeps what it was told; tests emit the clicks.
class FakeTrayIcon : public TrayIcon {
public:
    bool available = true;
    bool shown = false;
    QString tip;
    QMenu* menu = nullptr;

    bool IsAvailable() const override { return available; }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    bool IsShown() const override { return shown; }
    void SetToolTip(const QString& text) override { tip = text; }
    QString ToolTip() const override { return tip; }
    void SetMenu(QMenu* contextMenu) override { menu = contextMenu; }

    void ClickLeft() { emit leftClicked(); }
};
