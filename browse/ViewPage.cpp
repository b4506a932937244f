#include "browse/ViewPage.h"

#include <QStackedWidget>

void ShowInPlace(QStackedWidget& host, QWidget& page)
{
    if (host.indexOf(&page) < 0)
        host.addWidget(&page);
    host.setCurrentWidget(&page);
}

void LeavePlace(QStackedWidget& host, const QWidget& page)
{
    if (host.currentWidget() == &page && host.count() > 0)
        host.setCurrentIndex(0);
}
