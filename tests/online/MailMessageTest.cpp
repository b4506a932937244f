#include "online/MailMessage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Python's email package reads the message back; what it understood comes out as JSON, each
// part's decoded content in base64.
const char kParser[] = R"(
import base64, email, email.policy, json, sys
raw = open(sys.argv[1], 'rb').read()
msg = email.message_from_bytes(raw, policy=email.policy.default)
def text(name):
    value = msg[name]
    return None if value is None else str(value)
parts = []
for part in (msg.iter_parts() if msg.is_multipart() else [msg]):
    parts.append({
        'type': part.get_content_type(),
        'charset': part.get_content_charset(),
        'encoding': part.get('Content-Transfer-Encoding'),
        'disposition': part.get_content_disposition(),
        'description': None if part['Content-Description'] is None else str(part['Content-Description']),
        'filename': part.get_filename(),
        'content': base64.b64encode(part.get_payload(decode=True)).decode(),
    })
print(json.dumps({
    'subject': text('Subject'), 'from': text('From'), 'to': [str(a) for a in msg['To'].addresses],
    'to_addresses': [a.addr_spec for a in msg['To'].addresses], 'reply_to': text('Reply-To'),
    'message_id': text('Message-ID'), 'mailer': text('X-Mailer'), 'return_path': text('Return-Path'),
    'mime': text('MIME-Version'), 'has_date': msg['Date'] is not None and msg['Date'].datetime is not None,
    'type': msg.get_content_type(), 'defects': len(msg.defects) + sum(len(p.defects) for p in msg.walk()),
    'parts': parts}))
)";

QJsonObject ParseWithPython(const QByteArray& bytes, const QString& folder)
{
    const QString path = folder + QStringLiteral("/message.eml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kParser), path});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QByteArray Content(const QJsonObject& part)
{
    return QByteArray::fromBase64(part.value(QStringLiteral("content")).toString().toLatin1());
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray EveryByte()
{
    QByteArray bytes;
    for (int round = 0; round < 20; ++round) {
        for (int value = 0; value < 256; ++value)
            bytes.append(char(value));
    }
    return bytes;
}

MailMessage BaseMessage()
{
    MailMessage message;
    message.fromName = QStringLiteral("Sent By Tuck.in");
    message.fromAddress = QStringLiteral("me@x.test");
    message.to = {QStringLiteral("a@x.test"), QStringLiteral("b@x.test")};
    message.subject = QStringLiteral("Hello");
    message.text = QStringLiteral("Hi there");
    return message;
}

TEST(MailMessage, ReadsBackAsBuilt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray binary = EveryByte();
    WriteFile(dir.filePath(QStringLiteral("Résumé für Jörg — ñ.pdf")), binary);
    WriteFile(dir.filePath(QStringLiteral("data.unknownext")), QByteArrayLiteral("abc"));

    struct Case {
        const char* name;
        QString fromName;
        QStringList to;
        QString subject;
        QString text;
        QString attachment; // a file in dir, or ""
        QString attachmentName;
        // expected
        QString from;
        QStringList toAddresses;
        QByteArray textContent; // exactly, with no byte-order mark before it
        QString contentType;
        QString fileName;
    };
    const Case cases[] = {
        {"two recipients and no attachment", QStringLiteral("Sent By Tuck.in"),
         {QStringLiteral("a@x.test"), QStringLiteral("b@x.test")}, QStringLiteral("Plain subject"),
         QStringLiteral("line one\nline two"), {}, {}, QStringLiteral("\"Sent By Tuck.in\" <me@x.test>"),
         {QStringLiteral("a@x.test"), QStringLiteral("b@x.test")}, "line one\r\nline two\r\n", {}, {}},
        {"non-ASCII texts and a binary attachment", QStringLiteral("Jörg Müller"), {QStringLiteral("a@x.test")},
         QStringLiteral("Grüße aus Köln — 日本語のテキスト, a subject long enough to need several lines of words"),
         QStringLiteral("Ä\r\n.starts with a dot\r\n.\r\nends with blanks  \r\n"),
         QStringLiteral("Résumé für Jörg — ñ.pdf"), {}, QStringLiteral("Jörg Müller <me@x.test>"),
         {QStringLiteral("a@x.test")},
         "\xC3\x84\r\n.starts with a dot\r\n.\r\nends with blanks  \r\n", QStringLiteral("application/pdf"),
         QStringLiteral("Résumé für Jörg — ñ.pdf")},
        {"an unknown extension under another name", QStringLiteral("Ann \"the\" Sender"),
         {QStringLiteral("Bob <b@x.test>")}, QStringLiteral("=?not an encoded word?="), QStringLiteral("x\r"),
         QStringLiteral("data.unknownext"), QStringLiteral("other name.bin"),
         QStringLiteral("\"Ann \\\"the\\\" Sender\" <me@x.test>"), {QStringLiteral("b@x.test")}, "x\r\n",
         QStringLiteral("application/octet-stream"), QStringLiteral("other name.bin")},
    };
    QStringList messageIds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage message = BaseMessage();
        message.fromName = c.fromName;
        message.to = c.to;
        message.subject = c.subject;
        message.text = c.text;
        if (!c.attachment.isEmpty())
            message.attachmentPath = dir.filePath(c.attachment);
        message.attachmentName = c.attachmentName;
        const BuiltMail built = BuildMailMessage(message);
        ASSERT_TRUE(built.error.isEmpty()) << built.error.toStdString();

        // Every line ends with CR LF and stays short; nothing but ASCII goes out.
        const QList<QByteArray> lines = built.bytes.split('\n');
        EXPECT_TRUE(lines.constLast().isEmpty());
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_TRUE(lines.at(i).endsWith('\r')) << lines.at(i).toStdString();
            EXPECT_LE(lines.at(i).size() - 1, 78) << lines.at(i).toStdString();
        }
        for (const char byte : built.bytes)
            ASSERT_LT(static_cast<unsigned char>(byte), 0x80);

        const QJsonObject parsed = ParseWithPython(built.bytes, dir.path());
        ASSERT_FALSE(parsed.isEmpty());
        EXPECT_EQ(parsed.value(QStringLiteral("defects")).toInt(), 0);
        EXPECT_EQ(parsed.value(QStringLiteral("subject")).toString(), c.subject);
        EXPECT_EQ(parsed.value(QStringLiteral("from")).toString(), c.from);
        QStringList toAddresses;
        for (const QJsonValue& address : parsed.value(QStringLiteral("to_addresses")).toArray())
            toAddresses.append(address.toString());
        EXPECT_EQ(toAddresses, c.toAddresses);
        EXPECT_EQ(parsed.value(QStringLiteral("reply_to")).toString(), QStringLiteral("me@x.test"));
        EXPECT_EQ(parsed.value(QStringLiteral("mailer")).toString(), QStringLiteral("Tuck.in"));
        // The receiving server writes Return-Path from the envelope; a sender's own one gets mail
        // refused or marked.
        EXPECT_TRUE(parsed.value(QStringLiteral("return_path")).isNull())
            << parsed.value(QStringLiteral("return_path")).toString().toStdString();
        EXPECT_FALSE(built.bytes.contains("Return-Path"));
        EXPECT_EQ(parsed.value(QStringLiteral("mime")).toString(), QStringLiteral("1.0"));
        EXPECT_TRUE(parsed.value(QStringLiteral("has_date")).toBool());
        // "<left@domain>", the domain being the sender's, and new for every message.
        const QString messageId = parsed.value(QStringLiteral("message_id")).toString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}@x\\.test>$"))
                        .match(messageId)
                        .hasMatch())
            << messageId.toStdString();
        EXPECT_FALSE(messageIds.contains(messageId));
        messageIds.append(messageId);

        const bool attached = !c.attachment.isEmpty();
        EXPECT_EQ(parsed.value(QStringLiteral("type")).toString(),
                  attached ? QStringLiteral("multipart/mixed") : QStringLiteral("multipart/alternative"));
        const QJsonArray parts = parsed.value(QStringLiteral("parts")).toArray();
        ASSERT_EQ(parts.size(), attached ? 2 : 1);
        const QJsonObject textPart = parts.at(0).toObject();
        EXPECT_EQ(textPart.value(QStringLiteral("type")).toString(), QStringLiteral("text/plain"));
        EXPECT_EQ(textPart.value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));
        EXPECT_EQ(textPart.value(QStringLiteral("encoding")).toString(), QStringLiteral("quoted-printable"));
        EXPECT_EQ(textPart.value(QStringLiteral("disposition")).toString(), QStringLiteral("inline"));
        EXPECT_EQ(textPart.value(QStringLiteral("description")).toString(), QStringLiteral("plain text"));
        EXPECT_EQ(Content(textPart), c.textContent);
        if (attached) {
            const QJsonObject file = parts.at(1).toObject();
            EXPECT_EQ(file.value(QStringLiteral("type")).toString(), c.contentType);
            EXPECT_EQ(file.value(QStringLiteral("encoding")).toString(), QStringLiteral("base64"));
            EXPECT_EQ(file.value(QStringLiteral("disposition")).toString(), QStringLiteral("attachment"));
            EXPECT_EQ(file.value(QStringLiteral("filename")).toString(), c.fileName);
            EXPECT_EQ(file.value(QStringLiteral("description")).toString(), QStringLiteral("Attached file: ") + c.fileName);
            QFile original(dir.filePath(c.attachment));
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            EXPECT_EQ(Content(file), original.readAll());
        }
    }
}

TEST(MailMessage, RefusesInjectionsAndMissingFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("note.txt"));
    WriteFile(file, "note");
    const QString huge = dir.filePath(QStringLiteral("huge.bin"));
    {
        QFile sparse(huge);
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(qint64(101) * 1024 * 1024));
    }

    struct Case {
        const char* name;
        void (*change)(MailMessage&, const QString& folder);
        const char* errorPart; // empty: the message is fine
    };
    const Case cases[] = {
        {"a sound message", [](MailMessage& m, const QString& f) { m.attachmentPath = f + QStringLiteral("/note.txt"); }, ""},
        {"a header in the recipient", [](MailMessage& m, const QString&) { m.to = {QStringLiteral("a@x.test\r\nBcc: c@x.test")}; }, "recipient"},
        {"a bare line feed in the second recipient", [](MailMessage& m, const QString&) { m.to.append(QStringLiteral("c@x.test\nX: y")); }, "recipient"},
        {"a header in the subject", [](MailMessage& m, const QString&) { m.subject = QStringLiteral("Hi\r\nBcc: c@x.test"); }, "subject"},
        {"a carriage return in the subject", [](MailMessage& m, const QString&) { m.subject = QStringLiteral("Hi\rthere"); }, "subject"},
        {"a line separator in the subject", [](MailMessage& m, const QString&) { m.subject = QStringLiteral("Hi\u2028there"); }, "subject"},
        {"a tab in the sender's name", [](MailMessage& m, const QString&) { m.fromName = QStringLiteral("Ann\tB"); }, "name"},
        {"a header in the sender's name", [](MailMessage& m, const QString&) { m.fromName = QStringLiteral("Ann\nBcc: c@x.test"); }, "name"},
        {"a header in the sender's address", [](MailMessage& m, const QString&) { m.fromAddress = QStringLiteral("me@x.test\r\nBcc: c@x.test"); }, "sender"},
        {"a header in the attachment's name", [](MailMessage& m, const QString& f) {
             m.attachmentPath = f + QStringLiteral("/note.txt");
             m.attachmentName = QStringLiteral("a.txt\r\nContent-Type: text/html");
         }, "attachment"},
        {"an address that closes the envelope command", [](MailMessage& m, const QString&) { m.to = {QStringLiteral("a@x.test> SIZE=1")}; }, "valid"},
        {"no recipient", [](MailMessage& m, const QString&) { m.to.clear(); }, "recipient"},
        {"a missing attachment", [](MailMessage& m, const QString& f) { m.attachmentPath = f + QStringLiteral("/gone.txt"); }, "does not exist"},
        {"a folder as attachment", [](MailMessage& m, const QString& f) { m.attachmentPath = f; }, "folder"},
        {"an attachment too large to send", [](MailMessage& m, const QString& f) { m.attachmentPath = f + QStringLiteral("/huge.bin"); }, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage message = BaseMessage();
        c.change(message, dir.path());
        const QString error = CheckMailMessage(message);
        const BuiltMail built = BuildMailMessage(message);
        EXPECT_EQ(built.error, error);
        if (c.errorPart[0] == '\0') {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_FALSE(built.bytes.isEmpty());
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(c.errorPart), Qt::CaseInsensitive)) << error.toStdString();
            EXPECT_TRUE(built.bytes.isEmpty());
        }
    }
}

} // namespace
