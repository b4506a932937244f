#include "online/MailMessage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <array>
#include <utility>

namespace {

constexpr qint64 kMaxAttachmentBytes = qint64(100) * 1024 * 1024;
// Encoded words of at most 30 UTF-8 bytes stay, with their header name, under 78 characters.
constexpr qsizetype kEncodedWordBytes = 30;
constexpr qsizetype kLineLimit = 78;

// Line breaks and other control characters would let a text start a header of its own.
bool HasControlCharacter(const QString& text)
{
    for (const QChar ch : text) {
        if (ch.category() == QChar::Other_Control || ch == QChar(0x2028) || ch == QChar(0x2029))
            return true;
    }
    return false;
}

bool IsPrintableAscii(const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7E)
            return false;
    }
    return true;
}

QString AddressPart(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype open = trimmed.lastIndexOf(QLatin1Char('<'));
    if (open >= 0 && trimmed.endsWith(QLatin1Char('>')))
        return trimmed.mid(open + 1, trimmed.size() - open - 2).trimmed();
    return trimmed;
}

// The name before "<address>", without the quotes around it.
QString NamePart(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype open = trimmed.lastIndexOf(QLatin1Char('<'));
    if (open < 0 || !trimmed.endsWith(QLatin1Char('>')))
        return {};
    QString name = trimmed.left(open).trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    return name;
}

// What goes between "<" and ">" of an envelope command: plain ASCII, one "@", nothing that ends
// or extends the command.
bool IsSendableAddress(const QString& address)
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s<>()\\[\\]\\\\,;:\"@]+@[^\\s<>()\\[\\]\\\\,;:\"@]+$"));
    return IsPrintableAscii(address) && pattern.match(address).hasMatch();
}

QByteArray Crlf() { return QByteArrayLiteral("\r\n"); }

// The length of the last line of a header being written.
qsizetype LastLineLength(const QByteArray& text)
{
    const qsizetype lastBreak = text.lastIndexOf('\n');
    return lastBreak < 0 ? text.size() : text.size() - lastBreak - 1;
}

// RFC 2047 encoded words in UTF-8, folded onto lines of their own; a character never straddles
// two words.
QByteArray EncodedWords(const QString& text)
{
    QByteArray result;
    QByteArray chunk;
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!result.isEmpty())
            result += Crlf() + ' ';
        result += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            length = 2;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        if (chunk.size() + bytes.size() > kEncodedWordBytes)
            flush();
        chunk += bytes;
        i += length - 1;
    }
    flush();
    return result;
}

// An unstructured header text (Subject, Content-Description): as it is when it is short plain
// ASCII, else encoded words.
QByteArray HeaderText(const QString& text, qsizetype nameLength)
{
    if (IsPrintableAscii(text) && !text.contains(QStringLiteral("=?")) && nameLength + text.size() <= kLineLimit)
        return text.toLatin1();
    return EncodedWords(text);
}

// A display name: plain when it is made of atoms, quoted when it holds other ASCII, encoded
// words otherwise.
QByteArray DisplayName(const QString& name)
{
    if (IsPrintableAscii(name) && name.size() <= 60) {
        static const QRegularExpression atoms(QStringLiteral("^[A-Za-z0-9!#$%&'*+\\-/=?^_`{|}~ ]*$"));
        if (atoms.match(name).hasMatch() && !name.contains(QStringLiteral("=?")))
            return name.toLatin1();
        QByteArray quoted = name.toLatin1();
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        return '"' + quoted + '"';
    }
    return EncodedWords(name);
}

QByteArray Mailbox(const QString& name, const QString& address)
{
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty())
        return address.toLatin1();
    return DisplayName(trimmedName) + " <" + address.toLatin1() + '>';
}

QByteArray Base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray result;
    result.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        result += encoded.mid(at, 76) + Crlf();
    return result;
}

// Quoted-printable of a text whose hard line breaks are CR LF. A "." at a line start is encoded
// too, so no line of the body can end the DATA phase whatever the sender does.
QByteArray QuotedPrintable(const QByteArray& content)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray result;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        QByteArray line = lines.at(lineIndex);
        const bool hardBreak = lineIndex + 1 < lines.size();
        if (hardBreak && line.endsWith('\r'))
            line.chop(1);
        QByteArray out;
        qsizetype outLineLength = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line.at(i));
            const bool atEnd = i + 1 == line.size();
            QByteArray piece;
            const bool literal = (byte >= 33 && byte <= 126 && byte != '=' && !(byte == '.' && outLineLength == 0)) ||
                                 ((byte == ' ' || byte == '\t') && !atEnd);
            if (literal)
                piece = QByteArray(1, char(byte));
            else
                piece = QByteArray{"="} + hex[byte >> 4] + hex[byte & 0x0F];
            // A soft break keeps every encoded line within 76 characters, the "=" included.
            const qsizetype room = atEnd ? 76 : 75;
            if (outLineLength + piece.size() > room) {
                out += "=" + Crlf();
                outLineLength = 0;
                if (byte == '.' && literal)
                    piece = "=2E";
            }
            out += piece;
            outLineLength += piece.size();
        }
        result += out;
        if (hardBreak)
            result += Crlf();
    }
    return result;
}

// The text part's content: each line ended by CR LF, the last one too, in UTF-8. No byte-order
// mark: the charset says it all, and mail readers would show the mark or take it for text.
QByteArray TextPartContent(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    QByteArray content;
    for (const QString& line : lines)
        content += line.toUtf8() + Crlf();
    return content;
}

QString ContentTypeFor(const QString& fileName)
{
    static const std::array<std::pair<const char*, const char*>, 44> types{{
        {"txt", "text/plain"}, {"log", "text/plain"}, {"csv", "text/csv"}, {"htm", "text/html"},
        {"html", "text/html"}, {"css", "text/css"}, {"xml", "text/xml"}, {"rtf", "application/rtf"},
        {"json", "application/json"}, {"js", "text/javascript"}, {"pdf", "application/pdf"},
        {"zip", "application/zip"}, {"gz", "application/gzip"}, {"tar", "application/x-tar"},
        {"7z", "application/x-7z-compressed"}, {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"ppt", "application/vnd.ms-powerpoint"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"odt", "application/vnd.oasis.opendocument.text"},
        {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
        {"odp", "application/vnd.oasis.opendocument.presentation"}, {"png", "image/png"},
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"}, {"bmp", "image/bmp"},
        {"svg", "image/svg+xml"}, {"webp", "image/webp"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
        {"ico", "image/vnd.microsoft.icon"}, {"mp3", "audio/mpeg"}, {"wav", "audio/wav"},
        {"ogg", "audio/ogg"}, {"flac", "audio/flac"}, {"mp4", "video/mp4"}, {"avi", "video/x-msvideo"},
        {"mkv", "video/x-matroska"}, {"webm", "video/webm"}, {"eml", "message/rfc822"},
        {"ics", "text/calendar"},
    }};
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const auto& [extension, type] : types) {
        if (suffix == QLatin1String(extension))
            return QString::fromLatin1(type);
    }
    return QStringLiteral("application/octet-stream");
}

bool IsPlainParameter(const QString& value)
{
    return !value.isEmpty() && value.size() <= 50 && IsPrintableAscii(value) && !value.contains(QLatin1Char('"')) &&
           !value.contains(QLatin1Char('\\'));
}

// filename= as a quoted string when plain, else RFC 2231 (UTF-8, percent-encoded, in
// continuations that keep the lines short).
QByteArray FileNameParameter(const QString& name)
{
    if (IsPlainParameter(name))
        return "filename=\"" + name.toLatin1() + '"';
    const QByteArray encoded = name.toUtf8().toPercentEncoding("!#$&+^`|~");
    QList<QByteArray> pieces;
    QByteArray piece = "UTF-8''";
    for (qsizetype i = 0; i < encoded.size();) {
        const qsizetype length = encoded.at(i) == '%' ? 3 : 1;
        if (piece.size() + length > 50) {
            pieces.append(piece);
            piece.clear();
        }
        piece += encoded.mid(i, length);
        i += length;
    }
    pieces.append(piece);
    if (pieces.size() == 1)
        return "filename*=" + pieces.constFirst();
    QByteArray result;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            result += ";" + Crlf() + ' ';
        result += "filename*" + QByteArray::number(i) + "*=" + pieces.at(i);
    }
    return result;
}

// name= of the content type, for readers that know no RFC 2231.
QByteArray NameParameter(const QString& name)
{
    if (IsPlainParameter(name))
        return "name=\"" + name.toLatin1() + '"';
    return "name=\"" + EncodedWords(name) + '"';
}

QString AttachmentName(const MailMessage& message)
{
    const QString name = message.attachmentName.isEmpty() ? message.attachmentPath : message.attachmentName;
    return QFileInfo(name).fileName();
}

} // namespace

QString CheckMailMessage(const MailMessage& message)
{
    const auto controlText = [](const char* what) {
        return QStringLiteral("The %1 holds a line break or another control character.").arg(QLatin1String(what));
    };
    if (HasControlCharacter(message.fromAddress))
        return controlText("sender's address");
    if (HasControlCharacter(message.fromName))
        return controlText("sender's name");
    if (HasControlCharacter(message.subject))
        return controlText("subject");
    for (const QString& recipient : message.to) {
        if (HasControlCharacter(recipient))
            return controlText("recipient's address");
    }
    if (!message.attachmentPath.isEmpty() &&
        (HasControlCharacter(message.attachmentName) || HasControlCharacter(QFileInfo(message.attachmentPath).fileName())))
        return controlText("attachment's name");

    if (!IsSendableAddress(AddressPart(message.fromAddress)))
        return QStringLiteral("The sender's address is not a valid e-mail address: %1").arg(message.fromAddress);
    if (message.to.isEmpty())
        return QStringLiteral("The message has no recipient.");
    for (const QString& recipient : message.to) {
        if (!IsSendableAddress(AddressPart(recipient)))
            return QStringLiteral("Not a valid e-mail address: %1").arg(recipient);
    }

    if (!message.attachmentPath.isEmpty()) {
        const QFileInfo file(message.attachmentPath);
        if (!file.exists())
            return QStringLiteral("The file to attach does not exist: %1").arg(message.attachmentPath);
        if (file.isDir())
            return QStringLiteral("A folder cannot be attached, only a file: %1").arg(message.attachmentPath);
        if (!file.isFile() || !file.isReadable())
            return QStringLiteral("The file to attach cannot be read: %1").arg(message.attachmentPath);
        if (file.size() > kMaxAttachmentBytes)
            return QStringLiteral("The file to attach is too large (more than %1 MB): %2")
                .arg(kMaxAttachmentBytes / (1024 * 1024))
                .arg(message.attachmentPath);
    }
    return {};
}

BuiltMail BuildMailMessage(const MailMessage& message)
{
    BuiltMail built;
    built.error = CheckMailMessage(message);
    if (!built.error.isEmpty())
        return built;

    QByteArray attachment;
    const bool attached = !message.attachmentPath.isEmpty();
    if (attached) {
        QFile file(message.attachmentPath);
        // Read-only: another program may go on writing the file meanwhile.
        if (!file.open(QIODevice::ReadOnly)) {
            built.error = QStringLiteral("The file to attach cannot be read: %1").arg(message.attachmentPath);
            return built;
        }
        attachment = file.read(kMaxAttachmentBytes + 1);
        if (attachment.size() > kMaxAttachmentBytes) {
            built.error = QStringLiteral("The file to attach is too large (more than %1 MB): %2")
                              .arg(kMaxAttachmentBytes / (1024 * 1024))
                              .arg(message.attachmentPath);
            return built;
        }
    }

    const QString fromAddress = AddressPart(message.fromAddress);
    const QByteArray from = Mailbox(message.fromName, fromAddress);
    QByteArray to = "To: ";
    for (qsizetype i = 0; i < message.to.size(); ++i) {
        const QString& recipient = message.to.at(i);
        const QByteArray mailbox = Mailbox(NamePart(recipient), AddressPart(recipient));
        const qsizetype firstLine = mailbox.contains('\r') ? mailbox.indexOf('\r') : mailbox.size();
        if (i > 0)
            to += LastLineLength(to) + 2 + firstLine > kLineLimit ? "," + Crlf() + ' ' : QByteArray(", ");
        to += mailbox;
    }

    const QByteArray boundary = "=_Tuck.in_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                                QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // A unique left part and the sender's domain, as mail servers expect "<left@domain>".
    const QByteArray messageId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
                                 fromAddress.mid(fromAddress.lastIndexOf(QLatin1Char('@')) + 1).toLatin1();

    QByteArray& out = built.bytes;
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + Crlf();
    out += "From: " + from + Crlf();
    out += "Subject: " + HeaderText(message.subject, 9) + Crlf();
    out += to + Crlf();
    out += "Reply-To: " + fromAddress.toLatin1() + Crlf();
    out += "Message-ID: <" + messageId + '>' + Crlf();
    out += "X-Mailer: Tuck.in" + Crlf();
    out += "MIME-Version: 1.0" + Crlf();
    out += QByteArray("Content-Type: multipart/") + (attached ? "mixed" : "alternative") + ";" + Crlf() +
           " boundary=\"" + boundary + '"' + Crlf();
    out += Crlf();
    out += "This is a multi-part message in MIME format." + Crlf();

    out += "--" + boundary + Crlf();
    out += "Content-Type: text/plain; charset=UTF-8" + Crlf();
    out += "Content-Transfer-Encoding: quoted-printable" + Crlf();
    out += "Content-Disposition: inline" + Crlf();
    out += "Content-Description: plain text" + Crlf();
    out += Crlf();
    out += QuotedPrintable(TextPartContent(message.text));
    out += Crlf();

    if (attached) {
        const QString name = AttachmentName(message);
        out += "--" + boundary + Crlf();
        out += "Content-Type: " + ContentTypeFor(name).toLatin1() + ";" + Crlf() + ' ' + NameParameter(name) + Crlf();
        out += "Content-Transfer-Encoding: base64" + Crlf();
        out += "Content-Disposition: attachment;" + Crlf() + ' ' + FileNameParameter(name) + Crlf();
        out += "Content-Description: " + HeaderText(QStringLiteral("Attached file: ") + name, 21) + Crlf();
        out += Crlf();
        out += Base64Lines(attachment);
    }
    out += "--" + boundary + "--" + Crlf();
    return built;
}
