#include "browse/CardView.h"

#include "browse/CardDelegate.h"
#include "browse/CardRows.h"

#include <QItemSelection>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The list's own model column; Notes, because the list only opens editors on editable indexes
// (the delegate then edits Group or Notes of that row).
constexpr int kListColumn = static_cast<int>(ItemColumn::Notes);

bool IsEditableField(int field)
{
    return field == static_cast<int>(ItemColumn::Group) || field == static_cast<int>(ItemColumn::Notes);
}

// The cards' proxy also tells when a new search has been applied.
class CardOrderProxy final : public ItemFilterProxy {
public:
    CardOrderProxy(ItemModel& model, std::function<void()> searchApplied, QObject* parent)
        : ItemFilterProxy(model, parent)
        , m_searchApplied(std::move(searchApplied))
    {
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        // Every row is filtered again after a new search, so the first row to see the new text
        // marks the change.
        if (Search() != m_appliedSearch) {
            m_appliedSearch = Search();
            m_searchApplied();
        }
        return ItemFilterProxy::filterAcceptsRow(sourceRow, sourceParent);
    }

private:
    std::function<void()> m_searchApplied;
    mutable QString m_appliedSearch;
};

} // namespace

// The list that shows the cards and turns mouse and keys into the view's signals.
class CardList final : public QListView {
public:
    explicit CardList(CardView& owner)
        : QListView(&owner)
        , m_owner(owner)
    {
    }

    // The ItemColumn of the card field at a viewport point, or -1.
    int FieldAt(const QModelIndex& index, const QPoint& point) const
    {
        return index.isValid() ? m_owner.m_delegate->FieldAt(visualRect(index), font(), point) : -1;
    }

    bool StartEdit(int row, ItemColumn field)
    {
        const QModelIndex index = model()->index(row, kListColumn);
        if (!index.isValid() || !IsEditableField(static_cast<int>(field)))
            return false;
        if (currentIndex() != index)
            setCurrentIndex(index);
        m_owner.m_delegate->SetEditColumn(field);
        return edit(index, AllEditTriggers, nullptr);
    }

    // Typing does not jump between cards: the list's own column is Notes, not what a card shows
    // first.
    void keyboardSearch(const QString&) override {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        emit m_owner.mousePressed();
        // The field is taken where the user pressed, before the press may move the cards.
        const QPoint point = event->position().toPoint();
        const QPersistentModelIndex index = indexAt(point);
        const int field = FieldAt(index, point);
        QListView::mousePressEvent(event);
        const Qt::MouseButton button = event->button();
        if (index.isValid() && (button == Qt::LeftButton || button == Qt::RightButton)) {
            if (currentIndex() != index)
                selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            const bool mark =
                field == static_cast<int>(ItemColumn::Favorite) || field == static_cast<int>(ItemColumn::Protected);
            emit m_owner.cellClicked(m_owner.m_proxy->TableRow(index.row()), mark ? field : -1);
            // Only over a card: a press on free space lets the selection go.
            if (button == Qt::RightButton && selectionModel()->hasSelection())
                emit m_owner.contextMenuWanted(event->globalPosition().toPoint());
        }
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        const QPoint point = event->position().toPoint();
        const QModelIndex index = indexAt(point);
        if (event->button() != Qt::LeftButton || !index.isValid()) {
            QListView::mouseDoubleClickEvent(event);
            return;
        }
        emit m_owner.mousePressed();
        event->accept();
        const int field = FieldAt(index, point);
        if (IsEditableField(field)) {
            StartEdit(index.row(), static_cast<ItemColumn>(field));
            return;
        }
        if (currentIndex() != index)
            setCurrentIndex(index);
        emit m_owner.recordDoubleClicked(m_owner.m_proxy->TableRow(index.row()));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Delete) {
            event->accept();
            emit m_owner.deletePressed();
            return;
        }
        if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
            event->accept();
            if (currentIndex().isValid())
                StartEdit(currentIndex().row(), ItemColumn::Notes);
            return;
        }
        // The focused item goes back to the clipboard, not the list's texts.
        if (event->matches(QKeySequence::Copy)) {
            event->accept();
            if (currentIndex().isValid())
                emit m_owner.copyPressed(m_owner.m_proxy->TableRow(currentIndex().row()));
            return;
        }
        // Enter does what a double click on the card does.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && state() != EditingState) {
            event->accept();
            if (currentIndex().isValid())
                emit m_owner.recordDoubleClicked(m_owner.m_proxy->TableRow(currentIndex().row()));
            return;
        }
        QListView::keyPressEvent(event);
    }

    void keyReleaseEvent(QKeyEvent* event) override
    {
        QListView::keyReleaseEvent(event);
        if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && !event->isAutoRepeat())
            emit m_owner.upDownReleased();
    }

private:
    CardView& m_owner;
};

CardView::CardView(ItemModel& model, QWidget* parent)
    : ItemView(parent)
{
    m_proxy = new CardOrderProxy(
        model,
        [this] {
            // Told once the filtering is over, and once for several searches in a row.
            if (m_filterNoticePending)
                return;
            m_filterNoticePending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_filterNoticePending = false;
                    emit filterOrGroupingChanged();
                },
                Qt::QueuedConnection);
        },
        this);
    m_proxy->sort(static_cast<int>(ItemColumn::LastUsed), Qt::DescendingOrder);

    m_delegate = new CardDelegate(this);
    connect(m_delegate, &CardDelegate::groupCommitted, this, &ItemView::groupEdited);

    m_list = new CardList(*this);
    m_rows = new CardRows(*m_proxy, this);
    m_list->setModel(m_rows);
    m_list->setModelColumn(kListColumn);
    m_list->setItemDelegate(m_delegate);
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(false);
    m_list->setMovement(QListView::Static);
    m_list->setLayoutMode(QListView::SinglePass);
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(CardDelegate::kIndent);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_list->setSelectionRectVisible(false);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setDragEnabled(false);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The right button is answered on press with contextMenuWanted.
    m_list->setContextMenuPolicy(Qt::PreventContextMenu);
    m_list->setFrameShape(QFrame::NoFrame);
    // White cards on a soft grey ground.
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, QColor(0xE6, 0xE9, 0xEE));
    m_list->setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    setFocusProxy(m_list);
    SetRowsWidget(m_list);
    connect(this, &ItemView::inSightAgain, this, &CardView::ScrollToFocusedCardIfPending);
}

CardView::~CardView() = default;

ItemFilterProxy& CardView::Proxy()
{
    return *m_proxy;
}

QListView& CardView::List() const
{
    return *m_list;
}

int CardView::RecordCount() const
{
    return m_proxy->rowCount();
}

int CardView::FocusedIndex() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int CardView::FocusedTableRow() const
{
    return m_proxy->TableRow(FocusedIndex());
}

void CardView::FocusIndex(int index)
{
    QItemSelectionModel& selection = *m_list->selectionModel();
    selection.clearSelection();
    if (index < 0 || index >= RecordCount())
        return;
    const QModelIndex card = m_rows->index(index, kListColumn);
    selection.setCurrentIndex(card, QItemSelectionModel::ClearAndSelect);
    // Scrolling lays the whole list out, which a list out of sight does not need until it is
    // seen again.
    m_scrollWhenSeen = !IsInSight();
    if (!m_scrollWhenSeen)
        m_list->scrollTo(card);
}

void CardView::ScrollToFocusedCardIfPending()
{
    if (m_scrollWhenSeen && m_list->currentIndex().isValid())
        m_list->scrollTo(m_list->currentIndex());
    m_scrollWhenSeen = false;
}

QList<int> CardView::SelectedTableRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& selected : m_list->selectionModel()->selectedIndexes()) {
        if (selected.column() == kListColumn)
            rows.push_back(selected.row());
    }
    std::sort(rows.begin(), rows.end());
    QList<int> tableRows;
    tableRows.reserve(static_cast<qsizetype>(rows.size()));
    for (const int row : rows)
        tableRows.append(m_proxy->TableRow(row));
    return tableRows;
}

void CardView::Deselect(const QList<int>& tableRows)
{
    QItemSelectionModel& selection = *m_list->selectionModel();
    // One change of the selection, however many cards leave it.
    QItemSelection leaving;
    for (const int tableRow : tableRows) {
        const int row = m_proxy->ProxyRow(tableRow);
        if (row >= 0) {
            const QModelIndex card = m_rows->index(row, kListColumn);
            leaving.select(card, card);
        }
    }
    if (!leaving.isEmpty())
        selection.select(leaving, QItemSelectionModel::Deselect);
}

void CardView::PostEditor()
{
    if (QWidget* editor = m_delegate->OpenEditor()) {
        emit m_delegate->commitData(editor);
        emit m_delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void CardView::SetGroupNames(const QStringList& names)
{
    m_delegate->SetGroupNames(names);
}

QRect CardView::CardRect(int index) const
{
    if (index < 0 || index >= RecordCount())
        return QRect();
    return m_list->visualRect(m_rows->index(index, kListColumn));
}

bool CardView::EditField(int index, ItemColumn field)
{
    return m_list->StartEdit(index, field);
}
