#include "online/HttpClient.h"

#include "online/CurlSupport.h"

#include <QSaveFile>

#include <curl/curl.h>

#include <functional>
#include <memory>

namespace {

// Where the body goes; false stops the transfer.
using BodySink = std::function<bool(const char* data, qsizetype size)>;

struct TransferState {
    BodySink sink;
    std::int64_t maxBytes = 0;
    std::int64_t received = 0;
    bool tooLarge = false;
    bool sinkFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* userData)
{
    auto* state = static_cast<TransferState*>(userData);
    const size_t bytes = size * count;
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
    state.sink = std::move(sink);
    state.maxBytes = limits.maxBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();

    curl_easy_setopt(handle, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    // Worker threads must not get signals from the resolver's timeouts.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, limits.totalTimeoutSeconds);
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
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    }

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    result.status = status;

    if (state.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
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
        result.error = QStringLiteral("status %1").arg(status);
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
