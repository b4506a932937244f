#include "online/Sharing.h"

#include "common/VendorConfig.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <array>
#include <string_view>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// A lifetime beyond this is no longer a date anybody reads.
constexpr qint64 kLongestLifetimeSeconds = qint64(100) * 366 * 24 * 3600;

QString RandomHex(int bytes)
{
    QByteArray raw(bytes, '\0');
    for (char& byte : raw)
        byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// The host address without a trailing slash; empty when it is not an https address.
QString SecureBase(const QString& host)
{
    const QUrl url(host.trimmed());
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return {};
    QString base = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded);
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

QString QueryText(std::initializer_list<std::pair<const char*, QString>> items)
{
    QString text;
    for (const auto& [key, value] : items) {
        if (!text.isEmpty())
            text += u'&';
        text += QLatin1String(key) + u'=' + QString::fromLatin1(FormEncode(value));
    }
    return text;
}

std::optional<qint64> SecondsOf(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double seconds = value.toDouble();
        if (seconds < 0)
            return std::nullopt;
        return seconds > double(kLongestLifetimeSeconds) ? kLongestLifetimeSeconds : qint64(seconds);
    }
    if (value.isString())
        return LeadingSeconds(value.toString());
    return std::nullopt;
}

QJsonObject JsonObjectOf(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    return error.error == QJsonParseError::NoError && document.isObject() ? document.object() : QJsonObject();
}

// The network's own words for an error answer.
QString ErrorMessageOf(const QJsonObject& answer)
{
    const QJsonValue error = answer.value(QLatin1String("error"));
    if (error.isObject()) {
        const QString message = error.toObject().value(QLatin1String("message")).toString();
        return message.isEmpty() ? QStringLiteral("the request was refused") : message;
    }
    if (error.isString())
        return error.toString();
    return {};
}

SignInAnswer Refused(const QString& why)
{
    SignInAnswer answer;
    answer.outcome = SignInAnswer::Outcome::Refused;
    answer.why = why;
    return answer;
}

PostAnswer NotPosted(PostAnswer::Outcome outcome, const QString& message)
{
    PostAnswer answer;
    answer.outcome = outcome;
    answer.message = message;
    return answer;
}

PostAnswer Post(const SharingConfig& config, const QString& path, const QString& token, const QByteArray& body,
                const QByteArray& contentType)
{
    const QString base = SecureBase(config.apiHost);
    if (base.isEmpty())
        return NotPosted(PostAnswer::Outcome::Failed, QStringLiteral("the network's address is not an https address"));
    // A token that cannot be sent is as good as one the network turned down.
    if (!IsUsableToken(token))
        return NotPosted(PostAnswer::Outcome::Rejected, QStringLiteral("the stored token cannot be used"));
    const QByteArray authorization = "Authorization: Bearer " + token.toLatin1();
    return EvaluatePostAnswer(HttpPost(base + path, body, contentType, {authorization}, config.Limits()));
}

} // namespace

SharingConfig SharingConfig::From(const VendorConfig& vendor)
{
    SharingConfig config;
    config.appId = vendor.Text(VendorKeys::SharingAppId);
    config.appSecret = vendor.Text(VendorKeys::SharingAppSecret);
    config.webHost = vendor.Text(VendorKeys::SharingWebHost);
    config.apiHost = vendor.Text(VendorKeys::SharingApiHost);
    config.redirectPage = vendor.Text(VendorKeys::SharingRedirectPage);
    config.caFile = vendor.Text(VendorKeys::CAFile);
    return config;
}

HttpLimits SharingConfig::Limits() const
{
    HttpLimits limits;
    limits.totalTimeoutSeconds = 90;
    limits.maxBytes = 1024 * 1024;
    limits.maxRedirects = 0;
    limits.caFile = caFile;
    return limits;
}

QString NewSignInState()
{
    return RandomHex(16);
}

QUrl SignInAddress(const SharingConfig& config, const QString& state)
{
    const QString base = SecureBase(config.webHost);
    if (base.isEmpty())
        return {};
    return QUrl(base + QStringLiteral("/dialog/oauth/?")
                    + QueryText({{"client_id", config.appId},
                                 {"redirect_uri", config.redirectPage},
                                 {"response_type", QStringLiteral("token")},
                                 {"scope", QStringLiteral("publish_actions")},
                                 {"state", state}}),
                QUrl::StrictMode);
}

std::optional<qint64> LeadingSeconds(const QString& text)
{
    qint64 seconds = 0;
    bool any = false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        any = true;
        if (seconds < kLongestLifetimeSeconds)
            seconds = seconds * 10 + (c.unicode() - u'0');
    }
    if (!any)
        return std::nullopt;
    return seconds > kLongestLifetimeSeconds ? kLongestLifetimeSeconds : seconds;
}

bool IsUsableToken(const QString& token)
{
    if (token.isEmpty() || token.size() > 4096)
        return false;
    for (const QChar c : token) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

SignInAnswer ReadSignInAnswer(const QUrl& address, const QString& redirectPage, const QString& expectedState)
{
    const QUrlQuery fragment(address.fragment(QUrl::FullyEncoded));
    const QUrlQuery query(address.query(QUrl::FullyEncoded));
    const bool hasToken = fragment.hasQueryItem(QStringLiteral("access_token"))
        || query.hasQueryItem(QStringLiteral("access_token"));

    const QUrl page(redirectPage);
    const bool https = address.scheme() == QLatin1String("https") && page.scheme() == QLatin1String("https");
    const bool isRedirect = https && !page.host().isEmpty() && address.host() == page.host()
        && address.port(443) == page.port(443) && address.path(QUrl::FullyEncoded) == page.path(QUrl::FullyEncoded);
    if (!isRedirect) {
        if (!hasToken)
            return {};
        return Refused(address.scheme() != QLatin1String("https") ? QStringLiteral("the token came over plain http")
                                                                  : QStringLiteral("the token came from another page"));
    }

    const auto value = [&fragment](const char* key) {
        return fragment.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    if (expectedState.isEmpty())
        return Refused(QStringLiteral("no sign-in was started"));
    if (fragment.hasQueryItem(QStringLiteral("error")) || query.hasQueryItem(QStringLiteral("error"))) {
        QString reason = value("error_description");
        if (reason.isEmpty())
            reason = query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
        return Refused(QStringLiteral("the sign-in was not completed")
                       + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    }
    if (value("state") != expectedState)
        return Refused(QStringLiteral("the answer does not belong to this sign-in"));
    if (!fragment.hasQueryItem(QStringLiteral("access_token")))
        return Refused(QStringLiteral("the answer holds no token"));
    const QString token = value("access_token");
    if (token.isEmpty())
        return Refused(QStringLiteral("the answer's token is empty"));
    if (!IsUsableToken(token))
        return Refused(QStringLiteral("the answer's token is malformed"));

    SignInAnswer answer;
    answer.token = token;
    answer.expiresIn = LeadingSeconds(value("expires_in"));
    answer.outcome = answer.expiresIn && *answer.expiresIn >= kLongLivedTokenSeconds ? SignInAnswer::Outcome::Store
                                                                                      : SignInAnswer::Outcome::Exchange;
    return answer;
}

TokenAnswer ReadTokenAnswer(const QByteArray& body)
{
    TokenAnswer answer;
    const QJsonObject json = JsonObjectOf(body);
    if (!json.isEmpty()) {
        answer.token = json.value(QLatin1String("access_token")).toString();
        answer.expiresIn = SecondsOf(json.value(QLatin1String("expires_in")));
        if (!answer.expiresIn)
            answer.expiresIn = SecondsOf(json.value(QLatin1String("expires")));
        if (answer.token.isEmpty()) {
            const QString message = ErrorMessageOf(json);
            answer.error = message.isEmpty() ? QStringLiteral("the answer holds no token") : message;
            return answer;
        }
    } else {
        const QUrlQuery form(QString::fromUtf8(body.trimmed()));
        answer.token = form.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
        QString expires = form.queryItemValue(QStringLiteral("expires_in"), QUrl::FullyDecoded);
        if (expires.isEmpty())
            expires = form.queryItemValue(QStringLiteral("expires"), QUrl::FullyDecoded);
        answer.expiresIn = LeadingSeconds(expires);
        if (answer.token.isEmpty()) {
            answer.error = QStringLiteral("the answer holds no token");
            return answer;
        }
    }
    if (!IsUsableToken(answer.token)) {
        answer.token.clear();
        answer.error = QStringLiteral("the answer's token is malformed");
        return answer;
    }
    answer.ok = true;
    return answer;
}

TokenAnswer ExchangeToken(const SharingConfig& config, const QString& shortLivedToken)
{
    TokenAnswer failed;
    const QString base = SecureBase(config.apiHost);
    if (base.isEmpty()) {
        failed.error = QStringLiteral("the network's address is not an https address");
        return failed;
    }
    const QString url = base + QStringLiteral("/oauth/access_token?")
        + QueryText({{"client_id", config.appId},
                     {"client_secret", config.appSecret},
                     {"grant_type", QStringLiteral("fb_exchange_token")},
                     {"fb_exchange_token", shortLivedToken}});
    const HttpResult result = HttpGet(url, config.Limits());
    if (!result.ok) {
        const QString message = ErrorMessageOf(JsonObjectOf(result.body));
        failed.error = result.error + (message.isEmpty() ? QString() : QStringLiteral(": ") + message);
        return failed;
    }
    return ReadTokenAnswer(result.body);
}

QString ExpiryDateText(qint64 seconds)
{
    return QLocale().toString(QDateTime::currentDateTime().addSecs(seconds).date(), QLocale::ShortFormat);
}

QByteArray FormEncode(const QString& text)
{
    // Qt leaves exactly the unreserved characters and writes upper-case hexadecimal.
    return text.toUtf8().toPercentEncoding();
}

QString PercentEncode(const QByteArray& bytes)
{
    static constexpr std::string_view kKept = "&-./:;=?_";
    QString text;
    text.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        const bool alphanumeric =
            (value >= '0' && value <= '9') || (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
        if (alphanumeric || kKept.find(byte) != std::string_view::npos) {
            text += QLatin1Char(byte);
        } else {
            text += u'%';
            text += QLatin1Char(kHexDigits[value >> 4]);
            text += QLatin1Char(kHexDigits[value & 0xF]);
        }
    }
    return text;
}

QByteArray TextPostBody(const QString& text)
{
    return "message=" + FormEncode(text);
}

bool IsPhotoCaption(const QString& caption)
{
    static const std::array<QLatin1String, 8> kPhotoExtensions = {
        QLatin1String(".jpg"), QLatin1String(".bmp"), QLatin1String(".gif"), QLatin1String(".jpeg"),
        QLatin1String(".png"), QLatin1String(".ico"), QLatin1String(".wmf"), QLatin1String(".emf")};
    const qsizetype dot = caption.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = caption.mid(dot).toLower();
    for (const QLatin1String& photo : kPhotoExtensions) {
        if (extension == photo)
            return true;
    }
    return false;
}

MultipartBody PhotoPostBodyWithBoundary(const QString& fileName, const QByteArray& bytes, const QByteArray& boundary)
{
    QByteArray safeName;
    for (const char byte : fileName.toUtf8()) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 || value > 0x7E || byte == '"' || byte == '\\' || byte == '%') {
            safeName += '%';
            safeName += kHexDigits[value >> 4];
            safeName += kHexDigits[value & 0xF];
        } else {
            safeName += byte;
        }
    }
    MultipartBody result;
    result.contentType = "multipart/form-data; boundary=" + boundary;
    result.body = "--" + boundary + "\r\n"
        + "Content-Disposition: form-data; name=\"source\"; filename=\"" + safeName + "\"\r\n"
        + "Content-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
    return result;
}

MultipartBody PhotoPostBody(const QString& fileName, const QByteArray& bytes)
{
    QByteArray boundary;
    do {
        boundary = "TuckinFormBoundary" + RandomHex(12).toLatin1();
    } while (bytes.contains(boundary));
    return PhotoPostBodyWithBoundary(fileName, bytes, boundary);
}

PostAnswer EvaluatePostAnswer(const HttpResult& result)
{
    if (result.status == 0)
        return NotPosted(PostAnswer::Outcome::Unreachable, result.error);
    const QJsonObject json = JsonObjectOf(result.body);
    if (result.status >= 200 && result.status <= 299) {
        if (!result.ok)
            return NotPosted(PostAnswer::Outcome::Failed, result.error);
        const QJsonValue id = json.value(QLatin1String("id"));
        PostAnswer answer;
        if (id.isString())
            answer.id = id.toString();
        else if (id.isDouble())
            answer.id = QString::number(id.toDouble(), 'f', 0);
        if (answer.id.isEmpty())
            return NotPosted(PostAnswer::Outcome::Failed, QStringLiteral("the answer holds no post id"));
        answer.outcome = PostAnswer::Outcome::Posted;
        return answer;
    }
    const QString message = ErrorMessageOf(json);
    if (result.status >= 400 && result.status <= 499 && json.contains(QLatin1String("error")))
        return NotPosted(PostAnswer::Outcome::Rejected, message);
    const QString status = QStringLiteral("status %1").arg(result.status);
    return NotPosted(PostAnswer::Outcome::Failed, message.isEmpty() ? status : status + QStringLiteral(": ") + message);
}

PostAnswer PostText(const SharingConfig& config, const QString& token, const QString& text)
{
    return Post(config, QStringLiteral("/me/feed"), token, TextPostBody(text), "application/x-www-form-urlencoded");
}

PostAnswer PostPhoto(const SharingConfig& config, const QString& token, const QString& fileName, const QByteArray& bytes)
{
    const MultipartBody form = PhotoPostBody(fileName, bytes);
    return Post(config, QStringLiteral("/me/photos"), token, form.body, form.contentType);
}
