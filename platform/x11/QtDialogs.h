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

    // The program is ending and nobody may be there to click: every message box and dialog that
    // waits for an answer ends as if cancelled (a menu open at the pointer closes), and none is
    // shown from now on. Texts still to be told go to standard error; questions get Cancel (No
    // where there is no Cancel), input boxes are cancelled.
    void EndForShutdown();

private:
    QPointer<QWidget> m_progress;
    bool m_ending = false;
};
