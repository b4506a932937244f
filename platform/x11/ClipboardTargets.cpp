#include "platform/x11/ClipboardTargets.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

QList<QByteArray> Lines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

QStringList LocalPaths(const QList<QByteArray>& lines)
{
    QStringList paths;
    for (const QByteArray& line : lines) {
        if (line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line);
        const bool thisMachine = url.host().isEmpty() || url.host() == QLatin1String("localhost");
        if (url.isValid() && url.scheme() == QLatin1String("file") && thisMachine) {
            QUrl local = url;
            local.setHost(QString());
            paths.append(local.toLocalFile());
        }
    }
    return paths;
}

QString FirstLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\r'), 0, 0).trimmed();
}

QByteArray UpToNul(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.left(nul);
}

} // namespace

QStringList LocalPathsFromUriList(const QByteArray& uriList)
{
    return LocalPaths(Lines(UpToNul(uriList)));
}

QStringList LocalPathsFromGnomeCopiedFiles(const QByteArray& copiedFiles)
{
    QList<QByteArray> lines = Lines(UpToNul(copiedFiles));
    if (!lines.isEmpty() && (lines.front() == "copy" || lines.front() == "cut"))
        lines.removeFirst();
    return LocalPaths(lines);
}

QByteArray UriListFromPaths(const QStringList& paths)
{
    QByteArray list;
    for (const QString& path : paths)
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    return list;
}

QByteArray GnomeCopiedFilesFromPaths(const QStringList& paths)
{
    QByteArray copied = "copy";
    for (const QString& path : paths)
        copied += '\n' + QUrl::fromLocalFile(path).toEncoded();
    return copied;
}

QString SourceUrlFromMozUrlPriv(const QByteArray& bytes)
{
    // Firefox writes UTF-16LE, where an address (ASCII at its start) has a zero second byte;
    // other programs offer the target as UTF-8, which has no zero bytes before its end.
    const bool byteOrderMark = bytes.startsWith("\xFF\xFE");
    const bool utf16 = byteOrderMark || (bytes.size() >= 2 && bytes.at(0) != '\0' && bytes.at(1) == '\0');
    if (!utf16)
        return FirstLine(QString::fromUtf8(UpToNul(bytes)));
    QStringDecoder decoder(QStringDecoder::Utf16LE);
    QString text = decoder(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return FirstLine(text);
}

QString SourceUrlFromChromiumSourceUrl(const QByteArray& bytes)
{
    return FirstLine(QString::fromUtf8(UpToNul(bytes)));
}
