/*
 * Builds a small HTML page that embeds one media file, with its path as an encoded and escaped
 * file URL, and writes that page into the data folder over any earlier one.
 */
#include "browse/preview/PlayablePage.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

QString AttributeEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        // Each source character is looked at once, so the ampersand of an entity just added is not
        // escaped again.
        case u'&': escaped += QLatin1String("&amp;"); break;
        case u'<': escaped += QLatin1String("&lt;"); break;
        case u'>': escaped += QLatin1String("&gt;"); break;
        case u'"': escaped += QLatin1String("&quot;"); break;
        case u'\'': escaped += QLatin1String("&#39;"); break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

} // namespace

QString PlayablePageHtml(const QString& mediaPath)
{
    // The encoding turns a space into %20 but leaves an ampersand in a path alone, so the
    // attribute escaping still has work to do.
    const QString source = AttributeEscaped(QUrl::fromLocalFile(mediaPath).toString(QUrl::FullyEncoded));
    const QString middle = QFileInfo(mediaPath).suffix() == QLatin1String("swf")
        ? QStringLiteral("<EMBED SRC=\"") + source + QStringLiteral("\" autostart=\"FALSE\"><br/><br/>")
        : QStringLiteral("<embed LOOP=\"false\" autostart=\"false\" name=\"RAOCXplayer\" src=\"") + source
            + QStringLiteral("\" type=\"application/x-mplayer2\" ShowControls=\"1\" ShowStatusBar=\"1\" "
                             "AutoSize=\"true\" EnableContextMenu=\"0\" DisplaySize=\"0\" "
                             "pluginspage=\"https://www.videolan.org/vlc/\"></embed>");
    return QStringLiteral("<html><body><div align=\"center\"><br/><br/>\r\n") + middle
        + QStringLiteral("\r\n</div></body></html>\r\n");
}

QString WritePlayablePage(const QString& dataFolder, const QString& mediaPath)
{
    const QString path = dataFolder + QStringLiteral("playable.html");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    const QByteArray bytes = PlayablePageHtml(mediaPath).toUtf8();
    // write() may only fill the buffer; the flush brings a full disk to light here.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return {};
    return path;
}
