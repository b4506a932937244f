/*
 * Shows one day of items as rows of time slots, beside three linked month calendars. SetDay and
 * table changes both lead to Reload, which fetches the day's entries, rebuilds the ID index, trims
 * the selection and has the grid lay itself out again. The grid holds no entries: it reads them
 * from the calendar by index, so its row tables must be rebuilt whenever the entries are replaced.
 * Mouse input travels from the grid to SelectEntries, which stores the selection by item ID and
 * informs the owner through callbacks. The popup's commands act on that stored selection.
 */
#include "browse/calendar/TfrmCalendar.h"

#include "browse/ParentFiller.h"
#include "common/Translation.h"
#include "store/TypeImageList.h"

#include <QAction>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Longer captions are cut before they are measured: only one line of them can show.
constexpr qsizetype kShownCaptionLength = 300;

// Gives the part of a caption that fits on one painted line. Carriage returns and tabs become
// spaces, so "a\tb\nc" gives "a b".
QString FirstLine(const QString& caption)
{
    QString line = caption.left(kShownCaptionLength);
    const qsizetype end = line.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        line.truncate(end);
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    return line;
}

} // namespace

CalendarDayGrid::CalendarDayGrid(TfrmCalendar& calendar)
    : QAbstractScrollArea(&calendar)
    , m_calendar(calendar)
{
    m_rowHeight = std::max(fontMetrics().height() + 6, 20);
    m_rulerWidth = fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 16;
    horizontalScrollBar()->setRange(0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(m_rowHeight);
    // Laying out at once, even with no entries yet, fills both row tables. UpdateScrollRange and
    // EntryAt call back() on the tops, which needs a non-empty vector.
    Relayout();
}

// Builds two running sums over the slots: where each row starts in pixels and which entry comes
// first in it. With 20-pixel lines and 0, 3 and 1 entries in the first three slots, the tops are
// 0, 20, 80, 100 and the first indexes 0, 0, 3, 4. The sums name the right entries as long as
// Entries() is ordered by slot, and each slot must lie in 0 to kSlotsPerDay - 1.
void CalendarDayGrid::Relayout()
{
    const std::vector<CalendarEntry>& entries = m_calendar.Entries();
    std::vector<int> counts(kSlotsPerDay, 0);
    for (const CalendarEntry& entry : entries)
        ++counts[static_cast<std::size_t>(entry.slot)];
    // One element more than there are slots, so that slot + 1 can be read for the last row too: it
    // gives that row's bottom and the end of its entries.
    m_slotTops.assign(kSlotsPerDay + 1, 0);
    m_slotFirst.assign(kSlotsPerDay + 1, 0);
    for (int slot = 0; slot < kSlotsPerDay; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        // An empty row keeps one line's height; a full one is as high as its entries.
        m_slotTops[s + 1] = m_slotTops[s] + m_rowHeight * std::max(1, counts[s]);
        m_slotFirst[s + 1] = m_slotFirst[s] + counts[s];
    }
    UpdateScrollRange();
    viewport()->update();
}

void CalendarDayGrid::UpdateScrollRange()
{
    const int height = m_slotTops.back();
    verticalScrollBar()->setPageStep(viewport()->height());
    // The range ends where the last row touches the viewport's bottom edge. A day shorter than the
    // viewport gets a range of 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
}

QRect CalendarDayGrid::EntryRect(int index) const
{
    const std::vector<CalendarEntry>& entries = m_calendar.Entries();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return {};
    const auto slot = static_cast<std::size_t>(entries[static_cast<std::size_t>(index)].slot);
    // The row's top plus one line for each entry before this one in the same slot. In a slot with
    // top 20 and first index 0, entry 2 is at 20 + 2 * 20 = 60.
    const int top = m_slotTops[slot] + (index - m_slotFirst[slot]) * m_rowHeight;
    return QRect(m_rulerWidth, top, std::max(1, viewport()->width() - m_rulerWidth), m_rowHeight);
}

// The reverse of EntryRect. It finds the slot from the scrolled height, then the line within the
// slot, and rejects the blank line of a slot without entries.
int CalendarDayGrid::EntryAt(QPoint viewportPoint) const
{
    if (viewportPoint.x() < m_rulerWidth)
        return -1;
    const int y = viewportPoint.y() + verticalScrollBar()->value();
    if (y < 0 || y >= m_slotTops.back())
        return -1;
    // upper_bound finds the first top beyond y, so the slot before it holds y. With tops 0, 20,
    // 80, 100, a y of 85 stops at 100 and gives slot 2. The check above keeps y below the last
    // top, so next is never the end. Tops strictly increase because an empty row still has a
    // line's height.
    const auto next = std::upper_bound(m_slotTops.begin(), m_slotTops.end(), y);
    const auto slot = static_cast<std::size_t>(next - m_slotTops.begin() - 1);
    const int index = m_slotFirst[slot] + (y - m_slotTops[slot]) / m_rowHeight;
    // An empty slot has the same first index as the slot after it, so the computed index fails
    // this test and gives -1.
    return index < m_slotFirst[slot + 1] ? index : -1;
}

void CalendarDayGrid::EnsureVisible(int index)
{
    const QRect rect = EntryRect(index);
    if (rect.isEmpty())
        return;
    const int value = verticalScrollBar()->value();
    // Scrolls by the least amount needed. An entry above the view goes to its top edge, one below
    // it to its bottom edge, and one fully in sight moves nothing. QRect::bottom() is the last
    // pixel inside, hence the + 1: an entry at 180 to 199 in a 100-pixel viewport scrolls to 100.
    if (rect.top() < value)
        verticalScrollBar()->setValue(rect.top());
    else if (rect.bottom() >= value + viewport()->height())
        verticalScrollBar()->setValue(rect.bottom() + 1 - viewport()->height());
}

void CalendarDayGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int offset = verticalScrollBar()->value();
    const int width = viewport()->width();
    const QPalette& colours = palette();
    // Saturday is the one day off the work week.
    const bool workDay = m_calendar.Day().dayOfWeek() != Qt::Saturday;
    painter.fillRect(area, workDay ? colours.base() : colours.alternateBase());
    painter.fillRect(QRect(0, area.top(), m_rulerWidth, area.height()), colours.button());

    // The tops are in whole-day coordinates while the paint area is in viewport ones, so the
    // scroll offset is added here and subtracted again for drawing.
    const int top = area.top() + offset;
    const int bottom = area.bottom() + offset;
    // The binary search starts at the row that holds the area's top edge, so the rows above it are
    // not walked. An area below the last row gives slot kSlotsPerDay, and the loop does not run.
    const auto first = std::upper_bound(m_slotTops.begin(), m_slotTops.end(), top);
    int slot = std::max(0, static_cast<int>(first - m_slotTops.begin()) - 1);
    const std::vector<CalendarEntry>& entries = m_calendar.Entries();
    const int iconSize = std::min(m_rowHeight - 4, TypeImageList::kSize);
    for (; slot < kSlotsPerDay && m_slotTops[static_cast<std::size_t>(slot)] <= bottom; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        const int y = m_slotTops[s] - offset;
        const int rowBottom = m_slotTops[s + 1] - offset;
        // Full hours show as "08:00" and the slots between them as minutes only. With 5-minute
        // slots, slot 96 is 480 minutes and reads "08:00"; slot 103 is 515 minutes and reads
        // ":35".
        const bool fullHour = slot % (60 / kSlotMinutes) == 0;
        painter.setPen(fullHour ? colours.color(QPalette::Mid) : colours.color(QPalette::Midlight));
        painter.drawLine(0, y, width, y);
        painter.setPen(colours.color(QPalette::ButtonText));
        const int minutes = slot * kSlotMinutes;
        const QString label = fullHour ? QStringLiteral("%1:00").arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral(":%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
        painter.drawText(QRect(0, y, m_rulerWidth - 6, m_rowHeight), Qt::AlignRight | Qt::AlignVCenter, label);
        for (int index = m_slotFirst[s]; index < m_slotFirst[s + 1]; ++index) {
            const QRect rect = EntryRect(index).translated(0, -offset);
            // A crowded slot can be taller than the area, so its entries are tested one by one
            // before anything costly is drawn.
            if (rect.bottom() < area.top() || rect.top() > area.bottom())
                continue;
            const CalendarEntry& entry = entries[static_cast<std::size_t>(index)];
            const bool selected = m_calendar.IsSelected(index);
            painter.fillRect(rect.adjusted(2, 1, -2, -1), selected ? colours.highlight() : colours.button());
            const QPixmap picture = m_calendar.Picture(entry.contentType, iconSize);
            if (!picture.isNull())
                painter.drawPixmap(rect.left() + 4, rect.top() + (m_rowHeight - iconSize) / 2, picture);
            painter.setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
            // The text starts 6 pixels right of the picture, which itself begins 4 pixels in. The
            // place is kept free even when there is no picture, so captions line up.
            const QRect textRect = rect.adjusted(iconSize + 10, 0, -6, 0);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(FirstLine(entry.caption), Qt::ElideRight,
                                                              textRect.width()));
        }
        if (rowBottom > area.bottom())
            break;
    }
}

void CalendarDayGrid::resizeEvent(QResizeEvent* event)
{
    // The top row in sight stays in sight when the range changes.
    const int value = verticalScrollBar()->value();
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
    verticalScrollBar()->setValue(value);
}

void CalendarDayGrid::mousePressEvent(QMouseEvent* event)
{
    const int index = EntryAt(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // A right click selects the entry under the mouse; the empty area keeps the selection.
        if (index >= 0)
            m_calendar.SelectEntries({m_calendar.Entries()[static_cast<std::size_t>(index)].id});
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A left click on the ruler or a blank row clears the selection.
    if (index < 0) {
        m_calendar.SelectEntries({});
        return;
    }
    const std::int32_t id = m_calendar.Entries()[static_cast<std::size_t>(index)].id;
    QList<std::int32_t> ids;
    // With Ctrl or Shift held, the clicked entry is added after those already selected.
    // SelectEntries keeps the first of several, so an earlier selection wins over the clicked
    // entry.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
        ids = m_calendar.SelectedIds();
    if (!ids.contains(id))
        ids << id;
    m_calendar.SelectEntries(ids);
}

void CalendarDayGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // Only entries have a popup; the ruler and the empty area have none.
    const int index = EntryAt(event->pos());
    if (index < 0)
        return;
    const std::int32_t id = m_calendar.Entries()[static_cast<std::size_t>(index)].id;
    // After a right click mousePressEvent has already selected this entry. Skipping the repeated
    // call avoids running the selection callbacks twice.
    if (m_calendar.SelectedIds() != QList<std::int32_t>{id})
        m_calendar.SelectEntries({id});
    if (QMenu* menu = m_calendar.PreparePopup())
        menu->popup(event->globalPos());
}

TfrmCalendar::TfrmCalendar(const ItemTable& table, const TypeImageList* typeImages, Callbacks callbacks,
                           QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint)
    , m_table(table)
    , m_typeImages(typeImages)
    , m_callbacks(std::move(callbacks))
    , m_day(QDate::currentDate())
{
    // Closing the widget also deletes it, so a pointer kept elsewhere is invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Translate(QStringLiteral("Logbook")));

    // Three months one under the other, each whole at its own size; the first one turns the pages
    // of all three, the others carry a title of their month.
    auto* months = new QVBoxLayout;
    months->setContentsMargins(0, 0, 0, 0);
    months->setSpacing(fontMetrics().height() / 2);
    QFont titleFont = font();
    titleFont.setBold(true);
    // The work week runs Sunday to Friday.
    QTextCharFormat workDay;
    workDay.setForeground(palette().color(QPalette::Text));
    QTextCharFormat dayOff;
    dayOff.setForeground(Qt::red);
    for (int i = 0; i < kNavigatorMonths; ++i) {
        auto* month = new QCalendarWidget(this);
        month->setNavigationBarVisible(i == 0);
        month->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        month->setWeekdayTextFormat(Qt::Sunday, workDay);
        month->setWeekdayTextFormat(Qt::Saturday, dayOff);
        month->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // One user action may raise several of these signals. SetDay returns at once when the day
        // is unchanged, so the repeats do no extra work.
        connect(month, &QCalendarWidget::clicked, this, &TfrmCalendar::SetDay);
        connect(month, &QCalendarWidget::activated, this, &TfrmCalendar::SetDay);
        QLabel* title = nullptr;
        if (i > 0) {
            title = new QLabel(this);
            title->setFont(titleFont);
            title->setAlignment(Qt::AlignCenter);
            title->setTextFormat(Qt::PlainText);
            months->addWidget(title);
        }
        months->addWidget(month);
        m_months << month;
        // Titles and months share an index; the first month's entry is a null pointer, which
        // TurnMonths tests for.
        m_monthTitles << title;
    }
    months->addStretch(1);
    m_navigator = m_months.first();
    // Keyboard moves and picked dates of the first month; the others follow its page.
    connect(m_navigator, &QCalendarWidget::selectionChanged, this, [this] { SetDay(m_navigator->selectedDate()); });
    connect(m_navigator, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        TurnMonths(QDate(year, month, 1));
    });
    // Needs m_navigator and the complete month and title lists, so it comes after the loop.
    MarkDayInMonths();

    m_grid = new CalendarDayGrid(*this);
    // The day list keeps room for a caption of a few words beside the ruler and the entry's picture.
    m_grid->setMinimumWidth(m_grid->RulerWidth() + m_grid->RowHeight() + fontMetrics().averageCharWidth() * 36
                            + m_grid->verticalScrollBar()->sizeHint().width() + 2 * m_grid->frameWidth());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(months);
    layout->addWidget(m_grid, 1);

    m_popup = new QMenu(this);
    m_copy = m_popup->addAction(Translate(QStringLiteral("Copy To Clipboard")), this, &TfrmCalendar::CopyClicked);
    m_delete = m_popup->addAction(Translate(QStringLiteral("Delete Selected")), this, &TfrmCalendar::DeleteClicked);
    m_open = m_popup->addAction(Translate(QStringLiteral("Open File/Folder/URL")), this, &TfrmCalendar::OpenClicked);

    // The day follows the table as it changes, once per burst of changes.
    for (auto signal : {&ItemTable::rowInserted, &ItemTable::rowChanged, &ItemTable::rowRemoved})
        connect(&m_table, signal, this, &TfrmCalendar::ScheduleReload);
    connect(&m_table, &ItemTable::tableReset, this, &TfrmCalendar::ScheduleReload);
    connect(&m_table, &ItemTable::afterDelete, this, &TfrmCalendar::ScheduleReload);
    if (m_typeImages) {
        // Cached pictures were made from the old images. They are dropped here and made again by
        // the next paint.
        connect(m_typeImages, &TypeImageList::imagesReset, this, [this] {
            m_pictures.clear();
            m_grid->viewport()->update();
        });
    }

    // Reload lays out m_grid, so the grid must exist by now, and ShowFirstEntry needs the rows
    // this produces.
    Reload();
    new ParentFiller(*this);
    ShowFirstEntry();
}

// An invalid or unchanged day is ignored, which also stops the calendars' signals from repeating
// the work. Reload has to precede ShowFirstEntry, which reads the new day's entries and row
// positions.
void TfrmCalendar::SetDay(QDate day)
{
    if (!day.isValid() || day == m_day)
        return;
    m_day = day;
    MarkDayInMonths();
    Reload();
    ShowFirstEntry();
}

void TfrmCalendar::MarkDayInMonths()
{
    // A day outside the three months shown brings its month to the top.
    const QDate first(m_navigator->yearShown(), m_navigator->monthShown(), 1);
    const QDate dayMonth(m_day.year(), m_day.month(), 1);
    const bool inSight = dayMonth >= first && dayMonth < first.addMonths(kNavigatorMonths);
    for (QCalendarWidget* month : std::as_const(m_months)) {
        // Keeps selectionChanged and currentPageChanged from calling SetDay and TurnMonths again
        // while the months are only partly updated.
        const QSignalBlocker quiet(month);
        month->setSelectedDate(m_day);
    }
    TurnMonths(inSight ? first : dayMonth);
}

// Shows three consecutive months beginning with the one given; first must be the first day of a
// month.
void TfrmCalendar::TurnMonths(QDate first)
{
    // Sundays are work days: their dates in sight are drawn as any other work day's.
    QTextCharFormat workDay;
    workDay.setForeground(palette().color(QPalette::Text));
    const QDate last = first.addMonths(kNavigatorMonths).addDays(14);
    for (int i = 0; i < m_months.size(); ++i) {
        const QDate page = first.addMonths(i);
        // Without the blocker, turning the first month would emit currentPageChanged and enter
        // this method again.
        const QSignalBlocker quiet(m_months[i]);
        m_months[i]->setCurrentPage(page.year(), page.month());
        if (QLabel* title = m_monthTitles[i])
            title->setText(MonthTitle(page));
        // Starts on a Sunday one to two weeks before the first month, since a page also shows days
        // of its neighbours. Qt counts Monday as 1 and Sunday as 7: a month starting on Wednesday
        // gives -14 + (7 - 3) = -10 days, which is a Sunday. The range ends two weeks after the
        // third month for the same reason.
        for (QDate sunday = first.addDays(-14 + (7 - first.dayOfWeek())); sunday < last; sunday = sunday.addDays(7))
            m_months[i]->setDateTextFormat(sunday, workDay);
    }
}

QString TfrmCalendar::MonthTitle(QDate month) const
{
    return locale().standaloneMonthName(month.month()) + u' ' + QString::number(month.year());
}

void TfrmCalendar::ShowFirstEntry()
{
    // The day opens at its first entry rather than at midnight.
    m_grid->verticalScrollBar()->setValue(m_entries.empty() ? 0 : m_grid->EntryRect(0).top());
}

int TfrmCalendar::IndexOfId(std::int32_t id) const
{
    return m_indexOfId.value(id, -1);
}

bool TfrmCalendar::IsSelected(int index) const
{
    return index >= 0 && index < static_cast<int>(m_entries.size())
        && m_selected.contains(m_entries[static_cast<std::size_t>(index)].id);
}

void TfrmCalendar::SelectEntries(const QList<std::int32_t>& ids)
{
    QList<std::int32_t> selected;
    for (const std::int32_t id : ids) {
        // IDs that are not on the shown day and repeated IDs are dropped, so the stored selection
        // names existing entries.
        if (IndexOfId(id) >= 0 && !selected.contains(id))
            selected << id;
    }
    // Several entries never stay selected: the first one selected is kept.
    if (selected.size() > 1)
        selected = {selected.first()};
    m_selected = selected;
    m_grid->viewport()->update();
    if (m_callbacks.selectionChanged)
        m_callbacks.selectionChanged(!m_selected.isEmpty());
    if (m_selected.size() == 1) {
        // The main window's grid follows once this selection change is over.
        const std::int32_t id = m_selected.first();
        // The selection may change again before the timer fires, so the ID is compared once more
        // and an outdated one is not shown. With this as the timer's context, the call is dropped
        // if the calendar is destroyed first.
        QTimer::singleShot(0, this, [this, id] {
            if (m_selected == QList<std::int32_t>{id} && m_callbacks.showItem)
                m_callbacks.showItem(id);
        });
    }
}

QMenu* TfrmCalendar::PreparePopup()
{
    // The index is looked up afresh from the ID. Without a selected entry it is -1, which disables
    // all three commands and clears the Open icon.
    const int index = m_selected.isEmpty() ? -1 : IndexOfId(m_selected.first());
    const bool any = index >= 0;
    const int kind = any ? m_entries[static_cast<std::size_t>(index)].contentType : -1;
    m_copy->setEnabled(any);
    m_delete->setEnabled(any);
    m_open->setEnabled(any && CanOpenFromCalendar(kind));
    m_open->setIcon(any ? QIcon(Picture(kind, TypeImageList::kSize)) : QIcon());
    return m_popup;
}

// Scales a kind's image to fit the size and caches the result, so repeated painting does not scale
// again. No image source or a negative kind gives a null pixmap.
QPixmap TfrmCalendar::Picture(int contentType, int size)
{
    if (!m_typeImages || contentType < 0)
        return {};
    // The kind sits above the low 16 bits and the size within them: kind 2 at size 16 gives 131072
    // + 16 = 131088. Keys stay distinct while size is between 0 and 65535.
    const qint64 key = (static_cast<qint64>(contentType) << 16) | size;
    auto found = m_pictures.constFind(key);
    if (found != m_pictures.constEnd())
        return *found;
    const QImage image = m_typeImages->Image(contentType);
    QPixmap picture;
    if (!image.isNull())
        picture = QPixmap::fromImage(image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // A null picture is stored too, so a kind without an image is not asked for again until
    // imagesReset.
    m_pictures.insert(key, picture);
    return picture;
}

void TfrmCalendar::CopyClicked()
{
    if (!m_selected.isEmpty() && m_callbacks.copyItem)
        m_callbacks.copyItem(m_selected.first());
}

void TfrmCalendar::DeleteClicked()
{
    if (!m_selected.isEmpty() && m_callbacks.deleteItems)
        m_callbacks.deleteItems(m_selected);
}

void TfrmCalendar::OpenClicked()
{
    if (m_selected.isEmpty() || !m_callbacks.openItem)
        return;
    const int index = IndexOfId(m_selected.first());
    // Checks the kind again at the time of the click, since the entries may have been reloaded
    // after PreparePopup set the action's state.
    if (index >= 0 && CanOpenFromCalendar(m_entries[static_cast<std::size_t>(index)].contentType))
        m_callbacks.openItem(m_selected.first());
}

void TfrmCalendar::ScheduleReload()
{
    if (m_reloadPending)
        return;
    // Further changes before the event loop runs the timer find the flag set and add nothing, so a
    // thousand inserted rows in one go cause one reload.
    m_reloadPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before Reload, so that a change arriving during the reload can schedule another
        // one.
        m_reloadPending = false;
        Reload();
    });
}

// Replaces the entries and brings the index, the selection and the grid's rows into line with
// them. IDs survive a reload but indexes do not, which is why the selection is kept by ID.
void TfrmCalendar::Reload()
{
    m_entries = EntriesOnDay(m_table, m_day);
    m_indexOfId.clear();
    m_indexOfId.reserve(static_cast<qsizetype>(m_entries.size()));
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_indexOfId.insert(m_entries[i].id, static_cast<int>(i));
    // Entries that left the day (deleted, used again) leave the selection.
    QList<std::int32_t> kept;
    for (const std::int32_t id : std::as_const(m_selected)) {
        if (IndexOfId(id) >= 0)
            kept << id;
    }
    const bool changed = kept != m_selected;
    m_selected = kept;
    // The row tables hold indexes into the old entries until this runs. It comes before the
    // callback, so whoever is called finds entries, selection and layout in agreement.
    m_grid->Relayout();
    if (changed && m_callbacks.selectionChanged)
        m_callbacks.selectionChanged(!m_selected.isEmpty());
}

