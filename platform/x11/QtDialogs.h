#pragma once

#include "platform/Dialogs.h"

#include <QPointer>
#include <QWidget>

// Message boxes and the alert popup as Qt windows.
class QtDialogs : public Dialogs {
public:
    void Information(QWidget* owner, const QString& text) override;
    Answer Question(QWidget* owner, const QString& text, Buttons buttons) override;
    void Alert(const QString& text, int milliseconds) override;
    void ShowProgressAlert(const QString& text) override;
    void CloseProgressAlert() override;
    bool AskText(QWidget* owner, const QString& title, const QString& prompt, QString* text) override;

private:
    QPointer<QWidget> m_progress;
};
