#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Blocking HTTP(S) transfers through libcurl. They wait for the network, so callers on the GUI
// thread wrap them in RunWhileWindowsPaint (common/BackgroundWork.h). Certificates and host
// names are always verified; only http and https are spoken, redirects included.

struct HttpLimits {
    long connectTimeoutSeconds = 10;
    long totalTimeoutSeconds = 60;
    std::int64_t maxBytes = 16 * 1024 * 1024;
    long maxRedirects = 5;
};

struct HttpResult {
    bool ok = false;     // a 2xx status and the whole body within maxBytes
    long status = 0;     // the final response's status; 0 when none arrived
    QByteArray body;     // HttpGet only; what arrived, even on failure
    QString error;       // empty when ok; otherwise what failed, in English
};

HttpResult HttpGet(const QString& url, const HttpLimits& limits = {});

// Streams the body into a temporary file beside targetPath and puts it in place only when the
// transfer succeeded, so a failed or cut-off transfer leaves an existing file as it was.
HttpResult HttpGetToFile(const QString& url, const QString& targetPath, const HttpLimits& limits = {});
