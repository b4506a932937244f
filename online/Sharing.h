#pragma once

#include "online/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <optional>

class VendorConfig;

// Posting an item on the social network: the sign-in address, the answer the sign-in page
// redirects to, the token exchange and the posts. No widgets; the flow is in ShareCommands.

// The network's ids and hosts from vendor.ini.
struct SharingConfig {
    QString appId;
    QString appSecret;
    QString webHost;      // sign-in dialog, e.g. "https://www.facebook.com"
    QString apiHost;      // token exchange and posts
    QString redirectPage; // where the sign-in ends; the token arrives in its fragment
    QString caFile;       // trusted instead of the system's CAs when set

    static SharingConfig From(const VendorConfig& vendor);
    HttpLimits Limits() const;
};

// 16 random bytes as 32 hexadecimal digits, new for every sign-in: the redirect must bring it
// back, so a token pushed at the view by some other page is not taken.
QString NewSignInState();

// The sign-in dialog's address with the app id, redirect page, token response, scope and state.
QUrl SignInAddress(const SharingConfig& config, const QString& state);

// What an address reached in the web view means for the sign-in.
struct SignInAnswer {
    enum class Outcome {
        NotAnAnswer, // no token and not the redirect page: the user is still signing in
        Refused,     // why says what was wrong; nothing may be stored
        Exchange,    // a short-lived token: exchange it first
        Store,       // a long-lived token: store it as it is
    };
    Outcome outcome = Outcome::NotAnAnswer;
    QString token;
    std::optional<qint64> expiresIn; // seconds, when the address said
    QString why;                     // English, for Refused
};

// Tokens that live this long or longer are stored without an exchange.
inline constexpr qint64 kLongLivedTokenSeconds = 5000000;

// expectedState is the state of the sign-in the program started; empty when none was started,
// and then no token is accepted. Only an https address whose host (and port) and path equal the
// redirect page's is an answer; the token and state come from its fragment.
SignInAnswer ReadSignInAnswer(const QUrl& address, const QString& redirectPage, const QString& expectedState);

// The digits at the start of text as a number of seconds ("7200&state=x" -> 7200); none when
// it starts with no digit. Very long runs stop growing at about a century.
std::optional<qint64> LeadingSeconds(const QString& text);

// A token fit for a header line: visible ASCII only.
bool IsUsableToken(const QString& token);

struct TokenAnswer {
    bool ok = false;
    QString token;
    std::optional<qint64> expiresIn;
    QString error; // English, when not ok
};

// Reads an exchange answer: JSON {"access_token": ..., "expires_in": ...} or the form-encoded
// "access_token=...&expires=...".
TokenAnswer ReadTokenAnswer(const QByteArray& body);

// GET api host + "/oauth/access_token" for a long-lived token. Blocks: run it off the GUI thread.
TokenAnswer ExchangeToken(const SharingConfig& config, const QString& shortLivedToken);

// The date of now + seconds as the user's short date text.
QString ExpiryDateText(qint64 seconds);

// Text as application/x-www-form-urlencoded value: UTF-8, every byte but A-Z a-z 0-9 - . _ ~
// as %XX (a blank is %20).
QByteArray FormEncode(const QString& text);

// Keeps the bytes & - . / 0-9 : ; = ? A-Z _ a-z and writes every other byte as %XX (upper-case
// hexadecimal). Not a form encoding: "&" and "=" pass.
QString PercentEncode(const QByteArray& bytes);

// The body of a text post: "message=" + the form-encoded text.
QByteArray TextPostBody(const QString& text);

// Captions whose lower-cased extension is a picture the network takes as a photo.
bool IsPhotoCaption(const QString& caption);

struct MultipartBody {
    QByteArray contentType; // "multipart/form-data; boundary=..."
    QByteArray body;
};

// A form with one file field "source". The file name goes into the part's header with every
// byte outside printable ASCII, and " \ %, written as %XX, so no name can end or split the
// header. boundary must not occur in bytes; PhotoPostBody picks one that does not.
MultipartBody PhotoPostBodyWithBoundary(const QString& fileName, const QByteArray& bytes, const QByteArray& boundary);
MultipartBody PhotoPostBody(const QString& fileName, const QByteArray& bytes);

// How the network took a post.
struct PostAnswer {
    enum class Outcome {
        Posted,      // 2xx with an "id"
        Rejected,    // 4xx with an "error": the token is no good (sign in again)
        Unreachable, // no answer at all
        Failed,      // any other answer
    };
    Outcome outcome = Outcome::Failed;
    QString id;
    QString message; // English: the network's error message, or what failed
};

PostAnswer EvaluatePostAnswer(const HttpResult& result);

// The posts, with the token in an Authorization header. They block: run them off the GUI thread.
PostAnswer PostText(const SharingConfig& config, const QString& token, const QString& text);
PostAnswer PostPhoto(const SharingConfig& config, const QString& token, const QString& fileName,
                     const QByteArray& bytes);
