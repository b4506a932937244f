#include "browse/preview/TfrmEmail.h"

#include "browse/WaitCursor.h"
#include "capture/TextCapture.h"
#include "common/BackgroundWork.h"
#include "common/CommaList.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "online/SmtpClient.h"

#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

// The entries of the To field: commas and blanks separate them, double quotes group. A name
// before an address in angle brackets stays with it, so that an address item such as
// "Ann <ann@example.com>" can be sent as it is shown.
QStringList SplitRecipients(const QString& text)
{
    QStringList entries;
    QStringList nameWords;
    const auto keepWordsApart = [&] {
        entries.append(nameWords);
        nameWords.clear();
    };
    for (const QString& token : CommaListFromText(text)) {
        const bool bracketed = token.startsWith(QLatin1Char('<')) && token.endsWith(QLatin1Char('>'));
        if (bracketed && !nameWords.isEmpty()) {
            entries.append(nameWords.join(QLatin1Char(' ')) + QLatin1Char(' ') + token);
            nameWords.clear();
        } else if (!bracketed && !token.isEmpty() && !token.contains(QLatin1Char('@'))) {
            nameWords.append(token);
        } else {
            keepWordsApart();
            entries.append(token);
        }
    }
    keepWordsApart();
    return entries;
}

} // namespace

TfrmEmail::TfrmEmail(SettingsStore& settings, EmailComposerContext context, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_context(std::move(context))
    , txtFrom(new QLineEdit(this))
    , txtTo(new QLineEdit(this))
    , txtSubject(new QLineEdit(this))
    , beAttachment(new QLineEdit(this))
    , btnAttach(new QToolButton(this))
    , mMessage(new QPlainTextEdit(this))
    , btnSend(new QPushButton(Translate(QStringLiteral("Send")), this))
    , lblNoEmail(new QLabel(Translate(QStringLiteral("Email settings are missing")), this))
{
    setObjectName(QStringLiteral("frmEmail"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    txtFrom->setObjectName(QStringLiteral("txtFrom"));
    txtTo->setObjectName(QStringLiteral("txtTo"));
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    beAttachment->setObjectName(QStringLiteral("beAttachment"));
    btnAttach->setObjectName(QStringLiteral("btnAttach"));
    mMessage->setObjectName(QStringLiteral("mMessage"));
    btnSend->setObjectName(QStringLiteral("btnSend"));
    lblNoEmail->setObjectName(QStringLiteral("lblNoEmail"));

    txtFrom->setReadOnly(true);
    beAttachment->setReadOnly(true);
    btnAttach->setText(QStringLiteral("..."));
    // A click into the field chooses a file as the button does.
    beAttachment->installEventFilter(this);
    connect(btnAttach, &QToolButton::clicked, this, &TfrmEmail::ChooseAttachment);
    connect(btnSend, &QPushButton::clicked, this, &TfrmEmail::btnSendClick);

    QFont linkFont = lblNoEmail->font();
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    lblNoEmail->setFont(linkFont);
    lblNoEmail->setStyleSheet(QStringLiteral("color: blue;"));
    lblNoEmail->setCursor(Qt::PointingHandCursor);
    lblNoEmail->installEventFilter(this);
    lblNoEmail->hide();

    auto* grid = new QGridLayout(this);
    const auto addRow = [&](int row, const char* objectName, const char* text, QWidget* field) {
        auto* label = new QLabel(Translate(QString::fromLatin1(text)), this);
        label->setObjectName(QString::fromLatin1(objectName));
        label->setBuddy(field);
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
    };
    addRow(0, "lblFrom", "From:", txtFrom);
    grid->addWidget(txtFrom, 0, 1);
    addRow(1, "lblTo", "To:", txtTo);
    grid->addWidget(txtTo, 1, 1);
    addRow(2, "lblSubject", "Subject:", txtSubject);
    grid->addWidget(txtSubject, 2, 1);
    addRow(3, "lblAttach", "Attach:", beAttachment);
    auto* attachRow = new QHBoxLayout;
    attachRow->setSpacing(0);
    attachRow->addWidget(beAttachment, 1);
    attachRow->addWidget(btnAttach);
    grid->addLayout(attachRow, 3, 1);
    addRow(4, "lblMessage", "Message:", mMessage);
    grid->addWidget(mMessage, 4, 1);
    grid->setRowStretch(4, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblNoEmail);
    bottom->addStretch(1);
    bottom->addWidget(btnSend);
    grid->addLayout(bottom, 5, 0, 1, 2);
}

TfrmEmail* TfrmEmail::CreateEmail(const QString& aEmail, bool aEnabled, SettingsStore& settings,
                                  const EmailComposerContext& context, QWidget* parent)
{
    auto* composer = new TfrmEmail(settings, context, parent);
    composer->txtTo->setText(aEmail);
    composer->ApplySendState(aEnabled);
    return composer;
}

void TfrmEmail::ApplySendState(bool aEnabled)
{
    txtFrom->setText(SmtpSenderName(m_settings) + QStringLiteral(" <") +
                     m_settings.String(SettingKeys::EmailAddress) + QLatin1Char('>'));
    bool canSend = aEnabled;
    if (canSend && m_context.tlsAvailable)
        canSend = m_context.tlsAvailable(m_settings.String(SettingKeys::EmailCAFile).trimmed());
    btnSend->setEnabled(canSend);
    lblNoEmail->setVisible(!canSend);
}

void TfrmEmail::btnSendClick()
{
    if (!btnSend->isEnabled())
        return;
    if (txtTo->text().trimmed().isEmpty() || txtSubject->text().trimmed().isEmpty() ||
        mMessage->toPlainText().trimmed().isEmpty()) {
        ShowStatus(Translate(QStringLiteral("Please fill all relevant fields before sending")));
        return;
    }
    const WaitCursor waitCursor;

    txtTo->setText(txtTo->text().replace(QLatin1Char(';'), QLatin1Char(',')));
    const QStringList recipients = SplitRecipients(txtTo->text());
    bool valid = !recipients.isEmpty();
    for (const QString& recipient : recipients) {
        if (!IsEmailAddress(recipient)) {
            valid = false;
            break;
        }
    }
    if (!valid) {
        ShowStatus(Translate(QStringLiteral("Invalid recipients")));
        return;
    }

    MailMessage message;
    message.fromName = SmtpSenderName(m_settings);
    message.fromAddress = m_settings.String(SettingKeys::EmailAddress).trimmed();
    message.to = recipients;
    message.subject = txtSubject->text().trimmed();
    message.text = mMessage->toPlainText();
    message.attachmentPath = beAttachment->text();
    const SmtpAccount account = SmtpAccountFromSettings(m_settings);

    SmtpResult result;
    // No second send may start while this one runs.
    btnSend->setEnabled(false);
    try {
        RunWhileWindowsPaint([&] { result = SendMail(account, message); });
    } catch (...) {
        btnSend->setEnabled(true);
        throw;
    }
    btnSend->setEnabled(true);

    switch (result.status) {
    case SmtpStatus::Sent:
        ShowStatus(Translate(QStringLiteral("Email was sent successfully")));
        break;
    case SmtpStatus::LoginFailed:
        // The status line tells the outcome; the box says why (no STARTTLS, a refused
        // certificate, a wrong password, nobody listening), which the status line has no room for.
        ShowStatus(Translate(QStringLiteral("Could not login to mail server")));
        ShowMessage(Translate(QStringLiteral("Could not login to mail server")) + QStringLiteral(": ") + result.text);
        break;
    case SmtpStatus::Refused:
        ShowMessage(Translate(QStringLiteral("Error")) + QStringLiteral(": ") + result.text);
        break;
    case SmtpStatus::Invalid:
        ShowMessage(Translate(QStringLiteral("The message was not sent")) + QStringLiteral(": ") + Translate(result.text));
        break;
    }
}

bool TfrmEmail::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblNoEmail) {
            lblNoEmailClick();
            return true;
        }
        if (watched == beAttachment) {
            ChooseAttachment();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmEmail::ChooseAttachment()
{
    QFileDialog dialog(this, Translate(QStringLiteral("Attach:")));
    dialog.setObjectName(QStringLiteral("sbdAttach"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!beAttachment->text().isEmpty())
        dialog.selectFile(beAttachment->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        beAttachment->setText(dialog.selectedFiles().constFirst());
}

void TfrmEmail::lblNoEmailClick()
{
    // The dialog's aftermath may move the preview on and free this composer.
    const QPointer<TfrmEmail> self(this);
    if (m_context.openEmailSettings)
        m_context.openEmailSettings();
    if (self)
        ApplySendState(SmtpProfileComplete(m_settings));
}

void TfrmEmail::ShowStatus(const QString& text) const
{
    if (m_context.showStatus)
        m_context.showStatus(text);
}

void TfrmEmail::ShowMessage(const QString& text) const
{
    if (m_context.showMessage)
        m_context.showMessage(text);
}
