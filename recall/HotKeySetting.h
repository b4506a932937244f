#pragma once

#include <QString>

class GlobalHotKey;

// The hotkey as the setting HotKey writes it: first modifier, second modifier and key joined by
// "+", each modifier empty or "CTRL", "ALT", "SHIFT", the key empty, "A" to "Z", "0" to "9" or
// "F1" to "F12". "++" means no hotkey.
struct HotKeyCombination {
    int modifiers = 0; // HotKeyModifiers flags
    int keyCode = 0;   // see platform/GlobalHotKey.h; 0 for an unknown key
    bool valid = false; // there is a combination to register: a key part with a known key
};

// "ALT" 1, "CTRL" 2, "SHIFT" 4, anything else 0.
int HotKeyModifierValue(const QString& modifier);
// "F1" to "F12" give 0x70 to 0x7B; else the first character when it is "A" to "Z" or "0" to
// "9"; anything else 0 (letter case counts: "f5" is no key).
int HotKeyKeyCode(const QString& key);
HotKeyCombination ParseHotKey(const QString& text);

// Drops the registered combination and registers the one the setting names, if any. False when
// there is no hotkey afterwards (none named, or another program owns it).
bool RegisterHotKeySetting(GlobalHotKey& hotKey, const QString& text);
