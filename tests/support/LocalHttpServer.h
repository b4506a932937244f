#pragma once

#include "online/HttpClient.h"

#include <QDeadlineTimer>
#include <QLatin1Char>
#include <QProcess>
#include <QString>
#include <QStringList>

// tests/support/http_server.py serving a folder on 127.0.0.1, for the life of the object.
class LocalHttpServer {
public:
    explicit LocalHttpServer(const QString& root)
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(TUCKIN_FIXTURES_DIR "/../support/http_server.py"), root});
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
    QString Site() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    QString Url(const QString& path) const { return Site() + path; }
    // The paths asked for so far.
    QStringList Requests() const
    {
        return QString::fromUtf8(HttpGet(Url(QStringLiteral("__requests"))).body)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QProcess m_process;
    int m_port = 0;
};
