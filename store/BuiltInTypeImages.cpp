/*
 * Paints a small set of type pictures in code. Drawn makes a blank canvas, opens an antialiasing
 * painter on it and hands that to one drawing function, which lays its shapes from back to front.
 * Pen, brush and clip stay as the last step left them, so order matters within a picture, but a
 * fresh painter for each keeps anything from carrying over. BuiltInTypeImages runs this on its
 * first call and keeps the results.
 */
#include "store/BuiltInTypeImages.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// The drawing functions have coordinates for this size written in, so another value would crop the
// pictures or leave a margin, not scale them.
constexpr int kSide = 24;
// 96 dots per inch.
constexpr int kDotsPerMeter = 3780;

const QColor kOutline(0x4d, 0x58, 0x66);
const QColor kLetter(0xff, 0xff, 0xff);

// Flat caps end a stroke exactly at its end points: a line from x 7 to 17 covers ten columns,
// where square caps of a two-pixel pen would make it twelve.
QPen Pen(const QColor& colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// A monitor with a coloured screen; the letters go on the screen (x 3..21, y 4..17).
void DrawScreen(QPainter& painter, const QColor& screen)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x5b, 0x64, 0x70));
    painter.drawRect(QRectF(10.5, 19, 3, 2));
    painter.drawRoundedRect(QRectF(7, 21, 10, 2), 1, 1);
    painter.setBrush(QColor(0x38, 0x40, 0x4a));
    painter.drawRoundedRect(QRectF(1, 2, 22, 17), 2, 2);
    QLinearGradient glass(0, 4, 0, 17);
    glass.setColorAt(0, screen.lighter(135));
    glass.setColorAt(1, screen);
    painter.setBrush(glass);
    painter.drawRoundedRect(QRectF(3, 4, 18, 13), 1, 1);
}

// Two-pixel strokes on whole coordinates fill whole pixel rows and columns: crisp letters.
void DrawLetterT(QPainter& painter, qreal left, qreal right)
{
    // Keep left + right even, or the stem falls between pixels: 7 and 17 give 12, so the stem
    // fills columns 11 and 12.
    const qreal middle = (left + right) / 2;
    painter.setPen(Pen(kLetter, 2));
    painter.drawLine(QPointF(left, 7), QPointF(right, 7));
    painter.drawLine(QPointF(middle, 7), QPointF(middle, 15));
}

void DrawText(QPainter& painter)
{
    DrawScreen(painter, QColor(0x2d, 0x6c, 0xdf));
    DrawLetterT(painter, 7, 17);
}

void DrawHtml(QPainter& painter)
{
    DrawScreen(painter, QColor(0xe8, 0x67, 0x1c));
    painter.setPen(Pen(kLetter, 2));
    painter.drawLine(QPointF(8, 6), QPointF(8, 15));
    painter.drawLine(QPointF(16, 6), QPointF(16, 15));
    painter.drawLine(QPointF(8, 11), QPointF(16, 11));
}

void DrawRichText(QPainter& painter)
{
    DrawScreen(painter, QColor(0x8e, 0x44, 0xad));
    QPen pen = Pen(kLetter, 2);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // DrawScreen leaves its gradient as the brush, and drawPath would fill the open bowl with it.
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(5, 6), QPointF(5, 15));
    QPainterPath bowl;
    bowl.moveTo(5, 7);
    bowl.lineTo(8, 7);
    bowl.lineTo(10, 9);
    bowl.lineTo(8, 11);
    bowl.lineTo(5, 11);
    painter.drawPath(bowl);
    painter.drawLine(QPointF(7.5, 11), QPointF(10.5, 15));
    // The bowl's stroke reaches x 11, so starting at 12 keeps the letters apart.
    DrawLetterT(painter, 12, 20);
}

void DrawDocument(QPainter& painter)
{
    // Half-pixel coordinates put one-pixel outlines on whole pixels.
    QPainterPath page;
    page.moveTo(5.5, 1.5);
    page.lineTo(14.5, 1.5);
    page.lineTo(19.5, 6.5);
    page.lineTo(19.5, 22.5);
    page.lineTo(5.5, 22.5);
    page.closeSubpath();
    painter.setPen(Pen(kOutline, 1));
    painter.setBrush(QColor(0xff, 0xff, 0xff));
    painter.drawPath(page);

    QPainterPath fold;
    // The fold shares the page's two cut corner points, so its slanted side lies on the page's
    // edge.
    fold.moveTo(14.5, 1.5);
    fold.lineTo(14.5, 6.5);
    fold.lineTo(19.5, 6.5);
    fold.closeSubpath();
    painter.setBrush(QColor(0xd5, 0xdd, 0xe6));
    painter.drawPath(fold);

    painter.setPen(Pen(QColor(0x8f, 0xa3, 0xb8), 1));
    for (const qreal y : {10.5, 13.5, 16.5})
        painter.drawLine(QPointF(8, y), QPointF(17, y));
    painter.drawLine(QPointF(8, 19.5), QPointF(14, 19.5));
}

void DrawFolder(QPainter& painter)
{
    const QColor edge(0xa6, 0x6c, 0x10);
    QPainterPath back;
    back.moveTo(1.5, 4.5);
    back.lineTo(8.5, 4.5);
    back.lineTo(10.5, 6.5);
    back.lineTo(22.5, 6.5);
    back.lineTo(22.5, 19.5);
    back.lineTo(1.5, 19.5);
    back.closeSubpath();
    painter.setPen(Pen(edge, 1));
    painter.setBrush(QColor(0xd8, 0x94, 0x1f));
    painter.drawPath(back);

    QLinearGradient front(0, 9, 0, 20);
    front.setColorAt(0, QColor(0xff, 0xd7, 0x66));
    front.setColorAt(1, QColor(0xf2, 0xb2, 0x33));
    painter.setBrush(front);
    // Covers the back from y 8.5 down; the tab and a strip of the back stay visible above it.
    painter.drawRect(QRectF(1.5, 8.5, 21, 11));
    painter.setPen(Pen(QColor(0xff, 0xea, 0xad), 1));
    // Runs between the side outlines (columns 1 and 22), in the row just under the top one.
    painter.drawLine(QPointF(2, 9.5), QPointF(22, 9.5));
}

void DrawPicture(QPainter& painter)
{
    const QRectF frame(1.5, 3.5, 21, 17);
    QLinearGradient sky(0, 4, 0, 20);
    sky.setColorAt(0, QColor(0x79, 0xc6, 0xf2));
    sky.setColorAt(1, QColor(0xd4, 0xf0, 0xff));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRect(frame);

    // The clip must be gone before the frame is stroked, or it would cut off the outer half of the
    // outline.
    painter.save();
    // The hills reach down to y 21 and right to x 24, past the frame's 20.5 and 22.5.
    painter.setClipRect(frame);
    painter.setBrush(QColor(0xff, 0xc5, 0x31));
    painter.drawEllipse(QPointF(17, 8.5), 2.5, 2.5);
    QPainterPath far;
    far.moveTo(7, 21);
    far.lineTo(15, 10);
    far.lineTo(24, 21);
    far.closeSubpath();
    painter.setBrush(QColor(0x2f, 0x8a, 0x4f));
    painter.drawPath(far);
    QPainterPath near;
    near.moveTo(0, 21);
    near.lineTo(7.5, 11.5);
    near.lineTo(14, 21);
    near.closeSubpath();
    painter.setBrush(QColor(0x55, 0xb8, 0x6a));
    painter.drawPath(near);
    painter.restore();

    // Stroked last, the outline covers the half-filled pixels at the sky's edge.
    painter.setPen(Pen(kOutline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
}

void DrawGlobe(QPainter& painter)
{
    // Centred on a pixel, so the grid's middle lines fall on whole pixels.
    const QPointF centre(11.5, 11.5);
    const qreal radius = 10;
    // The off-centre focal point puts the highlight at the upper left.
    QRadialGradient sea(centre, radius + 2, QPointF(8.5, 8));
    sea.setColorAt(0, QColor(0x86, 0xe3, 0xd8));
    sea.setColorAt(1, QColor(0x13, 0x91, 0x83));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sea);
    painter.drawEllipse(centre, radius, radius);

    QPainterPath ball;
    ball.addEllipse(centre, radius, radius);
    painter.save();
    painter.setClipPath(ball);
    painter.setPen(QPen(QColor(0xff, 0xff, 0xff, 190), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 4.5, radius);
    // The grid lines run past the ball and rely on the clip to end at its rim.
    painter.drawLine(QPointF(11.5, 0), QPointF(11.5, 24));
    for (const qreal y : {6.5, 11.5, 16.5})
        painter.drawLine(QPointF(0, y), QPointF(24, y));
    painter.restore();

    painter.setPen(QPen(QColor(0x0e, 0x6e, 0x63), 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

QImage Drawn(void (*draw)(QPainter&))
{
    QImage image = NewTypeImageCanvas();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

} // namespace

QImage NewTypeImageCanvas()
{
    QImage canvas(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    canvas.setDotsPerMeterX(kDotsPerMeter);
    canvas.setDotsPerMeterY(kDotsPerMeter);
    // A new QImage has uninitialised pixels, so this must come before any painting.
    canvas.fill(Qt::transparent);
    return canvas;
}

QList<QImage> BuiltInTypeImages()
{
    // Callers get implicitly shared copies; changing one detaches it and leaves this list as it
    // was.
    static const QList<QImage> images = {
        Drawn(DrawText), Drawn(DrawDocument), Drawn(DrawFolder), Drawn(DrawPicture),
        Drawn(DrawGlobe), Drawn(DrawHtml),     Drawn(DrawRichText),
    };
    return images;
}
