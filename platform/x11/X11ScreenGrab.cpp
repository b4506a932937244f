#include "platform/x11/X11ScreenGrab.h"

#include "platform/x11/X11Support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

#include <bit>

// The X headers come last: their macros would break Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// How far a channel mask lies from bit 0, and how many bits it has.
struct Channel {
    int shift = 0;
    int bits = 0;
};

Channel ChannelOf(unsigned long mask)
{
    if (mask == 0)
        return {};
    return {std::countr_zero(mask), std::popcount(mask)};
}

int Scale8(unsigned long pixel, Channel channel)
{
    if (channel.bits == 0)
        return 0;
    const unsigned long value = (pixel >> channel.shift) & ((1UL << channel.bits) - 1);
    if (channel.bits >= 8)
        return static_cast<int>(value >> (channel.bits - 8));
    return static_cast<int>(value * 255 / ((1UL << channel.bits) - 1));
}

// The X image as a QImage: the usual 24-bit true-colour layout row by row, anything else pixel
// by pixel through its channel masks.
QImage ToQImage(XImage* image)
{
    const int width = image->width;
    const int height = image->height;
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    const bool hostLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    const bool sameOrder = (image->byte_order == LSBFirst) == hostLittleEndian;
    if (image->bits_per_pixel == 32 && sameOrder && image->red_mask == 0xff0000 && image->green_mask == 0xff00
        && image->blue_mask == 0xff) {
        for (int y = 0; y < height; ++y) {
            const auto* source = reinterpret_cast<const quint32*>(image->data + qsizetype(y) * image->bytes_per_line);
            auto* target = reinterpret_cast<quint32*>(picture.scanLine(y));
            for (int x = 0; x < width; ++x)
                target[x] = 0xff000000u | source[x];
        }
        return picture;
    }
    const Channel red = ChannelOf(image->red_mask);
    const Channel green = ChannelOf(image->green_mask);
    const Channel blue = ChannelOf(image->blue_mask);
    for (int y = 0; y < height; ++y) {
        auto* target = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            target[x] = qRgb(Scale8(pixel, red), Scale8(pixel, green), Scale8(pixel, blue));
        }
    }
    return picture;
}

} // namespace

ScreenPhoto X11ScreenGrab::GrabScreen()
{
    ScreenPhoto photo;
    QScreen* screen = QGuiApplication::primaryScreen();
    Display* display = QtX11Display();
    if (!screen || !display)
        return photo;
    photo.geometry = screen->geometry();
    // Qt keeps a screen's top-left corner at its device position and scales only the size, so
    // the real area starts at the same point and is the device pixel ratio times as large.
    const qreal ratio = screen->devicePixelRatio();
    const QRect area(photo.geometry.topLeft(), (QSizeF(photo.geometry.size()) * ratio).toSize());
    if (area.isEmpty())
        return photo;
    const Window root = DefaultRootWindow(display);
    X11ErrorTrap trap(display);
    XImage* image = XGetImage(display, root, area.x(), area.y(), static_cast<unsigned>(area.width()),
                              static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (!image || trap.HadError()) {
        if (image)
            XDestroyImage(image);
        return photo;
    }
    photo.picture = ToQImage(image);
    XDestroyImage(image);
    photo.picture.setDevicePixelRatio(ratio);
    return photo;
}
