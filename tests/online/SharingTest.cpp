#include "online/Sharing.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Outcome = SignInAnswer::Outcome;

const QString kRedirect = QStringLiteral("https://www.example.test/connect/login_success.html");
const QString kState = QStringLiteral("00112233445566778899aabbccddeeff");

struct TokenCase {
    const char* name;
    QString address;
    QString expectedState; // the sign-in's; empty: none started
    Outcome outcome;
    QString token;
    std::optional<qint64> expiresIn;
};

QString Answer(const QString& fragment, const QString& page = kRedirect)
{
    return page + u'#' + fragment;
}

// The user's short date text of today + days, and of the day after (now + seconds falls on
// one of them, whatever the time of day).
QStringList DatesAround(qint64 seconds)
{
    const qint64 days = seconds / (24 * 3600);
    const QDate today = QDate::currentDate();
    return {QLocale().toString(today.addDays(days), QLocale::ShortFormat),
            QLocale().toString(today.addDays(days + 1), QLocale::ShortFormat)};
}

} // namespace

TEST(Sharing, SignInAnswersAreTakenOnlyFromOurRedirectWithOurState)
{
    const QString good = QStringLiteral("access_token=AbC.12-x&expires_in=7200&state=") + kState;
    const TokenCase cases[] = {
        {"wrong host", Answer(good, QStringLiteral("https://evil.example.test/connect/login_success.html")), kState,
         Outcome::Refused, {}, {}},
        {"http scheme", Answer(good, QStringLiteral("http://www.example.test/connect/login_success.html")), kState,
         Outcome::Refused, {}, {}},
        {"other path", Answer(good, QStringLiteral("https://www.example.test/connect/login_success.html/x")), kState,
         Outcome::Refused, {}, {}},
        {"other port", Answer(good, QStringLiteral("https://www.example.test:8443/connect/login_success.html")),
         kState, Outcome::Refused, {}, {}},
        {"no sign-in started", Answer(good), QString(), Outcome::Refused, {}, {}},
        {"wrong state", Answer(good), QStringLiteral("ffeeddccbbaa99887766554433221100"), Outcome::Refused, {}, {}},
        {"no state", Answer(QStringLiteral("access_token=AbC&expires_in=7200")), kState, Outcome::Refused, {}, {}},
        {"sign-in cancelled", Answer(QStringLiteral("error=access_denied&state=") + kState), kState, Outcome::Refused,
         {}, {}},
        {"no token", Answer(QStringLiteral("expires_in=7200&state=") + kState), kState, Outcome::Refused, {}, {}},
        {"empty token", Answer(QStringLiteral("access_token=&expires_in=7200&state=") + kState), kState,
         Outcome::Refused, {}, {}},
        {"token with a blank", Answer(QStringLiteral("access_token=a%20b&expires_in=7200&state=") + kState), kState,
         Outcome::Refused, {}, {}},
        {"token in the query only", kRedirect + QStringLiteral("?access_token=AbC#state=") + kState, kState,
         Outcome::Refused, {}, {}},
        {"expires_in=7200&", Answer(good), kState, Outcome::Exchange, QStringLiteral("AbC.12-x"), 7200},
        {"expires_in digits before a letter",
         Answer(QStringLiteral("access_token=AbC&expires_in=7200x9&state=") + kState), kState, Outcome::Exchange,
         QStringLiteral("AbC"), 7200},
        {"expires_in missing", Answer(QStringLiteral("access_token=AbC&state=") + kState), kState, Outcome::Exchange,
         QStringLiteral("AbC"), std::nullopt},
        {"expires_in without digits", Answer(QStringLiteral("access_token=AbC&expires_in=soon&state=") + kState),
         kState, Outcome::Exchange, QStringLiteral("AbC"), std::nullopt},
        {"4999999", Answer(QStringLiteral("access_token=AbC&expires_in=4999999&state=") + kState), kState,
         Outcome::Exchange, QStringLiteral("AbC"), 4999999},
        {"5000000", Answer(QStringLiteral("state=") + kState + QStringLiteral("&access_token=AbC&expires_in=5000000")),
         kState, Outcome::Store, QStringLiteral("AbC"), 5000000},
        {"more than 5000000", Answer(QStringLiteral("access_token=AbC&expires_in=5184000&state=") + kState), kState,
         Outcome::Store, QStringLiteral("AbC"), 5184000},
        {"host in capitals",
         Answer(QStringLiteral("access_token=AbC&expires_in=5184000&state=") + kState,
                QStringLiteral("https://WWW.Example.TEST/connect/login_success.html")),
         kState, Outcome::Store, QStringLiteral("AbC"), 5184000},
        {"the sign-in dialog itself", QStringLiteral("https://www.example.test/dialog/oauth/?client_id=1"), kState,
         Outcome::NotAnAnswer, {}, {}},
        {"the redirect page without a fragment, before any sign-in", kRedirect, QString(), Outcome::Refused, {}, {}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SignInAnswer answer = ReadSignInAnswer(QUrl(c.address), kRedirect, c.expectedState);
        EXPECT_EQ(answer.outcome, c.outcome) << answer.why.toStdString();
        if (c.outcome == Outcome::Refused || c.outcome == Outcome::NotAnAnswer) {
            EXPECT_TRUE(answer.token.isEmpty());
            EXPECT_EQ(answer.why.isEmpty(), c.outcome == Outcome::NotAnAnswer);
            continue;
        }
        EXPECT_EQ(answer.token, c.token);
        EXPECT_EQ(answer.expiresIn, c.expiresIn);
    }
}

TEST(Sharing, LifetimesAndExpiryDates)
{
    const struct {
        const char* text;
        std::optional<qint64> seconds;
    } lifetimes[] = {
        {"7200&state=abc", 7200}, {"0", 0}, {"", std::nullopt}, {"abc", std::nullopt}, {"-5", std::nullopt},
        {"5184000", 5184000},
    };
    for (const auto& c : lifetimes)
        EXPECT_EQ(LeadingSeconds(QString::fromLatin1(c.text)), c.seconds) << c.text;

    // An endless run of digits stays a sane positive number.
    const std::optional<qint64> huge = LeadingSeconds(QString(400, u'9'));
    ASSERT_TRUE(huge.has_value());
    EXPECT_GT(*huge, qint64(5000000));
    EXPECT_FALSE(ExpiryDateText(*huge).isEmpty());

    for (const qint64 seconds : {qint64(7200), qint64(5000000), qint64(5184000)})
        EXPECT_TRUE(DatesAround(seconds).contains(ExpiryDateText(seconds))) << seconds;
}

TEST(Sharing, SignInAddressCarriesOurValuesEncoded)
{
    SharingConfig config;
    config.appId = QStringLiteral("123456789012345&scope=everything");
    config.webHost = QStringLiteral("https://www.example.test/");
    config.redirectPage = kRedirect;
    const QUrl address = SignInAddress(config, kState);
    EXPECT_EQ(address.scheme(), QStringLiteral("https"));
    EXPECT_EQ(address.host(), QStringLiteral("www.example.test"));
    EXPECT_EQ(address.path(), QStringLiteral("/dialog/oauth/"));
    const QUrlQuery query(address.query(QUrl::FullyEncoded));
    const auto value = [&](const char* key) {
        return query.allQueryItemValues(QLatin1String(key), QUrl::FullyDecoded);
    };
    EXPECT_EQ(value("client_id"), QStringList{config.appId});
    EXPECT_EQ(value("redirect_uri"), QStringList{kRedirect});
    EXPECT_EQ(value("response_type"), QStringList{QStringLiteral("token")});
    EXPECT_EQ(value("scope"), QStringList{QStringLiteral("publish_actions")});
    EXPECT_EQ(value("state"), QStringList{kState});

    const QString first = NewSignInState();
    EXPECT_EQ(first.size(), 32);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(NewSignInState(), first);
}

TEST(Sharing, PlainHttpHostsAreNotUsed)
{
    SharingConfig config;
    config.webHost = QStringLiteral("http://www.example.test");
    config.apiHost = QStringLiteral("http://127.0.0.1:9");
    config.redirectPage = kRedirect;
    EXPECT_TRUE(SignInAddress(config, kState).isEmpty());
    EXPECT_FALSE(ExchangeToken(config, QStringLiteral("short")).ok);
    EXPECT_EQ(PostText(config, QStringLiteral("token"), QStringLiteral("hi")).outcome, PostAnswer::Outcome::Failed);
}

TEST(Sharing, TextIsFormEncodedInFull)
{
    EXPECT_EQ(TextPostBody(QStringLiteral("50% off & more=1")), QByteArray("message=50%25%20off%20%26%20more%3D1"));
    EXPECT_EQ(FormEncode(QStringLiteral("a+b/c?d#e\r\nf")), QByteArray("a%2Bb%2Fc%3Fd%23e%0D%0Af"));
    EXPECT_EQ(FormEncode(QStringLiteral("caf\u00e9 ~-._")), QByteArray("caf%C3%A9%20~-._"));
    // The older encoding keeps & and = as they are.
    EXPECT_EQ(PercentEncode(QByteArray("50% off & more=1")), QStringLiteral("50%25%20off%20&%20more=1"));
    EXPECT_EQ(PercentEncode(QByteArray("a/b:c;d?e_f~\xC3\xA9")), QStringLiteral("a/b:c;d?e_f%7E%C3%A9"));
}

TEST(Sharing, PhotoBodyKeepsAnOddFileNameInsideItsHeader)
{
    const QString name = QStringLiteral("a\"b\\c\r\nX-Evil: 1; \u00e9%.png");
    const QByteArray bytes("\x89PNG\r\n\x1a\n\0data", 13);
    const MultipartBody form = PhotoPostBodyWithBoundary(name, bytes, "BOUNDARY42");
    EXPECT_EQ(form.contentType, QByteArray("multipart/form-data; boundary=BOUNDARY42"));
    const QByteArray expected = QByteArray("--BOUNDARY42\r\n")
        + "Content-Disposition: form-data; name=\"source\"; filename=\"a%22b%5Cc%0D%0AX-Evil: 1; %C3%A9%25.png\"\r\n"
        + "Content-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--BOUNDARY42--\r\n";
    EXPECT_EQ(form.body, expected);

    // A chosen boundary never occurs in the file.
    const MultipartBody chosen = PhotoPostBody(QStringLiteral("shot.png"), bytes);
    const QByteArray boundary = chosen.contentType.mid(chosen.contentType.indexOf("boundary=") + 9);
    ASSERT_FALSE(boundary.isEmpty());
    EXPECT_TRUE(chosen.body.startsWith("--" + boundary + "\r\n"));
    EXPECT_TRUE(chosen.body.endsWith("\r\n--" + boundary + "--\r\n"));
    EXPECT_FALSE(bytes.contains(boundary));
    EXPECT_TRUE(chosen.body.contains("filename=\"shot.png\"\r\n"));
}

TEST(Sharing, PhotoCaptions)
{
    const struct {
        const char* caption;
        bool photo;
    } cases[] = {
        {"shot.PNG", true}, {"a.jpeg", true}, {"b.JPG", true}, {"c.gif", true}, {"d.bmp", true},
        {"e.ico", true},    {"f.wmf", true},  {"g.EMF", true}, {"page.html", false}, {"png", false},
        {"a.png.txt", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPhotoCaption(QString::fromLatin1(c.caption)), c.photo) << c.caption;
}

TEST(Sharing, ExchangeAnswers)
{
    const struct {
        const char* name;
        QByteArray body;
        bool ok;
        QString token;
        std::optional<qint64> expiresIn;
    } cases[] = {
        {"json", R"({"access_token": "LONG-1", "token_type": "bearer", "expires_in": 5184000})", true,
         QStringLiteral("LONG-1"), 5184000},
        {"json without lifetime", R"({"access_token": "LONG-2"})", true, QStringLiteral("LONG-2"), std::nullopt},
        {"form", "access_token=LONG-3&expires=5183999\r\n", true, QStringLiteral("LONG-3"), 5183999},
        {"json error", R"({"error": {"message": "Bad token", "code": 190}})", false, {}, {}},
        {"html", "<html><body>Bad Request</body></html>", false, {}, {}},
        {"token with a line break", R"({"access_token": "a\r\nX-Evil: 1"})", false, {}, {}},
        {"empty", "", false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TokenAnswer answer = ReadTokenAnswer(c.body);
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.token, c.token);
        EXPECT_EQ(answer.error.isEmpty(), c.ok);
        if (c.ok) {
            EXPECT_EQ(answer.expiresIn, c.expiresIn);
        }
    }
}

TEST(Sharing, PostAnswers)
{
    using Post = PostAnswer::Outcome;
    const struct {
        const char* name;
        long status;
        bool ok;
        QByteArray body;
        Post outcome;
        QString idOrMessage;
    } cases[] = {
        {"posted", 200, true, R"({"id": "1_2"})", Post::Posted, QStringLiteral("1_2")},
        {"posted with a numeric id", 201, true, R"({"id": 12345})", Post::Posted, QStringLiteral("12345")},
        {"2xx without id", 200, true, R"({"success": true})", Post::Failed, {}},
        {"2xx not json", 200, true, "<html>ok</html>", Post::Failed, {}},
        {"token rejected", 400, false, R"({"error": {"message": "Invalid OAuth access token.", "code": 190}})",
         Post::Rejected, QStringLiteral("Invalid OAuth access token.")},
        {"permission missing", 403, false, R"({"error": {"message": "Permissions error", "code": 200}})",
         Post::Rejected, QStringLiteral("Permissions error")},
        {"4xx without an error", 404, false, "Not Found", Post::Failed, {}},
        {"server fault with an error", 500, false, R"({"error": {"message": "Oops"}})", Post::Failed, {}},
        {"no answer", 0, false, "", Post::Unreachable, QStringLiteral("Connection refused")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResult result;
        result.status = c.status;
        result.ok = c.ok;
        result.body = c.body;
        result.error = c.status == 0 ? QStringLiteral("Connection refused") : QString();
        const PostAnswer answer = EvaluatePostAnswer(result);
        EXPECT_EQ(answer.outcome, c.outcome);
        if (c.outcome == Post::Posted) {
            EXPECT_EQ(answer.id, c.idOrMessage);
        } else {
            EXPECT_FALSE(answer.message.isEmpty());
            EXPECT_TRUE(answer.message.contains(c.idOrMessage)) << answer.message.toStdString();
        }
    }
}
