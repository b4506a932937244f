#include "browse/preview/ItemHtmlDocument.h"

#include "capture/TextCapture.h"
#include "common/SettingsFile.h"
#include "common/Translation.h"
#include "store/ItemTable.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace {

// The number after the label of the first line holding it (lower-cased); -1 without such a line.
qsizetype HeaderNumber(const QStringList& lines, QLatin1String label, qsizetype numberStart)
{
    for (const QString& line : lines) {
        if (!line.toLower().contains(label))
            continue;
        const QString digits = line.mid(numberStart).trimmed();
        bool ok = false;
        const qsizetype value = digits.toLongLong(&ok);
        if (!ok) {
            throw std::runtime_error(
                (Translate("The HTML item has a damaged header line") + QStringLiteral(": ") + line).toStdString());
        }
        return value;
    }
    return -1;
}

bool WriteWithByteOrderMark(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

QString BuildItemHtmlDocument(const ClipboardItem& item, const QString& dataFolder)
{
    const QStringList lines = SplitTextLines(item.TheContent);
    const qsizetype startHtml = HeaderNumber(lines, QLatin1String("starthtml:"), 10);
    const qsizetype endHtml = HeaderNumber(lines, QLatin1String("endhtml:"), 8);

    // The block's offsets count bytes of its UTF-8 form, so they are applied to those bytes:
    // counted in characters they would land early whenever the header or the page holds a
    // letter beyond ASCII. An end past the text just ends at the text's end.
    QString html = JoinLinesCrLf(lines);
    if (startHtml >= 0 && endHtml >= 0) {
        const qsizetype count = endHtml - startHtml + 1;
        const QByteArray bytes = html.toUtf8();
        html = count > 0 ? QString::fromUtf8(bytes.mid(std::max<qsizetype>(startHtml, 1) - 1, count)).trimmed()
                         : QString();
    }
    html.remove(QStringLiteral("\r\n<!--StartFragment-->"));
    html.remove(QStringLiteral("<!--EndFragment-->\r\n"));
    const qsizetype htmlTag = html.indexOf(QLatin1String("<html>"));
    if (htmlTag >= 0) {
        html.replace(htmlTag, 6,
                     QStringLiteral("<HTML><HEAD><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                    "charset=UTF-8\" /></head>"));
    }

    for (const QString& name : {QStringLiteral("hItem.html"), QStringLiteral("hItem1.html")}) {
        const QString path = dataFolder + name;
        if (WriteWithByteOrderMark(path, html))
            return path;
    }
    throw std::runtime_error(
        (Translate("Cannot write the HTML item's page in") + QStringLiteral(" ") + dataFolder).toStdString());
}
