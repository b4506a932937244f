#pragma once

#include <QObject>

// Modifier flags of a hotkey combination.
namespace HotKeyModifiers {
inline constexpr int Alt = 1;
inline constexpr int Ctrl = 2;
inline constexpr int Shift = 4;
} // namespace HotKeyModifiers

// Key codes of a hotkey: 'A' to 'Z' and '0' to '9' are their own character codes, F1 to F12 are
// kHotKeyF1 to kHotKeyF1 + 11.
inline constexpr int kHotKeyF1 = 0x70;
inline constexpr int kHotKeyF12 = 0x7B;

// One system-wide key combination that reaches the program whichever application is in front.
class GlobalHotKey : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~GlobalHotKey() override = default;

    // Replaces the registered combination. False when the key code is not one of the codes
    // above or another program owns the combination: there is then no hotkey.
    virtual bool Register(int modifiers, int keyCode) = 0;
    // Harmless when nothing is registered.
    virtual void Unregister() = 0;

signals:
    // The combination was pressed.
    void activated();
};
