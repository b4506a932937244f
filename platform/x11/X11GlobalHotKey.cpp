#include "platform/x11/X11GlobalHotKey.h"

#include "platform/x11/X11Support.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>

#include <array>

// The X headers come last: their macros would break Qt's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace {

// NumLock sits on Mod2 on every usual keyboard map; CapsLock is Lock.
constexpr std::array<unsigned int, 4> kIgnoredModifiers = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned int kRelevantModifiers = ControlMask | Mod1Mask | ShiftMask;

Window RootOf(Display* display)
{
    return DefaultRootWindow(display);
}

} // namespace

class X11GlobalHotKey::Filter : public QAbstractNativeEventFilter {
public:
    explicit Filter(X11GlobalHotKey& owner) : m_owner(owner) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (m_owner.m_keycode == 0 || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (press->detail != m_owner.m_keycode || (press->state & kRelevantModifiers) != m_owner.m_mask)
            return false;
        // Queued: whoever opens a menu here must not do it inside Qt's event dispatching.
        QMetaObject::invokeMethod(&m_owner, &X11GlobalHotKey::activated, Qt::QueuedConnection);
        return true;
    }

private:
    X11GlobalHotKey& m_owner;
};

X11GlobalHotKey::X11GlobalHotKey(QObject* parent)
    : GlobalHotKey(parent)
    , m_filter(std::make_unique<Filter>(*this))
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(m_filter.get());
}

X11GlobalHotKey::~X11GlobalHotKey()
{
    Ungrab();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
}

unsigned int X11GlobalHotKey::ModifierMask(int modifiers)
{
    unsigned int mask = 0;
    if (modifiers & HotKeyModifiers::Alt)
        mask |= Mod1Mask;
    if (modifiers & HotKeyModifiers::Ctrl)
        mask |= ControlMask;
    if (modifiers & HotKeyModifiers::Shift)
        mask |= ShiftMask;
    return mask;
}

unsigned long X11GlobalHotKey::KeySym(int keyCode)
{
    if (keyCode >= kHotKeyF1 && keyCode <= kHotKeyF12)
        return XK_F1 + static_cast<unsigned long>(keyCode - kHotKeyF1);
    // X names letters by their lower-case keysym; Shift is a modifier of its own.
    if (keyCode >= 'A' && keyCode <= 'Z')
        return XK_a + static_cast<unsigned long>(keyCode - 'A');
    if (keyCode >= '0' && keyCode <= '9')
        return XK_0 + static_cast<unsigned long>(keyCode - '0');
    return NoSymbol;
}

bool X11GlobalHotKey::Register(int modifiers, int keyCode)
{
    Unregister();
    Display* display = QtX11Display();
    const unsigned long keysym = KeySym(keyCode);
    if (!display || keysym == NoSymbol)
        return false;
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0)
        return false;
    const unsigned int mask = ModifierMask(modifiers);

    // A combination another client grabbed answers BadAccess; the counting handler keeps it
    // from ending the program.
    InstallX11ErrorCounter();
    X11ErrorTrap trap(display);
    for (const unsigned int ignored : kIgnoredModifiers)
        XGrabKey(display, keycode, mask | ignored, RootOf(display), False, GrabModeAsync, GrabModeAsync);
    if (trap.HadError()) {
        // Give back the variants that did succeed: half a hotkey would only confuse.
        for (const unsigned int ignored : kIgnoredModifiers)
            XUngrabKey(display, keycode, mask | ignored, RootOf(display));
        XSync(display, False);
        return false;
    }
    m_keycode = keycode;
    m_mask = mask;
    return true;
}

void X11GlobalHotKey::Unregister()
{
    Ungrab();
}

void X11GlobalHotKey::Ungrab()
{
    if (m_keycode == 0)
        return;
    if (Display* display = QtX11Display()) {
        for (const unsigned int ignored : kIgnoredModifiers)
            XUngrabKey(display, m_keycode, m_mask | ignored, RootOf(display));
        XFlush(display);
    }
    m_keycode = 0;
    m_mask = 0;
}
