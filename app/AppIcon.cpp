#include "app/AppIcon.h"

#include <QPainter>
#include <QPixmap>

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
