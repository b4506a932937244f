#include "windows/ScreenCapture.h"

#include "common/Translation.h"
#include "platform/ScreenGrab.h"
#include "windows/TfrmCaptureForm.h"

#include <exception>

QImage CutOut(const QImage& photo, const QRect& rect)
{
    const QRect inside = rect.intersected(photo.rect());
    if (inside.isEmpty())
        return QImage();
    QImage picture = photo.copy(inside);
    // The stored picture is plain pixels; the screen's scale is no part of it.
    picture.setDevicePixelRatio(1.0);
    return picture;
}

ScreenCapture::ScreenCapture(ScreenGrab& grab, Callbacks callbacks)
    : m_grab(grab)
    , m_callbacks(std::move(callbacks))
    , m_captureWindow(&TfrmCaptureForm::Execute)
{
}

bool ScreenCapture::dxNavBar1AddImageClick()
{
    // The photo comes first, so it shows the screen as it was when the command was given.
    const ScreenPhoto photo = m_grab.GrabScreen();
    if (photo.picture.isNull()) {
        if (m_callbacks.reportError)
            m_callbacks.reportError(Translate(QStringLiteral("The screen cannot be read")));
        return false;
    }
    QRect dragRect;
    if (!m_captureWindow || !m_captureWindow(dragRect, photo.picture))
        return false;
    if (dragRect.width() <= 0 || dragRect.height() <= 0)
        return false;
    const QImage picture = CutOut(photo.picture, dragRect);
    if (picture.isNull())
        return false;

    try {
        if (!m_callbacks.addPictureItem || !m_callbacks.addPictureItem(picture))
            return false;
        if (m_callbacks.copyCurrentItem)
            m_callbacks.copyCurrentItem();
        if (m_callbacks.showFocusedItem)
            m_callbacks.showFocusedItem();
    } catch (const std::exception& error) {
        if (m_callbacks.reportError)
            m_callbacks.reportError(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}
