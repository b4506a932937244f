#include "app/WindowPlacement.h"

#include "common/SettingsStore.h"

#include <cmath>

int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value)); // the default rounding mode is to even
}

WindowPlacement RestoreWindowPosition(const SettingsStore& settings, const QSize& screen)
{
    WindowPlacement placement;
    if (settings.Bool(SettingKeys::Maximized)) {
        placement.maximized = true;
        return placement;
    }
    int height = static_cast<int>(settings.Integer(SettingKeys::Height));
    int width = static_cast<int>(settings.Integer(SettingKeys::Width));
    int left = static_cast<int>(settings.Integer(SettingKeys::Left, RoundHalfEven((screen.width() - width) / 2.0)));
    int top = static_cast<int>(settings.Integer(SettingKeys::Top, RoundHalfEven((screen.height() - height) / 2.0)));
    if (width > screen.width() || height > screen.height()) {
        width = 1000;
        height = 720;
    }
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    placement.geometry = QRect(left, top, width, height);
    return placement;
}

void SaveWindowPosition(SettingsStore& settings, const QRect& bounds, bool maximized)
{
    settings.SetInteger(SettingKeys::Left, bounds.left());
    settings.SetInteger(SettingKeys::Top, bounds.top());
    settings.SetInteger(SettingKeys::Height, bounds.height());
    settings.SetInteger(SettingKeys::Width, bounds.width());
    settings.SetBool(SettingKeys::Maximized, maximized);
}
