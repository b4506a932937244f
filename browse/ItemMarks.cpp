#include "browse/ItemMarks.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

void DrawPadlock(QPainter& painter, qreal s)
{
    painter.setPen(QPen(QColor(90, 90, 100), s * 0.11));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(s * 0.28, s * 0.08, s * 0.44, s * 0.5), 0, 180 * 16);
    painter.drawLine(QPointF(s * 0.28, s * 0.33), QPointF(s * 0.28, s * 0.45));
    painter.drawLine(QPointF(s * 0.72, s * 0.33), QPointF(s * 0.72, s * 0.45));
    painter.setPen(QPen(QColor(150, 110, 20), s * 0.06));
    painter.setBrush(QColor(235, 180, 40));
    painter.drawRoundedRect(QRectF(s * 0.16, s * 0.44, s * 0.68, s * 0.48), s * 0.08, s * 0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(120, 80, 10));
    painter.drawEllipse(QPointF(s * 0.5, s * 0.64), s * 0.07, s * 0.07);
}

void DrawStar(QPainter& painter, qreal s)
{
    QPainterPath star;
    const QPointF centre(s * 0.5, s * 0.53);
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 == 0) ? s * 0.46 : s * 0.19;
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF point(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    painter.setPen(QPen(QColor(200, 130, 0), s * 0.06));
    painter.setBrush(QColor(255, 200, 30));
    painter.drawPath(star);
}

void DrawBell(QPainter& painter, qreal s)
{
    QPainterPath bell;
    bell.moveTo(s * 0.18, s * 0.74);
    bell.cubicTo(s * 0.3, s * 0.6, s * 0.22, s * 0.14, s * 0.5, s * 0.14);
    bell.cubicTo(s * 0.78, s * 0.14, s * 0.7, s * 0.6, s * 0.82, s * 0.74);
    bell.closeSubpath();
    painter.setPen(QPen(QColor(40, 90, 170), s * 0.06));
    painter.setBrush(QColor(90, 150, 230));
    painter.drawPath(bell);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 90, 170));
    painter.drawEllipse(QPointF(s * 0.5, s * 0.83), s * 0.09, s * 0.09);
    painter.drawEllipse(QPointF(s * 0.5, s * 0.1), s * 0.05, s * 0.05);
}

} // namespace

QPixmap ItemMarkPicture(ItemMark mark, int size)
{
    static QHash<quint64, QPixmap> made;
    const quint64 key = (static_cast<quint64>(mark) << 32) | static_cast<quint32>(size);
    const auto found = made.constFind(key);
    if (found != made.constEnd())
        return *found;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (mark) {
    case ItemMark::Protected: DrawPadlock(painter, size); break;
    case ItemMark::Favorite: DrawStar(painter, size); break;
    case ItemMark::Reminder: DrawBell(painter, size); break;
    }
    painter.end();
    const QPixmap pixmap = QPixmap::fromImage(image);
    made.insert(key, pixmap);
    return pixmap;
}
