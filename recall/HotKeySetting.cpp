#include "recall/HotKeySetting.h"

#include "platform/GlobalHotKey.h"

namespace {

// Takes the text before the next "+" together with that "+"; without a "+" the part is empty
// and nothing is taken.
QString TakePart(QString& rest)
{
    const qsizetype plus = rest.indexOf(QLatin1Char('+'));
    if (plus < 0)
        return {};
    QString part = rest.left(plus);
    rest.remove(0, plus + 1);
    return part;
}

} // namespace

int HotKeyModifierValue(const QString& modifier)
{
    if (modifier == QLatin1String("ALT"))
        return HotKeyModifiers::Alt;
    if (modifier == QLatin1String("CTRL"))
        return HotKeyModifiers::Ctrl;
    if (modifier == QLatin1String("SHIFT"))
        return HotKeyModifiers::Shift;
    return 0;
}

int HotKeyKeyCode(const QString& key)
{
    for (int f = 1; f <= 12; ++f) {
        if (key == QLatin1Char('F') + QString::number(f))
            return kHotKeyF1 + f - 1;
    }
    if (key.isEmpty())
        return 0;
    const QChar first = key.front();
    if ((first >= QLatin1Char('A') && first <= QLatin1Char('Z')) || (first >= QLatin1Char('0') && first <= QLatin1Char('9')))
        return first.unicode();
    return 0;
}

HotKeyCombination ParseHotKey(const QString& text)
{
    HotKeyCombination combination;
    if (text == QLatin1String("++"))
        return combination;
    QString rest = text;
    const QString first = TakePart(rest);
    const QString second = TakePart(rest);
    combination.modifiers = HotKeyModifierValue(first) + HotKeyModifierValue(second);
    if (rest.isEmpty())
        return combination;
    combination.keyCode = HotKeyKeyCode(rest);
    combination.valid = combination.keyCode != 0;
    return combination;
}

bool RegisterHotKeySetting(GlobalHotKey& hotKey, const QString& text)
{
    hotKey.Unregister();
    const HotKeyCombination combination = ParseHotKey(text);
    if (!combination.valid)
        return false;
    return hotKey.Register(combination.modifiers, combination.keyCode);
}
