#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class SettingsStore;

// What the composer needs from the main window.
struct EmailComposerContext {
    // The status line at the top of the main window; its text is replaced.
    std::function<void(const QString&)> showStatus;
    // A message box titled "Tuck.in" with an OK button.
    std::function<void(const QString&)> showMessage;
    // The settings dialog, modal, on its "Email/Facebook" page.
    std::function<void()> openEmailSettings;
    // Whether secure connections can be made (LoadSslLibraries); given the CA file of the
    // account. Unset: they can.
    std::function<bool(const QString& caFile)> tlsAvailable;
};

// The small mail composer shown in the preview for an e-mail address item: one message through
// the user's SMTP profile, with at most one attached file.
class TfrmEmail : public QWidget {
    Q_OBJECT

public:
    TfrmEmail(SettingsStore& settings, EmailComposerContext context, QWidget* parent = nullptr);

    // A composer addressed to aEmail, its send state applied with aEnabled (whether the SMTP
    // profile is complete).
    static TfrmEmail* CreateEmail(const QString& aEmail, bool aEnabled, SettingsStore& settings,
                                  const EmailComposerContext& context, QWidget* parent);

    // Fills txtFrom from the profile; "Send" is enabled when aEnabled holds and secure
    // connections can be made, otherwise lblNoEmail shows.
    void ApplySendState(bool aEnabled);
    // "Send": checks the fields, sends off the GUI thread while the windows paint, reports.
    void btnSendClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseAttachment();
    void lblNoEmailClick();
    void ShowStatus(const QString& text) const;
    void ShowMessage(const QString& text) const;

    SettingsStore& m_settings;
    EmailComposerContext m_context;
    QLineEdit* txtFrom;
    QLineEdit* txtTo;
    QLineEdit* txtSubject;
    QLineEdit* beAttachment;
    QToolButton* btnAttach;
    QPlainTextEdit* mMessage;
    QPushButton* btnSend;
    QLabel* lblNoEmail;
};
