#pragma once

#include "store/ItemTable.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The fixed "today" of the grouping and filter tests: a Wednesday; with a British locale the
// week starts on Monday 16 March.
inline const QDate kToday(2026, 3, 18);

inline ItemTime Noon(QDate day)
{
    return QDateTime(day, QTime(12, 0)).toMSecsSinceEpoch();
}

// A text item used at noon of the given day (today when none), of the given size in KB.
inline ClipboardItem DatedItem(const QString& caption, const QString& copiedFrom, ItemTime lastUsed, double size)
{
    ClipboardItem item;
    item.Caption = caption;
    item.TheContent = caption;
    item.CopiedFrom = copiedFrom;
    item.LastUsed = lastUsed == 0 ? Noon(kToday) : lastUsed;
    item.ItemSize = size;
    return item;
}

// Sets the default locale for one test and puts the old one back.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_old); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale m_old;
};
