#pragma once

#include "online/HttpClient.h"

#include <QDeadlineTimer>
#include <QLatin1Char>
#include <QProcess>
#include <QString>
#include <QStringList>

// tests/support/http_server.py serving a folder on 127.0.0.1, for the life of the object; over
// HTTPS when given a certificate and its key (tests/support/TestCertificates.h).
class LocalHttpServer {
public:
    explicit LocalHttpServer(const QString& root, const QString& certificateFile = {}, const QString& keyFile = {})
        : m_scheme(certificateFile.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
    {
        QStringList arguments{QStringLiteral(TUCKIN_FIXTURES_DIR "/../support/http_server.py"), root};
        if (!certificateFile.isEmpty())
            arguments << certificateFile << keyFile;
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        // The server prints its port once it listens.
        const QDeadlineTimer deadline(10000);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(200);
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~LocalHttpServer()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool Running() const { return m_port > 0; }
    // The root of the served folder, with a trailing slash.
    QString Site() const { return QStringLiteral("%1://127.0.0.1:%2/").arg(m_scheme).arg(m_port); }
    QString Url(const QString& path) const { return Site() + path; }
    // The paths asked for so far; caFile is needed over HTTPS.
    QStringList Requests(const QString& caFile = {}) const
    {
        HttpLimits limits;
        limits.caFile = caFile;
        return QString::fromUtf8(HttpGet(Url(QStringLiteral("__requests")), limits).body)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString m_scheme;
    QProcess m_process;
    int m_port = 0;
};
