#include "FuzzSupport.h"

#include "online/Sharing.h"

#include <QUrl>

namespace {

const QString kRedirectPage = QStringLiteral("https://www.example.com/connect/login_success.html");
const QString kState = QStringLiteral("00112233445566778899aabbccddeeff");

void CheckSignIn(const QUrl& address)
{
    using Outcome = SignInAnswer::Outcome;
    const SignInAnswer answer = ReadSignInAnswer(address, kRedirectPage, kState);
    if (answer.outcome == Outcome::Exchange || answer.outcome == Outcome::Store) {
        FUZZ_CHECK(IsUsableToken(answer.token));
        FUZZ_CHECK(address.scheme() == QLatin1String("https"));
        FUZZ_CHECK(address.host() == QUrl(kRedirectPage).host());
        if (answer.outcome == Outcome::Store)
            FUZZ_CHECK(answer.expiresIn && *answer.expiresIn >= kLongLivedTokenSeconds);
    }
    if (answer.outcome == Outcome::Refused)
        FUZZ_CHECK(!answer.why.isEmpty());
    // Without a sign-in of its own the program takes no token at all.
    const Outcome unasked = ReadSignInAnswer(address, kRedirectPage, QString()).outcome;
    FUZZ_CHECK(unasked == Outcome::NotAnAnswer || unasked == Outcome::Refused);
}

} // namespace

// Feeds bytes as what the network sends back: the address the sign-in page redirects to (as
// raw text and as the redirect page with the bytes for its fragment), the token-exchange answer
// and the answer to a post under several statuses.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = InputBytes(data, size);
    const QString text = QString::fromUtf8(bytes);

    CheckSignIn(QUrl(text));
    CheckSignIn(QUrl::fromEncoded(bytes));
    CheckSignIn(QUrl(kRedirectPage + u'#' + text));

    if (const auto seconds = LeadingSeconds(text))
        FUZZ_CHECK(*seconds >= 0);

    const TokenAnswer token = ReadTokenAnswer(bytes);
    FUZZ_CHECK(token.ok ? !token.token.isEmpty() : !token.error.isEmpty());
    if (token.expiresIn)
        FUZZ_CHECK(*token.expiresIn >= 0);

    for (const long status : {0L, 200L, 201L, 302L, 400L, 403L, 500L}) {
        HttpResult result;
        result.status = status;
        result.ok = status >= 200 && status <= 299;
        result.body = bytes;
        if (!result.ok)
            result.error = QStringLiteral("failed");
        const PostAnswer answer = EvaluatePostAnswer(result);
        if (answer.outcome == PostAnswer::Outcome::Posted)
            FUZZ_CHECK(result.ok && !answer.id.isEmpty());
    }
    return 0;
}
