#pragma once

#include "online/MailMessage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class SettingsStore;

// A mail account to send through. Certificates and host names are always checked, against the
// system's store or caFile.
struct SmtpAccount {
    QString server;
    int port = 25;
    bool implicitTls = false; // TLS from the first byte; otherwise plain, and STARTTLS is
                              // required whenever a password is set
    QString user;
    QString password;
    QString caFile;
    long timeoutSeconds = 60;
};

enum class SmtpStatus {
    Sent,
    Invalid,     // the message was refused before connecting (CheckMailMessage's text)
    LoginFailed, // no connection, no greeting, no TLS where required, or the login was refused
    Refused      // the server refused MAIL FROM, a recipient or the data
};

struct SmtpResult {
    SmtpStatus status = SmtpStatus::LoginFailed;
    QString text; // Refused: the server's reply text; otherwise what failed, in English
};

// The user's account from the "Email" section (Server, Port, SSL, Email, Pass, CAFile).
SmtpAccount SmtpAccountFromSettings(const SettingsStore& settings);
// Email and Server, trimmed, are both set.
bool SmtpProfileComplete(const SettingsStore& settings);
// The sender's name for From: Name, or "Sent By Tuck.in" when the key is absent.
QString SmtpSenderName(const SettingsStore& settings);

// One SMTP session: checks and builds the message, connects, logs in, MAIL FROM, RCPT TO for
// each recipient (the first refusal ends it before DATA), DATA, QUIT. Blocks: callers on the
// GUI thread wrap it in RunWhileWindowsPaint.
SmtpResult SendMail(const SmtpAccount& account, const MailMessage& message);
