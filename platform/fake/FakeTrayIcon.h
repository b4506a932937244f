#pragma once

#include "platform/TrayIcon.h"

#include <QStringList>

// Test double of the notification-area icon: keeps what it was told; tests emit the clicks.
class FakeTrayIcon : public TrayIcon {
public:
    bool available = true;
    bool shown = false;
    QString tip;
    QMenu* menu = nullptr;
    QStringList messages; // "title: text", in the order shown

    bool IsAvailable() const override { return available; }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }
    bool IsShown() const override { return shown; }
    void SetToolTip(const QString& text) override { tip = text; }
    QString ToolTip() const override { return tip; }
    void SetMenu(QMenu* contextMenu) override { menu = contextMenu; }
    void ShowMessage(const QString& title, const QString& text) override { messages << title + QStringLiteral(": ") + text; }

    void ClickLeft() { emit leftClicked(); }
};
