/*
 * Shows the items as a grid that can be sorted, filtered and grouped, with totals in a footer.
 * Rows pass from ItemModel through ItemFilterProxy, which applies the search and column filters,
 * to GroupingModel, whose tree ResearchGrid draws; the grid turns mouse and keys into the view's
 * signals. GroupingModel gathers changes, so its Flush has to run before grid indexes or the
 * selection are read as current. SaveLayout and RestoreLayout carry columns, sort order, grouping
 * and filters as one block of bytes.
 */
#include "browse/ResearchView.h"

#include "browse/TableLayout.h"
#include "common/Translation.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr int kRowHeight = 28;
constexpr int kFooterHeight = 24;
// The open/closed mark at the start of a group row.
constexpr int kGroupMarkWidth = 20;

// StartWidth and ShownAsBuilt look entries up by the enum's value, so an entry's position in
// kColumns must match its ItemColumn.
struct ColumnDesign {
    ItemColumn column;
    int width;
    bool shown;
};

// The designed columns, in ItemColumn order. Every one can be resized; a column starts at least
// as wide as its title and a typical value need (see StartWidth).
constexpr ColumnDesign kColumns[kItemColumnCount] = {
    {ItemColumn::ID, 40, false},
    {ItemColumn::TheImage, 31, true},
    {ItemColumn::ContentType, 31, false},
    {ItemColumn::Protected, 60, true},
    {ItemColumn::Caption, 240, true},
    {ItemColumn::CopiedFrom, 160, true},
    {ItemColumn::ApplicationName, 120, true},
    {ItemColumn::LastUsed, 110, true},
    {ItemColumn::Group, 90, true},
    {ItemColumn::ItemSize, 55, true},
    {ItemColumn::WithReminder, 68, true},
    {ItemColumn::ReminderDate, 100, false},
    {ItemColumn::Favorite, 60, true},
    {ItemColumn::TimesUsed, 94, true},
    {ItemColumn::Notes, 200, true},
};

// The columns as layouts of version 1 knew them: their width as built, and whether the user
// could change it.
struct OldDesign {
    // RestoreLayout takes a saved width equal to this one as never changed by the user.
    int width;
    bool fixed;
};
// Indexed by ItemColumn value like kColumns. These numbers are compared with widths in stored
// layouts, so they do not follow later changes to kColumns.
constexpr std::array<OldDesign, kItemColumnCount> kOldDesign = {{{40, false}, {31, false}, {31, true}, {60, true},
                                                                 {71, false}, {108, false}, {104, false}, {110, true},
                                                                 {76, false}, {55, true}, {68, true}, {100, false},
                                                                 {60, true}, {94, true}, {200, false}}};

// Values as wide as usual ones of the column, for its starting width; none for columns of
// pictures and marks.
QStringList SampleValues(ItemColumn column, const ItemModel& model)
{
    switch (column) {
    case ItemColumn::ID: return {QStringLiteral("9999999")};
    case ItemColumn::Caption: return {QStringLiteral("Minutes of the weekly planning meeting")};
    case ItemColumn::CopiedFrom: return {QStringLiteral("Quarterly report.odt - Writer")};
    case ItemColumn::ApplicationName: return {QStringLiteral("office-writer")};
    case ItemColumn::LastUsed:
    case ItemColumn::ReminderDate: {
        // Every month and every weekday, late in the day: the pattern may name them.
        QStringList times;
        // The 28th exists in every month, so each of the twelve dates is valid.
        for (int month = 1; month <= 12; ++month)
            times << model.FormatTime(QDateTime(QDate(2028, month, 28), QTime(23, 58, 58)).toMSecsSinceEpoch());
        // Seven days in a row meet each weekday once.
        for (int day = 22; day <= 28; ++day)
            times << model.FormatTime(QDateTime(QDate(2027, 9, day), QTime(23, 58, 58)).toMSecsSinceEpoch());
        return times;
    }
    case ItemColumn::Group: return {QStringLiteral("Work projects")};
    case ItemColumn::ItemSize: return {ItemModel::FormatSize(99999.99)};
    case ItemColumn::TimesUsed: return {QStringLiteral("99999")};
    // Notes ends here too: it starts at its designed 200 pixels, or at its title's width if that
    // is larger.
    default: break;
    }
    return {};
}

// The delegate paints these columns itself; the others go through the standard painting.
bool IsPictureColumn(ItemColumn column)
{
    return column == ItemColumn::TheImage || column == ItemColumn::ContentType || column == ItemColumn::Protected
        || column == ItemColumn::Favorite || column == ItemColumn::WithReminder;
}

bool IsEditedInPlace(ItemColumn column)
{
    return column == ItemColumn::Group || column == ItemColumn::Notes;
}

QString ChooserTitle(ItemColumn column)
{
    if (column == ItemColumn::TheImage)
        return Translate(QStringLiteral("Image"));
    if (column == ItemColumn::ContentType)
        return Translate(QStringLiteral("Content Type"));
    return ItemModel::ColumnTitle(column);
}

// The pair "\r\n" is replaced first so that it gives one space; taken character by character it
// would give two.
QString OneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : text) {
        // The delegate has already turned line breaks into line separators.
        if (c == u'\r' || c == u'\n' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}


} // namespace

// Draws the cells one line high, the pictures and marks centred and scaled to fit, and edits
// Group with a list of recent names.
class ResearchDelegate final : public QStyledItemDelegate {
public:
    ResearchDelegate(const QStringList& groupNames, std::function<void(const QString&)> groupCommitted,
                     QObject* parent)
        : QStyledItemDelegate(parent)
        , m_groupNames(groupNames)
        , m_groupCommitted(std::move(groupCommitted))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // One height for every row is what allows the view to switch on uniform row heights in the
        // tree.
        size.setHeight(kRowHeight);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto column = static_cast<ItemColumn>(index.column());
        if (!IsPictureColumn(column)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QPixmap picture = qvariant_cast<QPixmap>(index.data(Qt::DecorationRole));
        // Text and icon are taken out before the style draws the cell, so it paints just the
        // background, selection and focus, and the picture is drawn once, by the code below.
        cell.text.clear();
        cell.icon = QIcon();
        cell.features &= ~QStyleOptionViewItem::HasDecoration;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        if (picture.isNull())
            return;
        const QRect area = option.rect.adjusted(2, 2, -2, -2);
        // The size is in logical pixels: a 32-pixel picture with a device pixel ratio of 2 counts
        // as 16.
        QSize size = picture.deviceIndependentSize().toSize();
        // Kind pictures fill the cell's height; marks keep their size unless they do not fit.
        const bool fill = column == ItemColumn::TheImage || column == ItemColumn::ContentType;
        // A cell of 31 by 28 leaves an area of 27 by 24. A 48 by 48 kind picture is scaled to 24
        // by 24 there, while a 16 by 16 mark stays as it is.
        if (fill || size.width() > area.width() || size.height() > area.height())
            size.scale(area.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(area.center());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(target, picture);
        painter->restore();
    }

    // Just Group and Notes get an editor; a null result keeps the other columns read-only in
    // place. The editor is remembered in m_openEditor so that PostEditor can commit and close it
    // from outside.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto column = static_cast<ItemColumn>(index.column());
        if (column == ItemColumn::Notes) {
            m_openEditor = QStyledItemDelegate::createEditor(parent, option, index);
            return m_openEditor;
        }
        if (column != ItemColumn::Group)
            return nullptr;
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("groupEditor"));
        combo->setEditable(true);
        // A typed name is not added to the combo's own list; the choices come from m_groupNames
        // alone.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setFrame(false);
        combo->addItems(m_groupNames);
        combo->lineEdit()->setMaxLength(kGroupMaxLength);
        // A name picked from the list is taken at once.
        auto* self = const_cast<ResearchDelegate*>(this);
        // activated is sent for a choice by the user and not for setCurrentText, so filling the
        // editor in setEditorData commits nothing. With the combo as context object, the
        // connection ends with the editor. The const_cast is needed because createEditor is const
        // and the two signals are not.
        QObject::connect(combo, &QComboBox::activated, combo, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo, QAbstractItemDelegate::SubmitModelCache);
        });
        m_openEditor = combo;
        return combo;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // Compared first, so that an editor opened in the meantime stays recorded.
        if (editor == m_openEditor)
            m_openEditor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // The in-place editor open now; none when no cell is being edited.
    QWidget* OpenEditor() const { return m_openEditor; }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setCurrentText(index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        // The limit of 50 characters is applied to the value written, besides the line edit's own
        // limit.
        const QString text = combo->currentText().left(kGroupMaxLength);
        // An unchanged text is neither written nor reported. Closing an untouched editor thus
        // edits nothing, and a second commit of a name just picked from the list does no more
        // work.
        if (text == index.data(Qt::EditRole).toString())
            return;
        // The callback, which becomes groupEdited, runs only when the model has accepted the text.
        if (model->setData(index, text, Qt::EditRole) && m_groupCommitted)
            m_groupCommitted(text);
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The standard painting and size hint both start from this option, so one replacement here
        // keeps them to a single line.
        option->text = OneLine(option->text);
    }

private:
    // A reference to the view's own list, which has to outlive the delegate. The view's destructor
    // deletes the grid, and the delegate with it, while its members still exist.
    const QStringList& m_groupNames;
    std::function<void(const QString&)> m_groupCommitted;
    // Mutable because createEditor and destroyEditor are const. The QPointer becomes null by
    // itself if the editor is deleted some other way.
    mutable QPointer<QWidget> m_openEditor;
};

// The header: tells how wide a title needs its section to be, and marks filtered columns.
class ResearchHeader final : public QHeaderView {
public:
    explicit ResearchHeader(ResearchView& owner)
        : QHeaderView(Qt::Horizontal)
        , m_owner(owner)
    {
    }

    // The width the section's title and sort mark take whole.
    int TitleWidth(int section) const { return sectionSizeFromContents(section).width(); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The titles are drawn first, so the funnels land on top of them.
        QHeaderView::paintEvent(event);
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().brush(QPalette::Highlight));
        for (int section = 0; section < count(); ++section) {
            if (isSectionHidden(section) || !m_owner.ColumnFilter(static_cast<ItemColumn>(section)).isValid())
                continue;
            // A small funnel at the start of the title: this column is filtered.
            const int size = std::min(kFilterMarkWidth - 4, height() - 6);
            // In a header 24 high the size is min(14 - 4, 24 - 6) = 10, and the stem reaches one
            // pixel to each side of the centre. sectionViewportPosition takes scrolling and moved
            // columns into account.
            const QRect area(sectionViewportPosition(section) + 3, height() / 2 - size / 2, size, size);
            const int stem = std::max(size / 8, 1);
            QPolygon funnel;
            funnel << area.topLeft() << area.topRight() << QPoint(area.center().x() + stem, area.center().y())
                   << QPoint(area.center().x() + stem, area.bottom())
                   << QPoint(area.center().x() - stem, area.bottom())
                   << QPoint(area.center().x() - stem, area.center().y());
            painter.drawPolygon(funnel);
        }
    }

private:
    static constexpr int kFilterMarkWidth = 14;
    ResearchView& m_owner;
};

// The tree itself: draws group rows across the whole width and turns mouse and keys into the
// view's signals.
class ResearchGrid final : public QTreeView {
public:
    explicit ResearchGrid(ResearchView& owner)
        : QTreeView(&owner)
        , m_owner(owner)
    {
    }

protected:
    // Records are drawn cell by cell as usual. A group row skips the delegate and is painted as
    // one band: background, open/closed mark, then bold text.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!m_owner.m_grouping->IsGroupRow(index)) {
            QTreeView::drawRow(painter, option, index);
            return;
        }
        const bool selected = selectionModel() && selectionModel()->isSelected(index);
        // The band starts at the left edge of the contents, so the mark scrolls with the columns.
        // It spans all columns and at least reaches the viewport's right edge: columns of 600 in a
        // viewport of 800 give a band of 800.
        const int left = -header()->offset();
        const QRect row(left, option.rect.top(), std::max(header()->length(), viewport()->width() - left),
                        option.rect.height());
        // The Active colours are named outright, so a selected group row looks the same with and
        // without the focus.
        painter->fillRect(row, selected ? palette().brush(QPalette::Active, QPalette::Highlight)
                                        : palette().brush(QPalette::Button));

        QStyleOption mark;
        mark.initFrom(this);
        mark.rect = QRect(left, row.top(), kGroupMarkWidth, row.height());
        mark.state = QStyle::State_Item | QStyle::State_Children;
        // The tree keeps a row's open state on its first column, while the index passed in may
        // belong to another one.
        if (isExpanded(index.siblingAtColumn(0)))
            mark.state |= QStyle::State_Open;
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &mark, painter, this);

        painter->save();
        QFont bold = font();
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(palette().color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
        // Cutting the rectangle to the viewport keeps the group's text in sight when the grid is
        // scrolled sideways. Scrolled by 50, it would start at -50 + 22 = -28 and is moved to 0;
        // the text is then elided to the width that can be seen.
        const QRect textRect = row.adjusted(kGroupMarkWidth + 2, 0, 0, 0).intersected(viewport()->rect());
        const QString text = QFontMetrics(bold).elidedText(OneLine(index.data().toString()), Qt::ElideRight,
                                                           textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

    void paintEvent(QPaintEvent* event) override
    {
        // Gathered changes are applied before they could show as empty rows.
        m_owner.m_grouping->Flush();
        QTreeView::paintEvent(event);
    }

    bool viewportEvent(QEvent* event) override
    {
        // What the mouse points at is read from the rows as they are now.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::ToolTip:
            m_owner.m_grouping->Flush();
            break;
        default:
            break;
        }
        return QTreeView::viewportEvent(event);
    }

    // The index, and whether it is a group row, are read before the tree handles the press. The
    // signals about the row follow afterwards, when the tree has already updated focus and
    // selection.
    void mousePressEvent(QMouseEvent* event) override
    {
        emit m_owner.mousePressed();
        const QPoint point = event->position().toPoint();
        const QModelIndex index = indexAt(point);
        const bool groupRow = m_owner.m_grouping->IsGroupRow(index);
        // Adding the header's offset turns the viewport position into one in the contents.
        // Scrolled by 50, a press at x = 10 counts as 60 and misses the mark, which covers 0 to
        // 19.
        const bool onMark = groupRow && event->button() == Qt::LeftButton
            && point.x() + header()->offset() < kGroupMarkWidth;
        QTreeView::mousePressEvent(event);
        // Root decoration is switched off and the mark is painted by drawRow, so a press on it is
        // turned into opening or closing here.
        if (onMark)
            setExpanded(index.siblingAtColumn(0), !isExpanded(index.siblingAtColumn(0)));
        if (groupRow) {
            emit m_owner.groupRowPressed();
        } else if (index.isValid() && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
            emit m_owner.cellClicked(m_owner.m_grouping->TableRow(index), index.column());
        }
        // Asked after the tree has handled the press, so the selection includes what this press
        // selected. SelectedTableRows leaves group rows out, so with nothing but group rows
        // selected no menu is wanted.
        if (event->button() == Qt::RightButton && !m_owner.SelectedTableRows().isEmpty())
            emit m_owner.contextMenuWanted(event->globalPosition().toPoint());
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        emit m_owner.mousePressed();
        const QModelIndex index = indexAt(event->position().toPoint());
        const bool record = index.isValid() && !m_owner.m_grouping->IsGroupRow(index);
        // The table row first: opening an editor or the signal's receiver may change the rows.
        const int tableRow = record ? m_owner.m_grouping->TableRow(index) : -1;
        QTreeView::mouseDoubleClickEvent(event);
        // In Group and Notes a double click opens the in-place editor, so it must not count as a
        // double click on the record too. A group row is opened or closed by the tree itself.
        if (record && event->button() == Qt::LeftButton && !IsEditedInPlace(static_cast<ItemColumn>(index.column())))
            emit m_owner.recordDoubleClicked(tableRow);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        m_owner.m_grouping->Flush();
        // Sent whatever has the focus, a group row or nothing included; the receiver has to look
        // at the selection itself.
        if (event->key() == Qt::Key_Delete) {
            event->accept();
            emit m_owner.deletePressed();
            return;
        }
        const QModelIndex current = currentIndex();
        const bool record = current.isValid() && !m_owner.m_grouping->IsGroupRow(current);
        // Enter does what a double click on the row does; on a group row it opens or closes it.
        const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // The keypad's Enter carries KeypadModifier, which is therefore ignored; with Ctrl, Shift
        // or Alt the key goes on to the tree. During editing, Enter is left to the editor and the
        // tree.
        if (enter && state() != QAbstractItemView::EditingState) {
            event->accept();
            if (record)
                emit m_owner.recordDoubleClicked(m_owner.m_grouping->TableRow(current));
            else if (current.isValid())
                setExpanded(current.siblingAtColumn(0), !isExpanded(current.siblingAtColumn(0)));
            return;
        }
        // The focused item goes back to the clipboard, not the cells' texts.
        if (event->matches(QKeySequence::Copy)) {
            // Accepted on a group row as well, although nothing is sent then; passed on, the key
            // would make the base class put cell text on the clipboard.
            event->accept();
            if (record)
                emit m_owner.copyPressed(m_owner.m_grouping->TableRow(current));
            return;
        }
        QTreeView::keyPressEvent(event);
    }

    void keyReleaseEvent(QKeyEvent* event) override
    {
        QTreeView::keyReleaseEvent(event);
        // A held key can send a release with each repeat. Only the real release counts, so the
        // preview is updated once, at the row where the focus stops.
        if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && !event->isAutoRepeat())
            emit m_owner.upDownReleased();
    }

    void scrollContentsBy(int dx, int dy) override
    {
        // The footer labels stand under their columns, so only sideways scrolling moves them.
        QTreeView::scrollContentsBy(dx, dy);
        if (dx != 0)
            m_owner.PlaceFooter();
    }

private:
    ResearchView& m_owner;
};

ResearchView::ResearchView(ItemModel& model, QWidget* parent)
    : ItemView(parent)
    , m_model(model)
{
    m_proxy = new ItemFilterProxy(model, this);
    // The grouping model reads the proxy and the grid reads the grouping model. The destructor
    // takes them down in the opposite order.
    m_grouping = new GroupingModel(*m_proxy, this);

    m_grid = new ResearchGrid(*this);
    m_header = new ResearchHeader(*this);
    m_grid->setHeader(m_header);
    m_grid->setObjectName(QStringLiteral("researchGrid"));
    SetRowsWidget(m_grid);
    // FocusIndex sets m_scrollWhenSeen when it moves the focus while the view is out of sight; the
    // scrolling is made up for here. The flag is cleared even without a valid current index, so an
    // old request does not linger.
    connect(this, &ItemView::inSightAgain, this, [this] {
        if (m_scrollWhenSeen && m_grid->currentIndex().isValid())
            m_grid->scrollTo(m_grid->currentIndex());
        m_scrollWhenSeen = false;
    });
    // setItemDelegate does not take ownership, so the grid is made the delegate's parent.
    m_delegate = new ResearchDelegate(
        m_groupNames, [this](const QString& group) { emit groupEdited(group); }, m_grid);
    m_grid->setItemDelegate(m_delegate);
    m_grid->setModel(m_grouping);
    // Lets the tree measure one row for all instead of asking for the height of each, which
    // matters with very many rows. It holds because the delegate gives every row the same height.
    m_grid->setUniformRowHeights(true);
    // Without branch decoration and indentation, the records of a group start at the same left
    // edge as group rows and header titles.
    m_grid->setRootIsDecorated(false);
    m_grid->setIndentation(0);
    m_grid->setItemsExpandable(true);
    m_grid->setExpandsOnDoubleClick(true);
    m_grid->setAnimated(false);
    m_grid->setWordWrap(false);
    m_grid->setTextElideMode(Qt::ElideRight);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setAllColumnsShowFocus(true);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                            | QAbstractItemView::EditKeyPressed);
    m_grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Selected rows keep the highlight when the view loses the focus, in white letters.
    QPalette colours = m_grid->palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    m_grid->setPalette(colours);

    SetUpColumns();

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("researchFooter"));
    m_footer->setFixedHeight(kFooterHeight);
    m_countLabel = new QLabel(m_footer);
    m_countLabel->setObjectName(QStringLiteral("footerCount"));
    m_countLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_sizeLabel = new QLabel(m_footer);
    m_sizeLabel->setObjectName(QStringLiteral("footerSize"));
    m_sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_filterLabel = new QLabel(m_footer);
    m_filterLabel->setObjectName(QStringLiteral("footerFilter"));
    m_filterLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_filterLabel->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_footer);

    // The footer is worked out once the proxy has settled, not for every range it changes.
    m_footerTimer.setSingleShot(true);
    // An interval of 0 fires when control is back in the event loop. Each further change restarts
    // the timer, so a burst of row signals ends in one UpdateFooter.
    m_footerTimer.setInterval(0);
    connect(&m_footerTimer, &QTimer::timeout, this, &ResearchView::UpdateFooter);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &ResearchView::ScheduleFooter);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &ResearchView::ScheduleFooter);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &ResearchView::ScheduleFooter);
    connect(m_proxy, &QAbstractItemModel::dataChanged, this, &ResearchView::ScheduleFooter);

    QHeaderView* header = m_grid->header();
    connect(header, &QHeaderView::sectionResized, this, &ResearchView::PlaceFooter);
    connect(header, &QHeaderView::sectionMoved, this, &ResearchView::PlaceFooter);
    connect(header, &QHeaderView::geometriesChanged, this, &ResearchView::PlaceFooter);
    connect(m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ResearchView::PlaceFooter);
    // The sort indicator has moved when the click is told.
    connect(header, &QHeaderView::sectionClicked, this, [this] { emit sortChosen(); });
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this, &ResearchView::ShowHeaderMenu);

    // Every group shows open unless it was closed (by the user, or all at once at start-up);
    // groups that appear later show open too.
    connect(m_grouping, &QAbstractItemModel::modelReset, this, &ResearchView::ExpandGroups);
    connect(m_grouping, &QAbstractItemModel::layoutChanged, this, &ResearchView::ExpandGroups);
    connect(m_grid, &QTreeView::collapsed, this, &ResearchView::OnGroupCollapsed);
    connect(m_grid, &QTreeView::expanded, this, &ResearchView::OnGroupExpanded);

    m_midnightTimer.setSingleShot(true);
    // The timer runs once per day; OnNewDay sets it again for the next midnight.
    connect(&m_midnightTimer, &QTimer::timeout, this, &ResearchView::OnNewDay);
    ScheduleMidnight();

    UpdateFooter();
    // SetUpColumns has just measured the time columns with this pattern. FitTimeColumns compares
    // against it to see whether they need measuring again.
    m_fittedPattern = m_model.DateTimePattern();
    // Saved last, when columns, sorting, grouping and filters all have their starting state.
    m_builtInLayout = SaveLayout();
}

ResearchView::~ResearchView()
{
    // The tree goes before the models it shows, and they go while this view is still whole.
    delete m_grid;
    // PlaceFooter tests this pointer and does nothing once it is null.
    m_grid = nullptr;
    delete m_grouping;
    m_grouping = nullptr;
    delete m_proxy;
    m_proxy = nullptr;
}

void ResearchView::SetUpColumns()
{
    QHeaderView* header = m_grid->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(true);
    header->setFirstSectionMovable(true);
    header->setSectionsClickable(true);
    header->setMinimumSectionSize(16);
    header->setSortIndicatorShown(true);
    // Further clicks on the sorted header can remove the sorting, which brings back the table's
    // own order.
    header->setSortIndicatorClearable(true);
    for (const ColumnDesign& design : kColumns) {
        // The model has one column per ItemColumn in enum order, so the enum's value is the
        // header's logical section. It stays the same when the user moves columns; only the visual
        // position changes.
        const int section = static_cast<int>(design.column);
        header->setSectionResizeMode(section, QHeaderView::Interactive);
        header->resizeSection(section, StartWidth(design.column));
        header->setSectionHidden(section, !design.shown);
    }
    // Unsorted until a header is clicked: the table's own order.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the current indicator, so the indicator is cleared
    // before this.
    m_grid->setSortingEnabled(true);
}

// Takes the largest of the designed width, the title's width and the widest sample value with its
// margins. With a margin of 3, a LastUsed sample 120 pixels wide needs 120 + 2 * 3 + 8 = 134,
// which wins over the designed 110.
int ResearchView::StartWidth(ItemColumn column) const
{
    int width = std::max(kColumns[static_cast<int>(column)].width, m_header->TitleWidth(static_cast<int>(column)));
    // The cell's text margins on both sides, and a little air.
    const int margin = m_grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_grid) + 1;
    for (const QString& sample : SampleValues(column, m_model))
        width = std::max(width, m_grid->fontMetrics().horizontalAdvance(sample) + 2 * margin + 8);
    return width;
}

// Does nothing while the pattern is the one last fitted. It has to be called after the model got
// its new pattern, because the samples are formatted by the model.
void ResearchView::FitTimeColumns()
{
    if (m_model.DateTimePattern() == m_fittedPattern)
        return;
    m_fittedPattern = m_model.DateTimePattern();
    QHeaderView* header = m_grid->header();
    for (const ItemColumn column : {ItemColumn::LastUsed, ItemColumn::ReminderDate}) {
        const int section = static_cast<int>(column);
        const int wanted = StartWidth(column);
        // Columns are widened but not narrowed, so a larger width set by the user stays. A hidden
        // column reports 0 and so receives the wanted width for when it is shown.
        if (header->sectionSize(section) < wanted)
            header->resizeSection(section, wanted);
    }
}

ItemFilterProxy& ResearchView::Proxy()
{
    return *m_proxy;
}

QTreeView& ResearchView::Grid() const
{
    return *m_grid;
}

// Gathered changes can move the rows, so they are applied before the current index is taken. The
// focus queries below go through here.
QModelIndex ResearchView::FocusedModelIndex() const
{
    m_grouping->Flush();
    return m_grid->currentIndex();
}

int ResearchView::RecordCount() const
{
    // Counted in the proxy, so group rows do not add to it and records inside closed groups still
    // count.
    return m_proxy->rowCount();
}

int ResearchView::FocusedIndex() const
{
    const QModelIndex index = FocusedModelIndex();
    if (!index.isValid() || m_grouping->IsGroupRow(index))
        return -1;
    return m_grouping->RecordIndex(index);
}

int ResearchView::FocusedTableRow() const
{
    const QModelIndex index = FocusedModelIndex();
    if (!index.isValid() || m_grouping->IsGroupRow(index))
        return -1;
    return m_grouping->TableRow(index);
}

bool ResearchView::FocusedIsGroupRow() const
{
    return m_grouping->IsGroupRow(FocusedModelIndex());
}

bool ResearchView::SelectionHasGroupRow() const
{
    m_grouping->Flush();
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    return std::any_of(rows.cbegin(), rows.cend(),
                       [this](const QModelIndex& index) { return m_grouping->IsGroupRow(index); });
}

void ResearchView::FocusIndex(int index)
{
    m_grouping->Flush();
    m_grid->selectionModel()->clearSelection();
    // The focus stays in its column; the first time it goes to the first column shown.
    const QHeaderView* header = m_grid->header();
    int column = m_grid->currentIndex().column();
    // Goes through the columns from left to right as displayed until it meets one that is shown.
    // After columns have been moved, this is the leftmost on screen rather than the one with the
    // lowest section number.
    for (int visual = 0; (column < 0 || header->isSectionHidden(column)) && visual < header->count(); ++visual)
        column = header->logicalIndex(visual);
    const QModelIndex target = m_grouping->RecordAt(index, std::max(column, 0));
    // Without such a record the selection has already been cleared, while the focus stays where it
    // was.
    if (!target.isValid())
        return;
    // A record in a closed group is not on display, so its group is opened first. OnGroupExpanded
    // then also drops the group from m_collapsedGroups, and it stays open after a model reset.
    if (target.parent().isValid())
        m_grid->expand(target.parent());
    m_grid->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Scrolling lays every row out: a grid out of sight waits until it is seen.
    m_scrollWhenSeen = !IsInSight();
    if (!m_scrollWhenSeen)
        m_grid->scrollTo(target);
}

QList<int> ResearchView::SelectedTableRows() const
{
    m_grouping->Flush();
    // Sorting on the record index brings the rows into view order, since the selection lists them
    // in the order of its ranges. Records selected as 5 and then 2 come back as 2, 5.
    std::vector<std::pair<int, int>> records; // record index, table row
    const QModelIndexList rows = m_grid->selectionModel()->selectedRows();
    for (const QModelIndex& index : rows) {
        if (m_grouping->IsGroupRow(index))
            continue;
        const int tableRow = m_grouping->TableRow(index);
        // A record for which the grouping model gives no table row is left out.
        if (tableRow >= 0)
            records.emplace_back(m_grouping->RecordIndex(index), tableRow);
    }
    std::sort(records.begin(), records.end());
    QList<int> tableRows;
    tableRows.reserve(static_cast<qsizetype>(records.size()));
    for (const auto& record : records)
        tableRows.append(record.second);
    return tableRows;
}

void ResearchView::Deselect(const QList<int>& tableRows)
{
    m_grouping->Flush();
    QItemSelectionModel& selection = *m_grid->selectionModel();
    // A set, because every selected row is looked up in it; searching a list each time would grow
    // with the product of both counts.
    const QSet<int> skipped(tableRows.cbegin(), tableRows.cend());
    // One change of the selection, however many rows leave it.
    QItemSelection leaving;
    for (const QModelIndex& index : selection.selectedRows()) {
        if (m_grouping->IsGroupRow(index) || skipped.contains(m_grouping->TableRow(index)))
            leaving.select(index, index);
    }
    // selectedRows gives one index per row, and the Rows flag extends each to its whole row. The
    // current index is not touched, so the focus stays.
    if (!leaving.isEmpty())
        selection.select(leaving, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void ResearchView::PostEditor()
{
    if (QWidget* editor = m_delegate->OpenEditor()) {
        // The view answers commitData by having the delegate write to the model. Closing comes
        // second, because the editor's text would be lost the other way round.
        emit m_delegate->commitData(editor);
        emit m_delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Reduces the selection to the focused row without moving the focus. A focused group row is
// selected like any other, and without a focus the selection ends up empty.
void ResearchView::SelectFocusedRow()
{
    const QModelIndex focused = FocusedModelIndex();
    QItemSelectionModel& selection = *m_grid->selectionModel();
    selection.clearSelection();
    if (focused.isValid())
        selection.select(focused, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ResearchView::SetGroupNames(const QStringList& names)
{
    // The delegate refers to this list and copies it into an editor when creating it: the next
    // editor offers the new names, one already open keeps the old.
    m_groupNames = names;
}

// An empty column removes the grouping. The result is false only for a column that cannot be
// grouped by; asking for the grouping already in use returns true and sends no signal.
bool ResearchView::GroupBy(std::optional<ItemColumn> column)
{
    if (column && !GroupingModel::CanGroupBy(*column))
        return false;
    if (column == m_grouping->GroupColumn())
        return true;
    // The keys belong to the old column's values. They go before the model regroups, because
    // ExpandGroups runs on its reset and would compare them with the new groups.
    m_collapsedGroups.clear();
    m_grouping->SetGroupColumn(column);
    emit filterOrGroupingChanged();
    return true;
}

std::optional<ItemColumn> ResearchView::GroupColumn() const
{
    return m_grouping->GroupColumn();
}

void ResearchView::CollapseGroups()
{
    if (!m_grouping->IsGrouped())
        return;
    m_grouping->Flush();
    // The keys are recorded first and ExpandGroups then closes the groups from them, so the closed
    // state also survives the next model reset.
    for (int group = 0; group < m_grouping->GroupCount(); ++group)
        m_collapsedGroups.insert(m_grouping->KeyOfGroup(group));
    ExpandGroups();
    // A record inside a closed group cannot keep the focus: the first group row takes it.
    const QModelIndex first = m_grouping->index(0, std::max(m_grid->currentIndex().column(), 0));
    if (first.isValid())
        m_grid->selectionModel()->setCurrentIndex(first,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// An invalid value removes the column's filter. The change is tried on a copy, so a refused value
// leaves the filters in use untouched, and setting the same filter again returns true without
// filtering anew.
bool ResearchView::SetColumnFilter(ItemColumn column, const QVariant& value)
{
    ColumnFilters changed = m_filters;
    if (!changed.Set(column, value))
        return false;
    if (changed == m_filters)
        return true;
    ChangeFilters(changed);
    return true;
}

QVariant ResearchView::ColumnFilter(ItemColumn column) const
{
    return m_filters.Value(column);
}

void ResearchView::ClearColumnFilters()
{
    if (m_filters.IsEmpty())
        return;
    ChangeFilters(ColumnFilters());
}

void ResearchView::ChangeFilters(const ColumnFilters& filters)
{
    // Remembered as a table row, since the position in the view changes with the filter.
    const int focusedRow = FocusedTableRow();
    m_filters = filters;
    ApplyFilters();
    m_grouping->Flush();
    // The focused item keeps the focus while it is shown; else the first record takes it.
    int record = -1;
    // A negative proxy row means that the new filters hide the item.
    if (focusedRow >= 0 && m_proxy->ProxyRow(focusedRow) >= 0) {
        if (!m_grouping->IsGrouped()) {
            // Without grouping, the view's order is the proxy's order.
            record = m_proxy->ProxyRow(focusedRow);
        } else {
            // With grouping, records are counted group by group, so the proxy row says nothing
            // about the position. The records are searched one by one until the table row matches.
            for (int index = 0; index < m_grouping->RecordCount() && record < 0; ++index) {
                if (m_grouping->TableRow(m_grouping->RecordAt(index)) == focusedRow)
                    record = index;
            }
        }
    }
    if (record < 0 && RecordCount() > 0)
        record = 0;
    if (record >= 0)
        FocusIndex(record);
    else
        m_grid->selectionModel()->clearSelection();
    ShowFilterMark();
    emit filterChanged();
}

void ResearchView::ShowFilterMark()
{
    QStringList parts;
    const QMap<int, QVariant>& values = m_filters.Values();
    // The map is ordered by column number, so the parts appear in ItemColumn order, joined by ";
    // ", whatever order the filters were set in. With no filter the text is empty, which makes
    // PlaceFooter hide the label.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto column = static_cast<ItemColumn>(it.key());
        QString value = ColumnFilters::ValueText(column, it.value());
        if (value.isEmpty())
            value = Translate(QStringLiteral("(Blank)"));
        parts << ChooserTitle(column) + QStringLiteral(" = ") + value;
    }
    const QString text = parts.isEmpty() ? QString()
                                         : Translate(QStringLiteral("Filter")) + QStringLiteral(": ")
            + parts.join(QStringLiteral("; "));
    m_filterLabel->setText(text);
    m_filterLabel->setToolTip(text);
    // The funnels are painted by the header from the current filters, so it has to be redrawn.
    m_grid->header()->viewport()->update();
    PlaceFooter();
}

void ResearchView::ApplyFilters()
{
    // The row filter is built for one day. SetToday and OnNewDay therefore come back here when a
    // LastUsed filter is set.
    m_proxy->SetRowFilter(m_filters.RowFilter(Today()));
}

QList<ColumnFilters::Choice> ResearchView::FilterChoices(ItemColumn column) const
{
    ColumnFilters others = m_filters;
    // The column's own filter is left out; otherwise the list would offer little more than the
    // value already chosen. The other filters still count, so choices that they rule out do not
    // appear.
    others.Set(column, QVariant());
    const ItemFilterProxy::RowFilter rowFilter = others.RowFilter(Today());
    const QString search = m_proxy->Search();
    // The choices are gathered from the whole table rather than the proxy, so the search has to be
    // tested here as well. An empty row filter lets every item through.
    return ColumnFilters::Choices(column, m_model.Table(), [&rowFilter, &search](const ClipboardItem& item) {
        return MatchesSearch(item, search) && (!rowFilter || rowFilter(item));
    });
}

bool ResearchView::ShownAsBuilt(ItemColumn column)
{
    return kColumns[static_cast<int>(column)].shown;
}

// These two columns are not offered in the Columns menu, SetColumnVisible ignores them, and
// RestoreLayout hides them even when a layout has them shown.
bool ResearchView::IsChoosable(ItemColumn column)
{
    return column != ItemColumn::ID && column != ItemColumn::ReminderDate;
}

void ResearchView::SetColumnVisible(ItemColumn column, bool visible)
{
    if (!IsChoosable(column))
        return;
    m_grid->header()->setSectionHidden(static_cast<int>(column), !visible);
    PlaceFooter();
}

bool ResearchView::IsColumnVisible(ItemColumn column) const
{
    return !m_grid->header()->isSectionHidden(static_cast<int>(column));
}

// A valid date pins the day: Today returns it, and OnNewDay leaves grouping and filters alone.
// With an invalid date, Today goes by the clock again.
void ResearchView::SetToday(QDate today)
{
    m_fixedToday = today;
    m_grouping->SetToday(today);
    if (m_filters.Value(ItemColumn::LastUsed).isValid())
        ApplyFilters();
}

QDate ResearchView::Today() const
{
    return m_fixedToday.isValid() ? m_fixedToday : QDate::currentDate();
}

void ResearchView::ScheduleMidnight()
{
    // At 23:59:30 there are 30,000 ms left, so the timer is set to 31,000.
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 untilTomorrow = now.msecsTo(now.date().addDays(1).startOfDay());
    // A second past midnight, so the new date is surely there.
    m_midnightTimer.start(static_cast<int>(std::clamp<qint64>(untilTomorrow + 1000, 1000, 25 * 3600 * 1000)));
}

void ResearchView::OnNewDay()
{
    if (!m_fixedToday.isValid()) {
        m_grouping->SetToday(QDate());
        if (m_filters.Value(ItemColumn::LastUsed).isValid())
            ApplyFilters();
    }
    // Set again even while the day is pinned, so the timer is still running if the pin is taken
    // off later.
    ScheduleMidnight();
}

void ResearchView::ExpandGroups()
{
    if (!m_grouping->IsGrouped())
        return;
    // setExpanded makes the tree send collapsed and expanded. The flag keeps those from being
    // recorded as the user's choice and from changing m_collapsedGroups while it is being read.
    m_expanding = true;
    const int groups = m_grouping->GroupCount();
    for (int group = 0; group < groups; ++group) {
        const QModelIndex index = m_grouping->index(group, 0);
        // Groups are known by key and not by position, because their positions shift as groups
        // come and go.
        const bool open = !m_collapsedGroups.contains(m_grouping->KeyOfGroup(group));
        if (open != m_grid->isExpanded(index))
            m_grid->setExpanded(index, open);
    }
    m_expanding = false;
}

void ResearchView::OnGroupCollapsed(const QModelIndex& index)
{
    // Group rows are at the top level, so the row number is the group's number.
    if (!m_expanding && m_grouping->IsGroupRow(index))
        m_collapsedGroups.insert(m_grouping->KeyOfGroup(index.row()));
}

void ResearchView::OnGroupExpanded(const QModelIndex& index)
{
    if (!m_expanding && m_grouping->IsGroupRow(index))
        m_collapsedGroups.remove(m_grouping->KeyOfGroup(index.row()));
}

void ResearchView::ScheduleFooter()
{
    m_footerTimer.start();
}

void ResearchView::UpdateFooter()
{
    // A direct call makes a waiting update needless.
    m_footerTimer.stop();
    const ItemTable& table = m_model.Table();
    const int count = m_proxy->rowCount();
    // With every row shown the table knows the sum; walking the proxy costs a mapping per row.
    double size = count == table.RowCount() ? table.TotalItemSize() : 0;
    // The first condition skips the walk when the table's total was used. Otherwise each shown
    // record adds its size, and a proxy row without a valid table row adds nothing.
    for (int row = 0; count != table.RowCount() && row < count; ++row) {
        const int tableRow = m_proxy->TableRow(row);
        if (tableRow >= 0 && tableRow < table.RowCount())
            size += table.Row(tableRow).ItemSize;
    }
    QLocale locale;
    // The default options group the digits, so an English locale shows 12,345.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    m_countLabel->setText(locale.toString(count) + u' ' + Translate(QStringLiteral("Items")));
    m_sizeLabel->setText(ItemModel::FormatSize(size));
    PlaceFooter();
}

QString ResearchView::FooterCountText() const
{
    // A waiting update is done at once, so the caller gets the count for the rows as they are now.
    // The const_cast allows this from a const getter.
    if (m_footerTimer.isActive())
        const_cast<ResearchView*>(this)->UpdateFooter();
    return m_countLabel->text();
}

QString ResearchView::FooterSizeText() const
{
    if (m_footerTimer.isActive())
        const_cast<ResearchView*>(this)->UpdateFooter();
    return m_sizeLabel->text();
}

void ResearchView::RetranslateTexts()
{
    // Captions and group rows are looked up as they are drawn; the footer keeps its text.
    UpdateFooter();
    m_grid->header()->viewport()->update();
    m_grid->viewport()->update();
}

void ResearchView::PlaceFooter()
{
    // Resizing and header signals can call this while the view is being built or taken down.
    if (!m_footer || !m_grid)
        return;
    const QHeaderView* header = m_grid->header();
    auto place = [this, header](QLabel* label, ItemColumn column, bool alignRight) {
        const int section = static_cast<int>(column);
        if (header->isSectionHidden(section)) {
            label->hide();
            return;
        }
        // The section's position is in the grid's viewport. It is mapped to this view and then
        // made relative to the footer, which is the labels' parent.
        const int left =
            m_grid->viewport()->mapTo(this, QPoint(header->sectionViewportPosition(section), 0)).x() - m_footer->x();
        const int width = header->sectionSize(section);
        // A text wider than its column runs on into the next one (or the one before, for the
        // right-aligned size).
        const int needed = std::max(width, label->sizeHint().width());
        // For the size, the right edge stays put and the label grows to the left. A column at 500
        // with width 55 and a text of 80 gives 500 + 55 - 80 = 475, still ending at 555.
        label->setGeometry(alignRight ? left + width - needed : left, 0, needed, kFooterHeight);
        label->show();
    };
    place(m_countLabel, ItemColumn::Caption, false);
    place(m_sizeLabel, ItemColumn::ItemSize, true);
    if (!m_filterLabel)
        return;
    if (m_filterLabel->text().isEmpty()) {
        m_filterLabel->hide();
        return;
    }
    // After the count, up to the size (when that comes later) or the footer's end.
    const int left = (m_countLabel->isVisible() ? m_countLabel->x() + m_countLabel->sizeHint().width() : 0) + 16;
    int right = m_footer->width();
    // The size label can be wider than its text, which stands at its right end. With x = 475,
    // width 80 and a text of 60, the filter text may reach 475 + 80 - 60 - 8 = 487.
    if (m_sizeLabel->isVisible() && m_sizeLabel->x() > left)
        right = m_sizeLabel->x() + m_sizeLabel->width() - m_sizeLabel->sizeHint().width() - 8;
    // Takes as much width as the text needs, at most the space up to the limit, and never less
    // than 0 in a narrow view.
    m_filterLabel->setGeometry(left, 0, std::max(std::min(m_filterLabel->sizeHint().width(), right - left), 0),
                               kFooterHeight);
    m_filterLabel->show();
}

void ResearchView::resizeEvent(QResizeEvent* event)
{
    ItemView::resizeEvent(event);
    PlaceFooter();
}

void ResearchView::ShowHeaderMenu(const QPoint& position)
{
    QHeaderView* header = m_grid->header();
    // -1 when the click was beside the columns; the menu then holds only the entries that concern
    // no single column.
    const int section = header->logicalIndexAt(position);
    QMenu menu(this);
    if (section >= 0) {
        const auto column = static_cast<ItemColumn>(section);
        QAction* group = menu.addAction(Translate(QStringLiteral("Group by this column")));
        group->setEnabled(GroupingModel::CanGroupBy(column) && GroupColumn() != column);
        connect(group, &QAction::triggered, this, [this, column] { GroupBy(column); });
    }
    QAction* ungroup = menu.addAction(Translate(QStringLiteral("Remove grouping")));
    ungroup->setEnabled(GroupColumn().has_value());
    connect(ungroup, &QAction::triggered, this, [this] { GroupBy(std::nullopt); });

    menu.addSeparator();
    if (section >= 0 && ColumnFilters::CanFilter(static_cast<ItemColumn>(section))) {
        const auto column = static_cast<ItemColumn>(section);
        QAction* filter = menu.addAction(Translate(QStringLiteral("Filter")) + QStringLiteral("…"));
        connect(filter, &QAction::triggered, this, [this, column] { ShowFilterDialog(column); });
        if (ColumnFilter(column).isValid()) {
            QAction* clear = menu.addAction(Translate(QStringLiteral("Clear Filter")));
            connect(clear, &QAction::triggered, this, [this, column] { SetColumnFilter(column, QVariant()); });
        }
    }
    if (!m_filters.IsEmpty()) {
        QAction* clearAll = menu.addAction(Translate(QStringLiteral("Clear All Filters")));
        connect(clearAll, &QAction::triggered, this, &ResearchView::ClearColumnFilters);
    }

    menu.addSeparator();
    QMenu* columns = menu.addMenu(Translate(QStringLiteral("Columns")));
    // Listed in the designed order, so the menu does not change when columns are moved.
    for (const ColumnDesign& design : kColumns) {
        if (!IsChoosable(design.column))
            continue;
        QAction* entry = columns->addAction(ChooserTitle(design.column));
        entry->setCheckable(true);
        entry->setChecked(IsColumnVisible(design.column));
        const ItemColumn column = design.column;
        connect(entry, &QAction::toggled, this, [this, column](bool shown) { SetColumnVisible(column, shown); });
    }
    // exec returns when the menu closes, so the menu can live on the stack. A header is a scroll
    // area, whose menu position is given in viewport coordinates.
    menu.exec(header->viewport()->mapToGlobal(position));
}

void ResearchView::ShowFilterDialog(ItemColumn column)
{
    QDialog dialog(this);
    dialog.setWindowTitle(Translate(QStringLiteral("Filter")) + QStringLiteral(": ") + ChooserTitle(column));
    auto* list = new QListWidget(&dialog);
    // This entry carries no UserRole data. Accepting it passes an invalid value to
    // SetColumnFilter, which removes the filter.
    auto* all = new QListWidgetItem(Translate(QStringLiteral("(All)")), list);
    list->setCurrentItem(all);
    const QVariant current = ColumnFilter(column);
    for (const ColumnFilters::Choice& choice : FilterChoices(column)) {
        // The label is just for display; the filter takes the value stored with the entry, so
        // "(Blank)" is matched by its value and not by this text.
        const QString text = choice.text.isEmpty() ? Translate(QStringLiteral("(Blank)")) : choice.text;
        auto* entry = new QListWidgetItem(text, list);
        entry->setData(Qt::UserRole, choice.value);
        entry->setToolTip(choice.text);
        if (current.isValid() && choice.value == current)
            list->setCurrentItem(entry);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Enter or a double click on an entry accepts the dialog like OK.
    connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted || !list->currentItem())
        return;
    SetColumnFilter(column, list->currentItem()->data(Qt::UserRole));
}

QByteArray ResearchView::SaveLayout() const
{
    TableLayout layout;
    const QHeaderView* header = m_grid->header();
    for (int section = 0; section < kItemColumnCount; ++section) {
        // Stored by logical section, with the displayed position as a value. A hidden section
        // reports a width of 0.
        layout.columns[static_cast<std::size_t>(section)] = {header->visualIndex(section), header->sectionSize(section),
                                                             header->isSectionHidden(section)};
    }
    // The sort column is -1 when the view is unsorted. Which groups are closed is not part of the
    // layout.
    layout.sortColumn = m_proxy->sortColumn();
    layout.sortOrder = m_proxy->sortOrder();
    layout.group = GroupColumn();
    layout.filters = m_filters;
    return WriteTableLayout(layout);
}

bool ResearchView::RestoreLayout(const QByteArray& bytes)
{
    // Everything is read and checked before anything is applied.
    const std::optional<TableLayout> layout = ReadTableLayout(bytes);
    if (!layout)
        return false;
    const auto& columns = layout->columns;

    QHeaderView* header = m_grid->header();
    // Positions are filled from left to right. Each move takes a section from further right, so
    // the positions already filled stay as they are. This needs every position from 0 to 14 to
    // belong to exactly one saved column.
    for (int visual = 0; visual < kItemColumnCount; ++visual) {
        const auto saved = std::find_if(columns.begin(), columns.end(),
                                        [visual](const TableLayout::Column& column) { return column.visual == visual; });
        const int section = static_cast<int>(saved - columns.begin());
        if (header->visualIndex(section) != visual)
            header->moveSection(header->visualIndex(section), visual);
    }
    for (const ColumnDesign& design : kColumns) {
        const int section = static_cast<int>(design.column);
        const TableLayout::Column& saved = columns[static_cast<std::size_t>(section)];
        const bool hidden = saved.hidden || !IsChoosable(design.column);
        if (!hidden)
            header->setSectionHidden(section, false);
        // A width of 0 comes from a column that was hidden when saved; such a column keeps the
        // width it has.
        if (saved.width > 0) {
            int width = saved.width;
            // Layouts of version 1 hold the widths columns were fixed at, or built with,
            // that cut their texts: those are widened as a new view's are.
            const OldDesign& old = kOldDesign[static_cast<std::size_t>(section)];
            // In a version 1 layout, Caption saved at 71 has its old built width and is widened,
            // while 300 was chosen by the user and stays. ItemSize was fixed at 55 and is widened
            // whenever it needs more.
            if (layout->version < 2 && (old.fixed || width == old.width))
                width = std::max(width, StartWidth(design.column));
            header->resizeSection(section, width);
        }
        header->setSectionHidden(section, hidden);
    }
    // A saved column of -1 brings back the table's own order.
    m_grid->sortByColumn(layout->sortColumn, layout->sortOrder);

    // The filters are set directly instead of through ChangeFilters, which would look for the
    // focused item and send filterChanged. One filterOrGroupingChanged at the end covers the whole
    // layout.
    m_filters = layout->filters;
    ApplyFilters();
    ShowFilterMark();
    // Cleared before the grouping is set, so all groups of the restored layout start open.
    m_collapsedGroups.clear();
    m_grouping->SetGroupColumn(layout->group);
    PlaceFooter();
    emit filterOrGroupingChanged();
    return true;
}
