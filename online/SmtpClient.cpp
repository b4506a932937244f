/*
 * Sends one mail through libcurl and turns the outcome into a status and a text the user can act
 * on. SendMail builds the message first, then checks the account, configures a curl handle and
 * lets curl_easy_perform run the whole SMTP dialogue. During that call two callbacks share a
 * Session: one feeds the message bytes, the other watches commands and replies to record how far
 * the dialogue got and what the server last said. After a failure, that record decides between a
 * login problem and a refused message, and whether the server's words or libcurl's are shown. The
 * settings functions supply the account and the sender's name.
 */
#include "online/SmtpClient.h"

#include "common/SettingsStore.h"
#include "online/CurlSupport.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace {

// Where the session stands, from the commands libcurl sent.
enum class Phase { Connecting, Greeted, Login, Envelope, Data };

// One exists per SendMail call. curl_easy_perform runs both callbacks on the calling thread, so
// the fields need no lock.
struct Session {
    const QByteArray* data = nullptr;
    qsizetype sent = 0;
    Phase phase = Phase::Connecting;
    bool startedUpload = false;
    QStringList replyLines;    // the reply to the last command
    bool replyComplete = false; // its last line has arrived
    bool quitting = false;      // QUIT went out: what follows is not about the message
};

// libcurl calls this repeatedly until it returns 0, which marks the end of the message. With
// 100000 bytes and a 65536-byte buffer the calls return 65536, 34464 and then 0.
size_t ReadMessage(char* buffer, size_t size, size_t count, void* userData)
{
    auto* session = static_cast<Session*>(userData);
    session->startedUpload = true;
    const qsizetype left = session->data->size() - session->sent;
    const qsizetype chunk = qMin(left, qsizetype(size * count));
    std::memcpy(buffer, session->data->constData() + session->sent, size_t(chunk));
    session->sent += chunk;
    return size_t(chunk);
}

// Follows the dialogue: command verbs going out (never their arguments, which may hold the
// password) and the server's reply lines coming in.
int FollowDialogue(CURL*, curl_infotype type, char* data, size_t size, void* userData)
{
    auto* session = static_cast<Session*>(userData);
    const QByteArray text(data, qsizetype(size));
    // The server's answer to QUIT would otherwise replace the error reply that SendMail wants to
    // quote.
    if (session->quitting)
        return 0;
    if (type == CURLINFO_HEADER_OUT) {
        // Lines that are no known verb, such as the encoded login data sent after AUTH, leave the
        // phase as it is.
        const QByteArray verb = text.trimmed().split(' ').value(0).toUpper();
        // EHLO goes out only after the server's greeting has come in, so a server that accepts the
        // connection but stays silent still counts as Connecting.
        if (verb == "EHLO" || verb == "HELO" || verb == "STARTTLS")
            session->phase = Phase::Greeted;
        else if (verb == "AUTH")
            session->phase = Phase::Login;
        else if (verb == "MAIL" || verb == "RCPT")
            session->phase = Phase::Envelope;
        else if (verb == "DATA")
            session->phase = Phase::Data;
        session->quitting = verb == "QUIT";
        if (!session->quitting) {
            // A reply belongs to the command before it. If the connection drops before an answer,
            // the list stays empty and no older reply is blamed.
            session->replyLines.clear();
            session->replyComplete = false;
        }
    } else if (type == CURLINFO_HEADER_IN) {
        // A second reply can come without a command between: DATA gets 354, then the message body
        // goes out as data, not as a command, and the verdict follows. Without this reset a 554
        // would be joined to the old 354 line.
        if (session->replyComplete) {
            session->replyLines.clear();
            session->replyComplete = false;
        }
        for (const QByteArray& line : text.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.isEmpty())
                continue;
            session->replyLines.append(QString::fromUtf8(trimmed));
            // "250-..." continues a reply, "250 ..." ends it.
            session->replyComplete = trimmed.size() < 4 || trimmed.at(3) != '-';
        }
    }
    // libcurl requires 0 from a debug callback.
    return 0;
}

// Judges by the last line's first digit: in SMTP 4xx is a temporary and 5xx a permanent failure.
// No lines at all is not an error reply.
bool IsErrorReply(const QStringList& lines)
{
    if (lines.isEmpty())
        return false;
    const QString& last = lines.constLast();
    const QChar first = last.isEmpty() ? QChar() : last.at(0);
    return first == QLatin1Char('4') || first == QLatin1Char('5');
}

// No URL syntax may come in through the server's name.
bool IsPlainHostName(const QString& server)
{
    if (server.isEmpty())
        return false;
    // Blanks, control characters and non-ASCII letters are refused too. A colon passes, so that a
    // bare IPv6 address can be used; SendMail adds the brackets, and a name that already has them
    // is refused.
    for (const QChar ch : server) {
        if (ch.unicode() <= 0x20 || ch.unicode() >= 0x7F || QStringLiteral("/?#@[]\\%").contains(ch))
            return false;
    }
    return true;
}

// Takes what stands between the last '<' and a closing '>', so "Ann <x>" gives "x"; text without
// that form comes back trimmed. The callers add their own angle brackets.
QString EnvelopeAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype open = trimmed.lastIndexOf(QLatin1Char('<'));
    if (open >= 0 && trimmed.endsWith(QLatin1Char('>')))
        return trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
    return trimmed;
}

} // namespace

SmtpAccount SmtpAccountFromSettings(const SettingsStore& settings)
{
    SmtpAccount account;
    account.server = settings.String(SettingKeys::EmailServer).trimmed();
    const qint64 port = settings.Integer(SettingKeys::EmailPort);
    // The range is checked on the 64-bit value, before narrowing could turn a huge number into a
    // plausible port. 0, -1 or 70000 all become 25, with implicit TLS as well.
    account.port = port > 0 && port <= 65535 ? int(port) : 25;
    account.implicitTls = settings.Bool(SettingKeys::EmailSSL);
    account.user = settings.String(SettingKeys::EmailAddress).trimmed();
    // Not trimmed, unlike the other texts: blanks may be part of a password.
    account.password = settings.String(SettingKeys::EmailPass);
    account.caFile = settings.String(SettingKeys::EmailCAFile).trimmed();
    return account;
}

bool SmtpProfileComplete(const SettingsStore& settings)
{
    return !settings.String(SettingKeys::EmailAddress).trimmed().isEmpty() &&
           !settings.String(SettingKeys::EmailServer).trimmed().isEmpty();
}

QString SmtpSenderName(const SettingsStore& settings)
{
    return settings.ReadString(SettingKeys::EmailName.Section(), SettingKeys::EmailName.Name(),
                               QStringLiteral("Sent By Tuck.in"));
}

SmtpResult SendMail(const SmtpAccount& account, const MailMessage& message)
{
    SmtpResult result;
    const BuiltMail built = BuildMailMessage(message);
    if (!built.error.isEmpty()) {
        result.status = SmtpStatus::Invalid;
        result.text = built.error;
        return result;
    }
    // Every early return below keeps this status; only success or reaching the envelope changes
    // it.
    result.status = SmtpStatus::LoginFailed;
    if (!IsPlainHostName(account.server) || account.port <= 0 || account.port > 65535) {
        result.text = QStringLiteral("The mail server's name or port is not valid: %1:%2").arg(account.server).arg(account.port);
        return result;
    }

    InitCurlOnce();
    CurlHandle curl(curl_easy_init());
    if (!curl) {
        result.text = QStringLiteral("cannot start a mail session");
        return result;
    }
    CURL* handle = curl.get();
    Session session;
    session.data = &built.bytes;
    char errorText[CURL_ERROR_SIZE] = {};

    const QByteArray url = QStringLiteral("%1://%2:%3")
                               .arg(account.implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                    account.server.contains(QLatin1Char(':')) ? QLatin1Char('[') + account.server + QLatin1Char(']')
                                                                               : account.server)
                               .arg(account.port)
                               .toUtf8();
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    // Worker threads must not get signals from the resolver's timeouts.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, account.timeoutSeconds);
    // Each reply may take this long; a stalled upload ends after as long without progress.
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, account.timeoutSeconds);
    // Fewer than 1 byte per second over the whole timeout counts as stalled.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, account.timeoutSeconds);
    const QByteArray caFile = account.caFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());

    // Without a password there is nothing to protect and no login; with one, the password must
    // never cross the network in clear, so a plain connection has to be upgraded first.
    const bool login = !account.password.isEmpty();
    const QByteArray user = account.user.toUtf8();
    const QByteArray password = account.password.toUtf8();
    if (login) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    }
    // With a login, a server without STARTTLS makes the transfer end in CURLE_USE_SSL_FAILED,
    // handled below. An smtps address is encrypted from the start and needs no upgrade.
    if (!account.implicitTls)
        curl_easy_setopt(handle, CURLOPT_USE_SSL, login ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));

    const QByteArray mailFrom = '<' + EnvelopeAddress(message.fromAddress).toUtf8() + '>';
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, mailFrom.constData());
    // libcurl keeps only the pointer to this list, so it must live until curl_easy_perform has
    // returned.
    CurlList recipients;
    for (const QString& recipient : message.to) {
        const QByteArray line = '<' + EnvelopeAddress(recipient).toUtf8() + '>';
        if (!AppendToCurlList(recipients, line.constData())) {
            result.text = QStringLiteral("cannot start a mail session");
            return result;
        }
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    // Makes libcurl send a mail; without it the SMTP handler would issue a plain command instead.
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(handle, CURLOPT_READDATA, &session);
    // No size is announced: MAIL FROM goes out with the address alone.
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &FollowDialogue);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &session);
    // The debug callback is called only in verbose mode. Without it the phase would stay
    // Connecting and no reply would be recorded.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK) {
        result.status = SmtpStatus::Sent;
        result.text.clear();
        return result;
    }

    // libcurl does not fill the buffer for every error, hence the generic text as a fallback.
    const QString detail = errorText[0] != '\0' ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(code));
    // The server is quoted only when its last reply is whole and negative. If the connection times
    // out after a "250", libcurl's text is used, not the friendly reply.
    const bool serverSaidNo = session.replyComplete && IsErrorReply(session.replyLines);
    const QString reply = serverSaidNo ? session.replyLines.join(QLatin1Char('\n')) : detail;
    const QString where = QStringLiteral("%1:%2").arg(account.server).arg(account.port);
    // Each failure before the envelope says in a sentence what went wrong, then the library's or
    // the server's own words, so that the user knows which setting to look at.
    switch (code) {
    case CURLE_USE_SSL_FAILED:
        result.text = QStringLiteral("The mail server offers no encrypted connection (STARTTLS); the password is "
                                     "not sent without one.");
        return result;
    case CURLE_PEER_FAILED_VERIFICATION:
        result.text = QStringLiteral("The certificate of the mail server %1 was refused: %2").arg(where, detail);
        return result;
    case CURLE_SSL_CACERT_BADFILE:
        result.text = QStringLiteral("The certificates to check the mail server %1 with cannot be read (%2): %3")
                          .arg(where, account.caFile, detail);
        return result;
    case CURLE_SSL_CONNECT_ERROR:
        result.text = QStringLiteral("No encrypted connection could be made with the mail server %1: %2").arg(where, detail);
        return result;
    case CURLE_LOGIN_DENIED:
        result.text = QStringLiteral("The mail server refused the user name or the password: %1").arg(reply);
        return result;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        // Once the greeting has been answered, a timeout is no connection problem; it falls
        // through to the phase check below.
        if (session.phase == Phase::Connecting) {
            result.text = QStringLiteral("Could not connect to the mail server %1: %2").arg(where, detail);
            return result;
        }
        break;
    default:
        break;
    }
    // Relies on the order of the Phase values: Envelope and Data pass, while a failure in Login or
    // earlier stays LoginFailed. A new phase must be placed with this in mind.
    if (session.phase >= Phase::Envelope) {
        // Past the login: the server turned down the sender, a recipient or the message.
        result.status = SmtpStatus::Refused;
    }
    result.text = reply;
    return result;
}
