#include "windows/VendorMail.h"

#include "common/BackgroundWork.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "online/SmtpClient.h"
#include "platform/Dialogs.h"

#include <QPlainTextEdit>
#include <QPushButton>

void SendFeedback(const VendorMailContext& context, QPlainTextEdit* feedback, QPushButton* send)
{
    send->setEnabled(false);
    SettingsStore& settings = *context.settings;
    if (!SmtpProfileComplete(settings) && context.openEmailSettings)
        context.openEmailSettings();
    if (!SmtpProfileComplete(settings))
        return;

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
        context.status(Translate(QStringLiteral("Could not login to mail server")));
        return;
    case SmtpStatus::Invalid:
        // Nothing reached the server: the text stays for another try.
        context.dialogs->Information(context.owner, Translate(QStringLiteral("Error")) + QStringLiteral(": ") + result.text);
        return;
    case SmtpStatus::Refused:
        context.dialogs->Information(context.owner, Translate(QStringLiteral("Error")) + QStringLiteral(": ") + result.text);
        break;
    case SmtpStatus::Sent:
        context.status(Translate(QStringLiteral("Email was sent successfully")));
        break;
    }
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
