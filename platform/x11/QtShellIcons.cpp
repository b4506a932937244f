#include "platform/x11/QtShellIcons.h"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int kIconSide = 24;

QIcon ThemeIcon(const QString& name)
{
    // The theme claims to have an icon of no name at all.
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}

QIcon ThemeIcon(const QMimeType& mime)
{
    QIcon icon = ThemeIcon(mime.iconName());
    if (icon.isNull())
        icon = ThemeIcon(mime.genericIconName());
    return icon;
}

bool IsProgram(const QFileInfo& info, const QMimeType& mime)
{
    if (!info.isFile() || !info.isExecutable())
        return false;
    for (const char* type : {"application/x-executable", "application/x-sharedlib", "application/x-pie-executable"}) {
        if (mime.inherits(QLatin1String(type)))
            return true;
    }
    // Scripts of languages the MIME database does not count as programs still run.
    QFile file(info.filePath());
    return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
}

// Exactly 24 × 24: a theme without that size gives a smaller icon, which is centred rather
// than blown up; a larger one (a high-resolution screen) is reduced.
QImage Rendered(const QIcon& icon)
{
    if (icon.isNull())
        return {};
    QImage image = icon.pixmap(QSize(kIconSide, kIconSide)).toImage();
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(1);
    if (image.width() > kIconSide || image.height() > kIconSide)
        image = image.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage canvas(kIconSide, kIconSide, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.drawImage((kIconSide - image.width()) / 2, (kIconSide - image.height()) / 2, image);
    return canvas;
}

} // namespace

QImage QtShellIcons::IconForFile(const QString& path)
{
    if (!qGuiApp || path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    QIcon icon;
    if (IsProgram(info, mime))
        icon = ThemeIcon(QStringLiteral("application-x-executable"));
    if (icon.isNull())
        icon = ThemeIcon(mime);
    // The widget style's file and folder icons, when the theme has nothing for the type.
    if (icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        icon = QFileIconProvider().icon(info);
    return Rendered(icon);
}

QImage QtShellIcons::IconForExtension(const QString& extension)
{
    if (!qGuiApp)
        return {};
    // Only the name counts here; "x" stands in for a file name the extension belongs to.
    const QMimeType mime =
        QMimeDatabase().mimeTypeForFile(QLatin1Char('x') + extension, QMimeDatabase::MatchExtension);
    return Rendered(ThemeIcon(mime));
}
