#include "windows/TfrmCaptureForm.h"

#include "common/Translation.h"
#include "windows/ScreenCapture.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// The outline's thickness in photo pixels: one window pixel, so it shows at any scale.
int OutlineWidth(qreal ratio)
{
    return std::max(1, static_cast<int>(std::lround(ratio)));
}

int PixelOnAxis(qreal position, qreal ratio, int size)
{
    const long pixel = std::lround(position * ratio);
    return static_cast<int>(std::clamp<long>(pixel, 0, size));
}

} // namespace

QRect NormalisedDragRect(const QPoint& start, const QPoint& end)
{
    const int left = std::min(start.x(), end.x());
    const int right = std::max(start.x(), end.x());
    const int top = std::min(start.y(), end.y());
    const int bottom = std::max(start.y(), end.y());
    return QRect(left, top, right - left, bottom - top);
}

QPoint PhotoPixelAt(const QPointF& position, qreal devicePixelRatio, const QSize& photoSize)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    return QPoint(PixelOnAxis(position.x(), ratio, photoSize.width()),
                  PixelOnAxis(position.y(), ratio, photoSize.height()));
}

TfrmCaptureForm::TfrmCaptureForm(const QImage& photo, const QRect& geometry, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , bm(photo.copy())
    , m_hint(Translate(QString::fromUtf8(kCaptureInstruction)))
{
    setObjectName(QStringLiteral("frmCaptureForm"));
    bm.setDevicePixelRatio(photo.devicePixelRatio());
    // The photo covers every pixel: nothing is erased before it is painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::CrossCursor);
    setModal(true);
    setGeometry(geometry);
    setWindowState(Qt::WindowFullScreen);
}

bool TfrmCaptureForm::Execute(QRect& dragRect, const QImage& photo)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    TfrmCaptureForm form(photo, QRect(origin, photo.deviceIndependentSize().toSize()));
    if (form.exec() != QDialog::Accepted)
        return false;
    dragRect = form.DragRect();
    return true;
}

QRect TfrmCaptureForm::DragRect() const
{
    return NormalisedDragRect(FStartPoint, FEndPoint);
}

QRect TfrmCaptureForm::HintRect() const
{
    if (FDragging || m_hint.isEmpty())
        return {};
    const QFontMetrics metrics(font());
    const int margin = metrics.height();
    const QSize text = metrics.size(Qt::TextSingleLine, m_hint);
    const QSize box(std::min(text.width() + 2 * margin, std::max(1, width() - 2 * margin)), text.height() + margin);
    return QRect(QPoint((width() - box.width()) / 2, margin), box);
}

QPoint TfrmCaptureForm::PhotoPixelOf(const QMouseEvent* event) const
{
    // The outline is drawn from the same pixels, so what is framed is what is stored.
    return PhotoPixelAt(event->position(), bm.devicePixelRatio(), bm.size());
}

QRegion TfrmCaptureForm::Outline() const
{
    if (!FDragging)
        return {};
    const QRect rect = DragRect();
    const int width = OutlineWidth(bm.devicePixelRatio());
    QRegion outline(rect);
    if (rect.width() > 2 * width && rect.height() > 2 * width)
        outline -= QRegion(rect.adjusted(width, width, -width, -width));
    return outline;
}

void TfrmCaptureForm::UpdateOutline()
{
    const qreal ratio = bm.devicePixelRatio();
    for (const QRect& part : Outline()) {
        const QRectF inWindow(QPointF(part.topLeft()) / ratio, QSizeF(part.size()) / ratio);
        update(inWindow.toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

void TfrmCaptureForm::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const qreal ratio = bm.devicePixelRatio();
    painter.setClipRegion(event->region());
    // A window larger than the photo (a screen that changed since) shows black beyond it.
    const QRegion beyond = QRegion(rect()) - QRegion(QRect(QPoint(0, 0), bm.deviceIndependentSize().toSize()));
    for (const QRect& part : beyond)
        painter.fillRect(part, Qt::black);
    painter.drawImage(QPointF(0, 0), bm);
    // The focus rectangle inverts the photo's pixels under it, so it shows on any picture and
    // the photo itself is never changed.
    for (const QRect& part : Outline()) {
        QImage inverted = bm.copy(part);
        inverted.invertPixels();
        inverted.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(part.topLeft()) / ratio, inverted);
    }
    // Drawn over the window only: the photo, and so the stored picture, never holds it.
    const QRect hint = HintRect();
    if (!hint.isEmpty() && event->region().intersects(hint)) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(hint), 6, 6);
        QColor background = palette().color(QPalette::ToolTipBase);
        background.setAlpha(230);
        painter.fillPath(box, background);
        painter.setPen(palette().color(QPalette::ToolTipText));
        painter.drawText(hint, Qt::AlignCenter | Qt::TextSingleLine,
                         QFontMetrics(font()).elidedText(m_hint, Qt::ElideRight, hint.width() - 8));
    }
}

void TfrmCaptureForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || FDragging) {
        event->accept();
        return;
    }
    const QRect hint = HintRect();
    FStartPoint = PhotoPixelOf(event);
    FEndPoint = FStartPoint;
    FDragging = true;
    update(hint); // the photo shows again where the hint was
    UpdateOutline();
    event->accept();
}

void TfrmCaptureForm::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!FDragging)
        return;
    UpdateOutline(); // where it was
    FEndPoint = PhotoPixelOf(event);
    UpdateOutline();
}

void TfrmCaptureForm::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (!FDragging)
        return;
    UpdateOutline();
    FEndPoint = PhotoPixelOf(event);
    FDragging = false;
    accept();
}

void TfrmCaptureForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        FDragging = false;
        reject();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
