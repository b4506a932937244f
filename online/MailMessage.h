#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One mail as the program sends it: a plain UTF-8 text and at most one attached file.
struct MailMessage {
    QString fromName;       // shown in From
    QString fromAddress;    // From's address, Reply-To and the envelope sender
    QStringList to;         // the recipients' addresses, in order
    QString subject;
    QString text;           // the plain text part
    QString attachmentPath; // empty: no attachment
    QString attachmentName; // the name the attachment is sent under; empty: the file's own name
};

// Empty when the message may be sent; otherwise what is wrong, in English: a control character
// (CR, LF, ...) in an address, the subject, the sender's name or the attachment's name, no
// recipient, or an attachment that is missing, a folder or unreadable.
QString CheckMailMessage(const MailMessage& message);

struct BuiltMail {
    QByteArray bytes; // the whole message as sent after DATA, lines ended by CR LF
    QString error;    // empty on success (CheckMailMessage's texts, or a read failure)
};

// The MIME message: multipart "mixed" with an attachment, else "alternative"; the text part
// quoted-printable UTF-8 without a byte-order mark; the attachment base64; non-ASCII header texts
// as RFC 2047 encoded words; a new Message-ID "<unique@sender's domain>". No Return-Path: the
// receiving server writes that one from the envelope.
BuiltMail BuildMailMessage(const MailMessage& message);
