#include "browse/ViewPage.h"

#include <QList>
#include <QSplitter>
#include <QStackedWidget>
#include <QVariant>

namespace {

// The sizes of the splitter around the host before a view widened it, kept on the host.
constexpr char kSizesBefore[] = "tuckinSizesBeforeView";
constexpr char kWatchesSplitter[] = "tuckinWatchesSplitter";

QSplitter* SplitterAround(const QStackedWidget& host)
{
    return qobject_cast<QSplitter*>(host.parentWidget());
}

} // namespace

void ShowInPlace(QStackedWidget& host, QWidget& page)
{
    // A view may need more room than the grid had; the splitter around gives it, and gets it
    // back when the view goes, unless the user moves the splitter meanwhile.
    // A splitter not yet on screen has no sizes worth keeping: the window places it when shown.
    QSplitter* splitter = SplitterAround(host);
    if (splitter && host.currentIndex() <= 0) {
        host.setProperty(kSizesBefore, splitter->isVisible() ? QVariant::fromValue(splitter->sizes()) : QVariant());
        if (!host.property(kWatchesSplitter).toBool()) {
            host.setProperty(kWatchesSplitter, true);
            QObject::connect(splitter, &QSplitter::splitterMoved, &host,
                             [&host] { host.setProperty(kSizesBefore, QVariant()); });
        }
    }
    if (host.indexOf(&page) < 0)
        host.addWidget(&page);
    host.setCurrentWidget(&page);
}

void LeavePlace(QStackedWidget& host, QWidget& page)
{
    if (host.indexOf(&page) < 0)
        return;
    const bool shown = host.currentWidget() == &page;
    if (shown && host.count() > 0)
        host.setCurrentIndex(0);
    // The page is going: its size no longer holds the splitter.
    host.removeWidget(&page);
    if (!shown || host.currentIndex() != 0)
        return;
    const QVariant before = host.property(kSizesBefore);
    host.setProperty(kSizesBefore, QVariant());
    if (QSplitter* splitter = SplitterAround(host); splitter && before.isValid())
        splitter->setSizes(before.value<QList<int>>());
}
