#include "online/HttpClient.h"

#include "online/CurlSupport.h"

#include <QDeadlineTimer>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace {

// Where the body goes; false stops the transfer.
using BodySink = std::function<bool(const char* data, qsizetype size)>;

struct TransferState {
    CURL* handle = nullptr;
    BodySink sink;
    std::int64_t maxBytes = 0;
    std::int64_t received = 0;
    std::int64_t skipped = 0; // bodies of redirects, which are followed, not kept
    bool following = false;
    bool tooLarge = false;
    bool sinkFailed = false;
};

// A response that sends the client elsewhere; its own body is no part of the result.
bool IsRedirectBeingFollowed(const TransferState& state)
{
    if (!state.following)
        return false;
    long status = 0;
    char* location = nullptr;
    curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(state.handle, CURLINFO_REDIRECT_URL, &location);
    return status >= 300 && status <= 399 && location;
}

size_t WriteBody(char* data, size_t size, size_t count, void* userData)
{
    auto* state = static_cast<TransferState*>(userData);
    const size_t bytes = size * count;
    if (IsRedirectBeingFollowed(*state)) {
        state->skipped += std::int64_t(bytes);
        if (state->skipped > state->maxBytes) {
            state->tooLarge = true;
            return 0;
        }
        return bytes;
    }
    // Stopping before the cap is passed keeps memory and disk bounded even when the server
    // announced no length or lied about it.
    if (state->received + std::int64_t(bytes) > state->maxBytes) {
        state->tooLarge = true;
        return 0;
    }
    state->received += std::int64_t(bytes);
    if (!state->sink(data, qsizetype(bytes))) {
        state->sinkFailed = true;
        return 0;
    }
    return bytes;
}

QString TooLargeText(std::int64_t maxBytes)
{
    return QStringLiteral("too large (more than %1 bytes)").arg(maxBytes);
}

// Why the redirect from `from` to `to` is not followed; empty when it may be. Once a transfer
// runs over https it stays there: what plain http brought could have been read or changed.
QString RedirectRefusal(const QByteArray& from, const QByteArray& to)
{
    const QString fromScheme = QUrl(QString::fromUtf8(from)).scheme().toLower();
    const QString toScheme = QUrl(QString::fromUtf8(to)).scheme().toLower();
    if (toScheme != QLatin1String("http") && toScheme != QLatin1String("https"))
        return QStringLiteral("refused a redirect to %1").arg(QString::fromUtf8(to));
    if (fromScheme == QLatin1String("https") && toScheme != QLatin1String("https"))
        return QStringLiteral("refused a redirect from https to http: %1").arg(QString::fromUtf8(to));
    return {};
}

// What a POST adds to a transfer; none for a GET.
struct PostData {
    const QByteArray* body = nullptr;
    QByteArray contentType;
    QList<QByteArray> headers;
};

HttpResult Transfer(const QString& url, const HttpLimits& limits, BodySink sink, const PostData& post = {})
{
    InitCurlOnce();
    HttpResult result;
    CurlHandle curl(curl_easy_init());
    if (!curl) {
        result.error = QStringLiteral("cannot start a transfer");
        return result;
    }
    CURL* handle = curl.get();
    TransferState state;
    state.handle = handle;
    state.sink = std::move(sink);
    state.maxBytes = limits.maxBytes;
    // Redirects are followed here, one at a time, so that each one's target is checked.
    state.following = post.body == nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    QByteArray currentUrl = url.toUtf8();

    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    // Worker threads must not get signals from the resolver's timeouts.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    // An announced length above the cap is refused before any byte is taken.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Tuck.in");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    const QByteArray caFile = limits.caFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());

    CurlList headerList;
    if (post.body) {
        QList<QByteArray> lines = post.headers;
        lines.prepend("Content-Type: " + post.contentType);
        // No "Expect: 100-continue" round trip: servers that do not answer it would stall us.
        lines.append("Expect:");
        for (const QByteArray& line : lines) {
            if (line.contains('\r') || line.contains('\n')) {
                result.error = QStringLiteral("a header line holds a line break");
                return result;
            }
            if (!AppendToCurlList(headerList, line.constData())) {
                result.error = QStringLiteral("cannot start a transfer");
                return result;
            }
        }
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, post.body->constData());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(post.body->size()));
    }

    // The time limit holds for the whole chain of redirects, not for each answer.
    const QDeadlineTimer deadline(std::chrono::seconds(limits.totalTimeoutSeconds));
    CURLcode code = CURLE_OK;
    long status = 0;
    QString refusal;
    for (long redirects = 0;; ++redirects) {
        curl_easy_setopt(handle, CURLOPT_URL, currentUrl.constData());
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(std::max<qint64>(1, deadline.remainingTime())));
        code = curl_easy_perform(handle);
        status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
        // A redirect without a place to go is reported by its status below.
        if (code != CURLE_OK || !state.following || status < 300 || status > 399 || !location)
            break;
        const QByteArray next(location);
        refusal = RedirectRefusal(currentUrl, next);
        if (refusal.isEmpty() && redirects >= limits.maxRedirects)
            refusal = QStringLiteral("more than %1 redirects").arg(limits.maxRedirects);
        if (refusal.isEmpty() && deadline.hasExpired())
            refusal = QStringLiteral("timeout while following redirects");
        if (!refusal.isEmpty())
            break;
        currentUrl = next;
    }
    result.status = status;

    if (!refusal.isEmpty()) {
        result.error = refusal;
    } else if (state.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = TooLargeText(limits.maxBytes);
    } else if (state.sinkFailed) {
        result.error = QStringLiteral("cannot write the received data");
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        result.error = QStringLiteral("timeout: ") + QString::fromUtf8(errorText);
    } else if (code != CURLE_OK) {
        const QString detail = errorText[0] != '\0' ? QString::fromUtf8(errorText)
                                                    : QString::fromUtf8(curl_easy_strerror(code));
        result.error = detail;
    } else if (status < 200 || status > 299) {
        result.error = QStringLiteral("the server answered with status %1").arg(status);
    } else {
        result.ok = true;
    }
    return result;
}

} // namespace

HttpResult HttpGet(const QString& url, const HttpLimits& limits)
{
    QByteArray body;
    HttpResult result = Transfer(url, limits, [&body](const char* data, qsizetype size) {
        body.append(data, size);
        return true;
    });
    result.body = std::move(body);
    return result;
}

HttpResult HttpPost(const QString& url, const QByteArray& body, const QByteArray& contentType,
                    const QList<QByteArray>& headers, const HttpLimits& limits)
{
    QByteArray answer;
    PostData post{&body, contentType, headers};
    HttpResult result = Transfer(
        url, limits,
        [&answer](const char* data, qsizetype size) {
            answer.append(data, size);
            return true;
        },
        post);
    result.body = std::move(answer);
    return result;
}

HttpResult HttpGetToFile(const QString& url, const QString& targetPath, const HttpLimits& limits)
{
    QSaveFile file(targetPath);
    if (!file.open(QIODevice::WriteOnly)) {
        HttpResult result;
        result.error = targetPath + QStringLiteral(": ") + file.errorString();
        return result;
    }
    HttpResult result = Transfer(url, limits, [&file](const char* data, qsizetype size) {
        return file.write(data, size) == size;
    });
    if (!result.ok) {
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        result.ok = false;
        result.error = targetPath + QStringLiteral(": ") + file.errorString();
    }
    return result;
}
