#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

class ScreenGrab;

// The hint the capture window shows over the photo until the drag starts (translated when
// shown): nothing has to be confirmed before the capture.
inline constexpr const char* kCaptureInstruction =
    "Drag the mouse to frame the part of the screen to keep, or press Esc to cancel.";

// The rectangle's pixels out of the photo, in the photo's own format; the part outside the
// photo is left out. A null picture when nothing of it lies inside.
QImage CutOut(const QImage& photo, const QRect& rect);

// "Add Image Item": photographs the primary screen, lets the user drag a rectangle over the
// photo (the window itself says how) and stores that cut-out as a picture item, which then goes to the
// clipboard and the preview. The main window's parts come in as callbacks.
class ScreenCapture {
public:
    struct Callbacks {
        // Stores the picture as a picture item that becomes current (or makes an equal stored
        // picture's item current); false when nothing was kept. May throw std::exception.
        std::function<bool(const QImage& picture)> addPictureItem;
        // Copy To Clipboard of the current item, without asking for a focused row.
        std::function<void()> copyCurrentItem;
        // The preview shows the current item.
        std::function<void()> showFocusedItem;
        // Tells the user why the capture failed.
        std::function<void(const QString& message)> reportError;
    };
    // The window the rectangle is dragged on: TfrmCaptureForm::Execute unless a test replaces it.
    using CaptureWindow = std::function<bool(QRect& dragRect, const QImage& photo)>;

    ScreenCapture(ScreenGrab& grab, Callbacks callbacks);

    void SetCaptureWindow(CaptureWindow window) { m_captureWindow = std::move(window); }

    // The whole command; true when a picture item was stored or found again and copied.
    bool dxNavBar1AddImageClick();

private:
    ScreenGrab& m_grab;
    Callbacks m_callbacks;
    CaptureWindow m_captureWindow;
};
