#include "windows/VendorMail.h"

#include "common/BackgroundWork.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "online/SmtpClient.h"
#include "platform/Dialogs.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

void SendFeedback(const VendorMailContext& context, QPlainTextEdit* feedbackEdit, QPushButton* sendButton)
{
    // The settings dialog and the session let events run: the wizard may be gone afterwards.
    const QPointer<QPlainTextEdit> feedback(feedbackEdit);
    const QPointer<QPushButton> send(sendButton);
    send->setEnabled(false);
    // When nothing went out the text stays, and so does the way to send it once more.
    const auto keepForAnotherTry = [&] {
        if (send && feedback)
            send->setEnabled(!feedback->toPlainText().isEmpty());
    };
    SettingsStore& settings = *context.settings;
    if (!SmtpProfileComplete(settings) && context.openEmailSettings)
        context.openEmailSettings();
    if (!SmtpProfileComplete(settings) || !feedback) {
        keepForAnotherTry();
        return;
    }

    MailMessage message;
    message.fromName = SmtpSenderName(settings);
    message.fromAddress = settings.String(SettingKeys::EmailAddress).trimmed();
    message.to = {context.supportAddress};
    message.subject = QStringLiteral("Feedback from Tuck.In");
    message.text = feedback->toPlainText();
    const SmtpAccount account = SmtpAccountFromSettings(settings);
    SmtpResult result;
    RunWhileWindowsPaint([&] { result = SendMail(account, message); });

    switch (result.status) {
    case SmtpStatus::LoginFailed:
        // The status line tells the outcome, the box why (no STARTTLS, a refused certificate, a
        // wrong password, ...).
        context.status(Translate(QStringLiteral("Could not login to mail server")));
        context.dialogs->Information(context.owner,
                                     Translate(QStringLiteral("Could not login to mail server")) + QStringLiteral(": ") + result.text);
        keepForAnotherTry();
        return;
    case SmtpStatus::Invalid:
        // Nothing reached the server: the text stays for another try.
        context.dialogs->Information(context.owner, Translate(QStringLiteral("Error")) + QStringLiteral(": ") + result.text);
        keepForAnotherTry();
        return;
    case SmtpStatus::Refused:
        context.dialogs->Information(context.owner, Translate(QStringLiteral("Error")) + QStringLiteral(": ") + result.text);
        break;
    case SmtpStatus::Sent:
        context.status(Translate(QStringLiteral("Email was sent successfully")));
        break;
    }
    if (feedback)
        feedback->clear();
}

void ContactVendor(const VendorMailContext& context)
{
    if (context.openUrl(QUrl(QStringLiteral("mailto:") + context.supportAddress)))
        return;
    const QString question = Translate(QStringLiteral("Can't open an email client, do you want to copy the email to the clipboard"))
        + QStringLiteral("?");
    if (context.dialogs->Question(context.owner, question, Dialogs::Buttons::YesNo) != Dialogs::Answer::No)
        context.copyText(context.supportAddress);
}
