#pragma once

#include <QString>

class QWidget;

// Message boxes and the alert popup, all titled "Tuck.in". Texts arrive translated.
class Dialogs {
public:
    enum class Answer { Yes, No, Cancel, Ok };
    enum class Buttons { Ok, YesNo, YesNoCancel };

    virtual ~Dialogs() = default;

    virtual void Information(QWidget* owner, const QString& text) = 0;
    virtual Answer Question(QWidget* owner, const QString& text, Buttons buttons) = 0;
    // A small window near the notification area that closes by itself after the given time.
    virtual void Alert(const QString& text, int milliseconds) = 0;
    // The same popup for work under way: it stays until closed. Showing another replaces it.
    virtual void ShowProgressAlert(const QString& text) = 0;
    virtual void CloseProgressAlert() = 0;
    // A one-line input box with OK and Cancel; text comes in pre-filled and goes out as entered.
    // False when cancelled.
    virtual bool AskText(QWidget* owner, const QString& title, const QString& prompt, QString* text) = 0;
};
