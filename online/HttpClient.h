#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// Blocking HTTP(S) transfers through libcurl. They wait for the network, so callers on the GUI
// thread wrap them in RunWhileWindowsPaint (common/BackgroundWork.h). Certificates and host
// names are always verified; only http and https are spoken, redirects included, and no
// redirect leads from https to plain http (every hop of a chain is checked).

struct HttpLimits {
    long connectTimeoutSeconds = 10;
    long totalTimeoutSeconds = 60;
    std::int64_t maxBytes = 16 * 1024 * 1024;
    long maxRedirects = 5;
    QString caFile; // a CA bundle trusted instead of the system's; empty: the system's
};

struct HttpResult {
    bool ok = false;     // a 2xx status and the whole body within maxBytes
    long status = 0;     // the final response's status; 0 when none arrived
    QByteArray body;     // HttpGet and HttpPost; what arrived, even on failure
    QString error;       // empty when ok; otherwise what failed, in English
};

HttpResult HttpGet(const QString& url, const HttpLimits& limits = {});

// Sends body with the given Content-Type and extra header lines ("Name: value"; CR and LF are
// refused). Redirects are not followed: a POST must not be replayed elsewhere.
HttpResult HttpPost(const QString& url, const QByteArray& body, const QByteArray& contentType,
                    const QList<QByteArray>& headers = {}, const HttpLimits& limits = {});

// Streams the body into a temporary file beside targetPath and puts it in place only when the
// transfer succeeded, so a failed or cut-off transfer leaves an existing file as it was.
HttpResult HttpGetToFile(const QString& url, const QString& targetPath, const HttpLimits& limits = {});
