#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>

class QRegion;

// The rectangle between two corners of a drag: Left and Top the smaller, Right and Bottom the
// larger values, Right and Bottom outside it. A click without movement gives an empty one.
QRect NormalisedDragRect(const QPoint& start, const QPoint& end);

// The photo's pixel under a position in the capture window, which shows the photo at its
// device pixel ratio from the window's top-left corner: the position times the ratio, kept
// within the photo (0 to its width and height, the far edges being outside it).
QPoint PhotoPixelAt(const QPointF& position, qreal devicePixelRatio, const QSize& photoSize);

// A still photo of the screen, full-screen on top of everything, on which the user drags a
// rectangle with the left button. Escape cancels.
class TfrmCaptureForm : public QDialog {
    Q_OBJECT

public:
    // The window covers geometry (the screen the photo was taken of) and shows its own copy of
    // the photo.
    TfrmCaptureForm(const QImage& photo, const QRect& geometry, QWidget* parent = nullptr);

    // Shows the photo on the primary screen and waits for the drag. True when a drag finished:
    // dragRect then holds the normalised rectangle in the photo's pixels; otherwise it is left
    // as it was.
    static bool Execute(QRect& dragRect, const QImage& photo);

    // The normalised rectangle between the drag's corners, in the photo's pixels.
    QRect DragRect() const;
    bool Dragging() const { return FDragging; }
    // Where the window shows how to capture (in window coordinates); empty once the drag has
    // started, so the hint never covers what is being framed.
    QRect HintRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint PhotoPixelOf(const QMouseEvent* event) const;
    // The focus rectangle's outline in the photo's pixels, and the window area it covers.
    QRegion Outline() const;
    void UpdateOutline();

    QImage bm;
    QString m_hint;
    QPoint FStartPoint;
    QPoint FEndPoint;
    bool FDragging = false;
};
