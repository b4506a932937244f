#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLatin1Char>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// tests/support/smtp_server.py on 127.0.0.1 for the life of the object: a real SMTP server
// (aiosmtpd) that keeps what it is told in a temporary folder.
//
//   LocalSmtpServer::Options options;
//   options.user = "me@x.test"; options.password = "secret";          // offer AUTH
//   options.certificateFile = certs.CertificateFile();                 // TestCertificates.h
//   options.keyFile = certs.KeyFile(); options.implicitTls = true;     // or options.starttls
//   options.refused = {"b@x.test"};                                    // RCPT answered 550
//   LocalSmtpServer server(options);
//   ... send to 127.0.0.1:server.Port() ...
//   server.Commands()  -> {"EHLO", "AUTH", "AUTH ok", "MAIL <me@x.test>", "RCPT <a@x.test>", "DATA", "QUIT"}
//   server.Messages()  -> each accepted message: envelope sender, recipients and data
//
// The server writes a command and a message down before it answers, so whatever a client was
// answered is readable at once. AUTH is accepted on plain connections as well, which lets a test
// show that a client never sends it there.
class LocalSmtpServer {
public:
    struct Options {
        QString user;     // with password: AUTH LOGIN and PLAIN for this one account
        QString password;
        QString certificateFile;
        QString keyFile;
        bool implicitTls = false; // TLS from the first byte
        bool starttls = false;    // STARTTLS offered on the plain connection
        QStringList refused;      // recipients answered with 550
    };

    struct Message {
        QString mailFrom;
        QStringList recipients;
        QByteArray data; // as received after DATA, dots unstuffed
    };

    LocalSmtpServer() : LocalSmtpServer(Options()) {}
    explicit LocalSmtpServer(const Options& options)
    {
        QStringList arguments{QStringLiteral(TUCKIN_FIXTURES_DIR "/../support/smtp_server.py"), m_dir.path()};
        if (!options.user.isEmpty())
            arguments << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
        if (!options.certificateFile.isEmpty())
            arguments << QStringLiteral("--cert") << options.certificateFile << QStringLiteral("--key") << options.keyFile;
        if (options.implicitTls)
            arguments << QStringLiteral("--implicit-tls");
        if (options.starttls)
            arguments << QStringLiteral("--starttls");
        for (const QString& address : options.refused)
            arguments << QStringLiteral("--refuse") << address;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        // The server prints its port once it listens.
        const QDeadlineTimer deadline(15000);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(200);
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~LocalSmtpServer()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    LocalSmtpServer(const LocalSmtpServer&) = delete;
    LocalSmtpServer& operator=(const LocalSmtpServer&) = delete;

    bool Running() const { return m_port > 0; }
    int Port() const { return m_port; }

    // The commands seen so far, in order (see above).
    QStringList Commands() const
    {
        QFile file(m_dir.filePath(QStringLiteral("commands.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Whether any command seen starts with the verb ("AUTH", "DATA", "STARTTLS", ...).
    bool Saw(const QString& verb) const
    {
        for (const QString& line : Commands()) {
            if (line == verb || line.startsWith(verb + QLatin1Char(' ')))
                return true;
        }
        return false;
    }

    // The messages accepted so far, in order.
    QList<Message> Messages() const
    {
        QList<Message> messages;
        for (int number = 1;; ++number) {
            const QString base = m_dir.filePath(QStringLiteral("message-%1").arg(number, 3, 10, QLatin1Char('0')));
            QFile data(base + QStringLiteral(".eml"));
            QFile envelope(base + QStringLiteral(".json"));
            if (!data.open(QIODevice::ReadOnly) || !envelope.open(QIODevice::ReadOnly))
                return messages;
            const QJsonObject info = QJsonDocument::fromJson(envelope.readAll()).object();
            Message message;
            message.mailFrom = info.value(QStringLiteral("mail_from")).toString();
            for (const QJsonValue& recipient : info.value(QStringLiteral("rcpt_tos")).toArray())
                message.recipients.append(recipient.toString());
            message.data = data.readAll();
            messages.append(message);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
