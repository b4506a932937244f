#pragma once

#include "platform/GlobalHotKey.h"

#include <QAbstractNativeEventFilter>

#include <memory>

// A passive grab of the combination on the root window of Qt's X connection. The grab is taken
// also with NumLock and CapsLock on, since X counts them as modifiers; the key presses arrive
// through a native event filter.
class X11GlobalHotKey : public GlobalHotKey {
    Q_OBJECT

public:
    explicit X11GlobalHotKey(QObject* parent = nullptr);
    ~X11GlobalHotKey() override;

    bool Register(int modifiers, int keyCode) override;
    void Unregister() override;

    // The X modifier mask and keysym of a combination; 0 when there is none.
    static unsigned int ModifierMask(int modifiers);
    static unsigned long KeySym(int keyCode);

private:
    class Filter;
    void Ungrab();

    std::unique_ptr<Filter> m_filter;
    unsigned int m_keycode = 0; // the grabbed X key code, 0 when nothing is grabbed
    unsigned int m_mask = 0;
};
