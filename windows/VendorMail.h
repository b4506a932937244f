#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class Dialogs;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class SettingsStore;

// Mail to the vendor: the welcome wizard's feedback, and "Comments/Suggestions".
struct VendorMailContext {
    SettingsStore* settings = nullptr;
    Dialogs* dialogs = nullptr;
    QWidget* owner = nullptr;
    QString supportAddress;
    // The main window's status line.
    std::function<void(const QString& text)> status;
    // Opens the settings dialog on its "Email/Facebook" page and returns when it closes.
    std::function<void()> openEmailSettings;
    // Hands an address to the desktop; false when nothing could open it.
    std::function<bool(const QUrl& url)> openUrl;
    // Puts text on the clipboard.
    std::function<void(const QString& text)> copyText;
};

// The wizard's "Send": the feedback text goes to the support address through the user's own
// mail account. "Send" is disabled at once; the text is cleared once the server has answered
// (sent or refused). When the login failed or nothing was sent (the account dialog was
// cancelled), the text stays and "Send" is enabled again; a failed login also says why.
void SendFeedback(const VendorMailContext& context, QPlainTextEdit* feedback, QPushButton* send);

// "Comments/Suggestions": a mailto: address for the user's mail program, or, when none opens,
// the offer to copy the support address.
void ContactVendor(const VendorMailContext& context);
