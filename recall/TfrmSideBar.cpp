#include "recall/TfrmSideBar.h"

#include "capture/TextCapture.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/WindowHints.h"
#include "recall/RecallRows.h"
#include "recall/SidebarGeometry.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>

#include <algorithm>
#include <cstdint>

namespace {

namespace G = SidebarGeometry;

// Milliseconds between two tops of a slide: opening takes 40 steps, closing 320.
constexpr int kOpenStepMs = 6;
constexpr int kCloseStepMs = 1;

int ScreenWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

} // namespace

TfrmSideBar::TfrmSideBar(const ItemTable& table, SettingsStore& settings, const TypeImageList* typeImages,
                         Callbacks callbacks, WindowHints* hints)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_table(table)
    , m_settings(settings)
    , m_typeImages(typeImages)
    , m_callbacks(std::move(callbacks))
    , m_hints(hints)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Translate(QStringLiteral("Sidebar")));
    setFixedWidth(G::kWidth);
    setMinimumHeight(G::kMinHeight);
    resize(G::kWidth, G::kHeight);

    m_pages = new QTabWidget(this);
    m_pages->setGeometry(0, 0, G::kWidth, G::kTabControlHeight);
    m_lvFavs = MakeList();
    m_lvLastUsed = MakeList();
    m_lvMostUsed = MakeList();
    m_pages->addTab(m_lvFavs, Translate(QStringLiteral("Favorites")));
    m_pages->addTab(m_lvLastUsed, Translate(QStringLiteral("Last Used")));
    m_pages->addTab(m_lvMostUsed, Translate(QStringLiteral("Most Used")));
    m_pages->setCurrentIndex(0);

    m_btnOpenClose = new QPushButton(this);
    m_btnOpenClose->setGeometry(G::kButtonLeft, G::kButtonTop, G::kButtonSize, G::kButtonSize);
    m_btnOpenClose->setFocusPolicy(Qt::NoFocus);
    connect(m_btnOpenClose, &QPushButton::clicked, this, &TfrmSideBar::btnOpenCloseClick);

    setMask(QRegion(G::Shape(width(), height())));
    const int left =
        static_cast<int>(m_settings.Integer(SettingKeys::SidebarLocation, G::DefaultLeft(ScreenWidth())));
    move(left, G::kClosedTop);
    m_top = G::kClosedTop;
    const qint64 alpha = std::clamp<qint64>(m_settings.Integer(SettingKeys::SidebarTransparency), 0, 255);
    setWindowOpacity(static_cast<double>(alpha) / 255.0);
    fCurrX = left;
    UpdateButtonPicture();

    m_slideTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_slideTimer, &QTimer::timeout, this, &TfrmSideBar::SlideStep);
}

TfrmSideBar::~TfrmSideBar() = default;

QListWidget* TfrmSideBar::MakeList()
{
    auto* list = new QListWidget;
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setIconSize(QSize(TypeImageList::kSize, TypeImageList::kSize));
    if (m_settings.Bool(SettingKeys::SidebarShowIcons)) {
        list->setViewMode(QListView::IconMode);
        list->setMovement(QListView::Static);
        list->setResizeMode(QListView::Adjust);
        list->setWordWrap(true);
        list->setGridSize(QSize(80, 64));
    } else {
        list->setViewMode(QListView::ListMode);
    }
    list->viewport()->installEventFilter(this);
    return list;
}

void TfrmSideBar::RefreshSidebarLists()
{
    const RecallRows rows = SelectRecallRows(m_table, m_settings);
    FillList(m_lvLastUsed, rows.lastUsed);
    FillList(m_lvMostUsed, rows.mostUsed);
    FillList(m_lvFavs, rows.favorites);
}

void TfrmSideBar::FillList(QListWidget* list, const std::vector<int>& rows)
{
    // A list the change left as it was is not made again: after a capture the favourites, often
    // the longest list, stay the same.
    bool same = list->count() == static_cast<int>(rows.size());
    for (int i = 0; same && i < list->count(); ++i) {
        const ClipboardItem& item = m_table.Row(rows[static_cast<std::size_t>(i)]);
        const QListWidgetItem* entry = list->item(i);
        same = entry->data(static_cast<int>(EntryRole::ItemId)).toInt() == item.ID
            && entry->data(static_cast<int>(EntryRole::ContentType)).toInt() == item.ContentType
            && entry->text() == QStringView(item.Caption).left(G::kCaptionLength);
    }
    if (same)
        return;
    list->setUpdatesEnabled(false);
    list->clear();
    QHash<int, QIcon> icons;
    for (const int row : rows) {
        const ClipboardItem& item = m_table.Row(row);
        auto* entry = new QListWidgetItem(item.Caption.left(G::kCaptionLength));
        if (m_typeImages) {
            auto icon = icons.find(item.ContentType);
            if (icon == icons.end())
                icon = icons.insert(item.ContentType, QIcon(QPixmap::fromImage(m_typeImages->Image(item.ContentType))));
            entry->setIcon(*icon);
        }
        entry->setData(static_cast<int>(EntryRole::ItemId), item.ID);
        entry->setData(static_cast<int>(EntryRole::ContentType), item.ContentType);
        list->addItem(entry);
    }
    list->setUpdatesEnabled(true);
}

void TfrmSideBar::btnOpenCloseClick()
{
    if (m_slideTimer.isActive())
        return;
    const bool opening = m_top == G::kClosedTop;
    m_slideTops = G::SlideTops(m_top);
    m_slideIndex = 0;
    if (m_slideTops.empty())
        return;
    m_slideTimer.start(opening ? kOpenStepMs : kCloseStepMs);
    SlideStep();
}

void TfrmSideBar::SlideStep()
{
    if (m_slideIndex >= m_slideTops.size()) {
        m_slideTimer.stop();
        UpdateButtonPicture();
        emit slideFinished();
        return;
    }
    const int top = m_slideTops[m_slideIndex++];
    m_top = top;
    move(fCurrX, top);
    emit slideStep(top);
    if (m_slideIndex == m_slideTops.size()) {
        m_slideTimer.stop();
        UpdateButtonPicture();
        emit slideFinished();
    }
}

void TfrmSideBar::UpdateButtonPicture()
{
    const bool closed = m_top == G::kClosedTop;
    m_btnOpenClose->setIcon(style()->standardIcon(closed ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp));
    m_btnOpenClose->setToolTip(closed ? Translate(QStringLiteral("Open")) : Translate(QStringLiteral("Close")));
}

void TfrmSideBar::FormMouseMove(int screenX)
{
    if (const auto left = G::DragLeft(screenX, fCurrX, width(), ScreenWidth())) {
        move(*left, m_top);
        fCurrX = *left;
    }
}

void TfrmSideBar::FormMouseUp()
{
    m_settings.SetInteger(SettingKeys::SidebarLocation, fCurrX);
    m_settings.Save();
}

void TfrmSideBar::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        FormMouseMove(qRound(event->globalPosition().x()));
    QWidget::mouseMoveEvent(event);
}

void TfrmSideBar::mouseReleaseEvent(QMouseEvent* event)
{
    FormMouseUp();
    QWidget::mouseReleaseEvent(event);
}

void TfrmSideBar::resizeEvent(QResizeEvent* event)
{
    setMask(QRegion(G::Shape(width(), height())));
    QWidget::resizeEvent(event);
}

void TfrmSideBar::showEvent(QShowEvent* event)
{
    // Before the window is mapped: a window manager would otherwise frame it, list it on the
    // taskbar and pull it back from above the screen's top edge.
    if (m_hints)
        m_hints->SetDockPanel(winId());
    QWidget::showEvent(event);
}

bool TfrmSideBar::eventFilter(QObject* watched, QEvent* event)
{
    for (QListWidget* list : {m_lvFavs, m_lvLastUsed, m_lvMostUsed}) {
        if (watched != list->viewport())
            continue;
        if (event->type() == QEvent::MouseButtonPress)
            lvFavsMouseDown(list, static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::MouseButtonDblClick)
            lvFavsDblClick(list);
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmSideBar::lvFavsDblClick(QListWidget* list)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return;
    const int id = selected.first()->data(static_cast<int>(EntryRole::ItemId)).toInt();
    if (m_callbacks.prepareRecall)
        m_callbacks.prepareRecall();
    const int row = m_table.RowOfId(id);
    if (row < 0)
        return;
    if (m_callbacks.focusRow)
        m_callbacks.focusRow(row);
    switch (m_settings.Integer(SettingKeys::DoubleClickOption)) {
    case 0:
        if (m_callbacks.copyBack)
            m_callbacks.copyBack(row);
        break;
    case 1:
        if (m_callbacks.openItem)
            m_callbacks.openItem(row);
        break;
    default:
        break;
    }
}

void TfrmSideBar::lvFavsMouseDown(QListWidget* list, const QPoint& viewportPos)
{
    const QListWidgetItem* entry = list->itemAt(viewportPos);
    if (!entry || IsEmailAddress(entry->text()))
        return;
    const QString title = entry->text();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->property(kSidebarPreviewTagProperty).toInt() == kSidebarPreviewTag
            && window->windowTitle() == title) {
            window->showNormal();
            window->raise();
            window->activateWindow();
            return;
        }
    }
    const int row = m_table.RowOfId(entry->data(static_cast<int>(EntryRole::ItemId)).toInt());
    if (row < 0 || !m_callbacks.createPreview)
        return;
    QWidget* preview =
        m_callbacks.createPreview(m_table.Row(row), entry->data(static_cast<int>(EntryRole::ContentType)).toInt());
    if (!preview)
        return;
    preview->setWindowTitle(title);
    preview->setProperty(kSidebarPreviewTagProperty, kSidebarPreviewTag);
    preview->show();
}
