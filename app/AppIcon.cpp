#include "app/AppIcon.h"

#include "app/MainWindowUi.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <initializer_list>

QIcon AppIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2B, 0x57, 0x9A));
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        // A clipboard's clip.
        painter.setBrush(QColor(0xF2, 0xF2, 0xF2));
        painter.drawRoundedRect(QRectF(size * 0.35, size * 0.08, size * 0.3, size * 0.16), size / 16.0, size / 16.0);
        QFont font;
        font.setBold(true);
        font.setPixelSize(static_cast<int>(size * 0.62));
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, size * 0.15, size, size * 0.85), Qt::AlignCenter, QStringLiteral("T"));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

namespace {

// The first name the desktop's icon theme knows, or the style's own picture.
QIcon ThemeIcon(std::initializer_list<const char*> names, QStyle::StandardPixmap fallback)
{
    for (const char* name : names) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    return QApplication::style()->standardIcon(fallback);
}

} // namespace

void SetTrayMenuPictures(const MainWindowUi& ui)
{
    ui.ShowTuckInWindow1->setIcon(AppIcon());
    ui.Settings1->setIcon(ThemeIcon({"preferences-system", "preferences-other"}, QStyle::SP_FileDialogDetailedView));
    ui.Site1->setIcon(ThemeIcon({"applications-internet", "web-browser"}, QStyle::SP_DriveNetIcon));
    ui.FAQ1->setIcon(ThemeIcon({"help-faq", "help-browser"}, QStyle::SP_DialogHelpButton));
    ui.Update1->setIcon(ThemeIcon({"system-software-update", "software-update-available"}, QStyle::SP_BrowserReload));
    ui.C1->setIcon(ThemeIcon({"mail-message-new", "mail-send"}, QStyle::SP_FileDialogInfoView));
    ui.Exit1->setIcon(ThemeIcon({"application-exit"}, QStyle::SP_DialogCloseButton));
}
