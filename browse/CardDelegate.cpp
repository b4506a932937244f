#include "browse/CardDelegate.h"

#include "common/Translation.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

#include <algorithm>
#include <tuple>

namespace {

// Which field an open editor writes to.
constexpr char kEditColumnProperty[] = "cardEditColumn";

constexpr int kPictureCellWidth = CardDelegate::kPictureSize + 10;
constexpr int kMarkCellWidth = 26;
constexpr int kCaptionIndent = 2;
constexpr int kValueIndent = 5;
constexpr int kLinePadding = 6;

const QColor kCardBackground(0xFF, 0xFF, 0xFF);
const QColor kBorderColor(0xB4, 0xBE, 0xCB);
const QColor kSeparatorColor(0xDF, 0xE4, 0xEA);
const QColor kCaptionFill(0xF1, 0xF3, 0xF6);
const QColor kCaptionText(0x3A, 0x45, 0x52);
const QColor kSelectedCaptionOdd(0xDC, 0xE6, 0xF4);
const QColor kSelectedCaptionEven(0xC9, 0xD9, 0xEE);
const QColor kValueText(0x1C, 0x1C, 0x1C);

QString CaptionWord(ItemColumn column)
{
    switch (column) {
    case ItemColumn::Favorite: return Translate(QStringLiteral("Favorite"));
    case ItemColumn::Protected: return Translate(QStringLiteral("Protected"));
    case ItemColumn::ItemSize: return Translate(QStringLiteral("Size (KB)"));
    case ItemColumn::Caption: return Translate(QStringLiteral("Caption"));
    case ItemColumn::CopiedFrom: return Translate(QStringLiteral("From"));
    case ItemColumn::ApplicationName: return Translate(QStringLiteral("Appl'"));
    case ItemColumn::LastUsed: return Translate(QStringLiteral("When"));
    case ItemColumn::Group: return Translate(QStringLiteral("Group"));
    case ItemColumn::Notes: return Translate(QStringLiteral("Notes"));
    default: return QString();
    }
}

// A card line shows one line of text: breaks and tabs become spaces.
QString OneLine(QString text)
{
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = u' ';
    }
    return text;
}

QString CellText(const QModelIndex& index, ItemColumn column)
{
    return index.sibling(index.row(), static_cast<int>(column)).data(Qt::DisplayRole).toString();
}

QPixmap CellPicture(const QModelIndex& index, ItemColumn column)
{
    return index.sibling(index.row(), static_cast<int>(column)).data(Qt::DecorationRole).value<QPixmap>();
}

void DrawPictureCentred(QPainter& painter, const QRect& cell, const QPixmap& picture, int size)
{
    if (picture.isNull() || cell.isEmpty())
        return;
    const QRect target(cell.left() + (cell.width() - size) / 2, cell.top() + (cell.height() - size) / 2, size, size);
    painter.drawPixmap(target, picture);
}

// A hint shows long texts wrapped and keeps their line breaks.
QString HintText(const QString& text)
{
    constexpr qsizetype kLongestHint = 2000;
    QString shown = text.left(kLongestHint);
    if (shown.size() < text.size())
        shown += QStringLiteral("…");
    return QStringLiteral("<p style='white-space:pre-wrap'>") + shown.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

CardDelegate::CardDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

int CardDelegate::FieldSlot(ItemColumn column)
{
    const auto found = std::find(kFields.begin(), kFields.end(), column);
    return found == kFields.end() ? -1 : static_cast<int>(found - kFields.begin());
}

const CardDelegate::Metrics& CardDelegate::MetricsFor(const QFont& font) const
{
    std::array<QString, kFields.size()> captions;
    for (std::size_t i = 0; i < kFields.size(); ++i)
        captions[i] = CaptionWord(kFields[i]) + u':';
    if (m_metrics.lineHeight > 0 && m_metrics.font == font && m_metrics.captions == captions)
        return m_metrics;

    Metrics metrics;
    metrics.font = font;
    metrics.bold = font;
    metrics.bold.setBold(true);
    metrics.captions = captions;
    const QFontMetrics plain(metrics.font);
    const QFontMetrics bold(metrics.bold);
    // Two lines must hold the type picture and one line a mark, whatever the font.
    metrics.lineHeight = std::max({plain.height() + kLinePadding, bold.height() + kLinePadding, kMarkSize + 4,
                                   (kPictureSize + 4 - kSeparator + 1) / 2});
    for (std::size_t i = 0; i < kFields.size(); ++i)
        metrics.captionWidths[i] = bold.horizontalAdvance(captions[i]) + kCaptionIndent + 6;
    const auto width = [&metrics](ItemColumn column) {
        return metrics.captionWidths[static_cast<std::size_t>(FieldSlot(column))];
    };
    metrics.topCaptionWidth = std::max(width(ItemColumn::Favorite), width(ItemColumn::Caption));
    metrics.leftCaptionWidth =
        std::max({width(ItemColumn::CopiedFrom), width(ItemColumn::ApplicationName), width(ItemColumn::Group)});
    metrics.rightCaptionWidth = std::max(width(ItemColumn::LastUsed), width(ItemColumn::Notes));
    metrics.sizeValueWidth = plain.horizontalAdvance(ItemModel::FormatSize(9999.99)) + 2 * kValueIndent;
    m_metrics = std::move(metrics);
    return m_metrics;
}

int CardDelegate::CardHeight(const Metrics& metrics)
{
    return 2 * kBorder + kLines * metrics.lineHeight + (kLines - 1) * kSeparator;
}

CardDelegate::Layout CardDelegate::LayoutFor(const QRect& card, const Metrics& metrics) const
{
    Layout layout;
    layout.inner = card.adjusted(kBorder, kBorder, -kBorder, -kBorder);
    const QRect& inner = layout.inner;
    const int lineHeight = metrics.lineHeight;
    for (int line = 0; line < kLines; ++line)
        layout.lineTops[static_cast<std::size_t>(line)] = inner.top() + line * (lineHeight + kSeparator);

    // Cells run left to right on a line, one separator afield; the last one takes what is left.
    const int right = inner.left() + inner.width(); // one past the inner area
    const auto span = [right](int left, int width) { return std::clamp(width, 0, std::max(0, right - left)); };
    const auto cell = [&](ItemColumn column, int line, int left, int captionWidth, int valueWidth) {
        const int top = layout.lineTops[static_cast<std::size_t>(line)];
        Cell& target = layout.cells[static_cast<std::size_t>(FieldSlot(column))];
        target.caption = QRect(left, top, span(left, captionWidth), lineHeight);
        const int valueLeft = std::min(left + captionWidth + kSeparator, right);
        target.value = QRect(valueLeft, top, span(valueLeft, valueWidth), lineHeight);
        return valueLeft + valueWidth + kSeparator;
    };
    const auto captionWidth = [&metrics](ItemColumn column) {
        return metrics.captionWidths[static_cast<std::size_t>(FieldSlot(column))];
    };

    layout.picture = QRect(inner.left(), layout.lineTops[0], kPictureCellWidth, 2 * lineHeight + kSeparator);
    const int besidePicture = inner.left() + kPictureCellWidth + kSeparator;

    // Line 1: the marks and the size.
    const int favoriteMarkWidth = std::max(kMarkCellWidth, kFavoriteWidth - metrics.topCaptionWidth - kSeparator);
    int x = cell(ItemColumn::Favorite, 0, besidePicture, metrics.topCaptionWidth, favoriteMarkWidth);
    x = cell(ItemColumn::Protected, 0, x, captionWidth(ItemColumn::Protected), kMarkCellWidth);
    // On a narrow card the size stays readable and its caption gives way.
    const int sizeCaption = std::clamp(right - x - kSeparator - metrics.sizeValueWidth, 0,
                                       captionWidth(ItemColumn::ItemSize));
    cell(ItemColumn::ItemSize, 0, x, sizeCaption, right - x - sizeCaption - kSeparator);

    // Line 2: the caption, as wide as the card allows.
    cell(ItemColumn::Caption, 1, besidePicture, metrics.topCaptionWidth,
         right - besidePicture - metrics.topCaptionWidth - kSeparator);

    // Lines 3 to 5: where the item came from, then two columns; the right one (When, Notes) gets
    // the larger share, as its texts run longer.
    const int leftCaption = metrics.leftCaptionWidth;
    cell(ItemColumn::CopiedFrom, 2, inner.left(), leftCaption, right - inner.left() - leftCaption - kSeparator);
    const int sharedValues = std::max(0, inner.width() - leftCaption - metrics.rightCaptionWidth - 3 * kSeparator);
    const int leftValue = sharedValues * 2 / 5;
    const int rightValue = sharedValues - leftValue;
    for (const auto& [line, leftField, rightField] :
         {std::tuple{3, ItemColumn::ApplicationName, ItemColumn::LastUsed},
          std::tuple{4, ItemColumn::Group, ItemColumn::Notes}}) {
        x = cell(leftField, line, inner.left(), leftCaption, leftValue);
        cell(rightField, line, x, metrics.rightCaptionWidth, rightValue);
    }
    return layout;
}

QRect CardDelegate::FieldRect(const QRect& card, const QFont& font, ItemColumn field) const
{
    const Layout layout = LayoutFor(card, MetricsFor(font));
    if (field == ItemColumn::TheImage)
        return layout.picture;
    const int slot = FieldSlot(field);
    if (slot < 0)
        return QRect();
    const Cell& cell = layout.cells[static_cast<std::size_t>(slot)];
    return cell.caption.united(cell.value);
}

int CardDelegate::FieldAt(const QRect& card, const QFont& font, const QPoint& point) const
{
    const Layout layout = LayoutFor(card, MetricsFor(font));
    if (layout.picture.contains(point))
        return static_cast<int>(ItemColumn::TheImage);
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (layout.cells[i].caption.contains(point) || layout.cells[i].value.contains(point))
            return static_cast<int>(kFields[i]);
    }
    return -1;
}

QString CardDelegate::TextAt(const QModelIndex& index, const QRect& card, const QFont& font,
                             const QPoint& point) const
{
    const Layout layout = LayoutFor(card, MetricsFor(font));
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const ItemColumn column = kFields[i];
        if (layout.cells[i].caption.contains(point))
            return CaptionWord(column);
        if (!layout.cells[i].value.contains(point))
            continue;
        if (column == ItemColumn::Favorite || column == ItemColumn::Protected)
            return CellPicture(index, column).isNull() ? QString() : CaptionWord(column);
        return CellText(index, column);
    }
    return QString();
}

QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(kMinimumWidth, CardHeight(MetricsFor(option.font)));
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Metrics& metrics = MetricsFor(option.font);
    const Layout layout = LayoutFor(option.rect, metrics);
    const bool selected = option.state.testFlag(QStyle::State_Selected);

    painter->save();
    painter->setClipRect(option.rect);

    // The border: a thin line, two pixels of highlight when selected; the separators are what
    // shows between the cells.
    if (selected) {
        painter->fillRect(option.rect, option.palette.color(QPalette::Active, QPalette::Highlight));
    } else {
        painter->fillRect(option.rect, kBorderColor);
        painter->fillRect(option.rect.adjusted(1, 1, -1, -1), kCardBackground);
    }
    painter->fillRect(layout.inner, kSeparatorColor);
    painter->fillRect(layout.picture, kCardBackground);
    DrawPictureCentred(*painter, layout.picture, CellPicture(index, ItemColumn::TheImage), kPictureSize);

    // Cards alternate between two blues when selected, so neighbours stay afield.
    const QColor captionFill =
        selected ? (index.row() % 2 == 0 ? kSelectedCaptionOdd : kSelectedCaptionEven) : kCaptionFill;
    const QFontMetrics plain(metrics.font);
    const QFontMetrics bold(metrics.bold);
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const ItemColumn column = kFields[i];
        const Cell& cell = layout.cells[i];

        painter->fillRect(cell.caption, captionFill);
        const QRect captionText = cell.caption.adjusted(kCaptionIndent, 0, 0, 0);
        if (captionText.width() > 0) {
            painter->setFont(metrics.bold);
            painter->setPen(selected ? QColor(Qt::black) : kCaptionText);
            painter->drawText(captionText, Qt::AlignLeft | Qt::AlignVCenter,
                              bold.elidedText(metrics.captions[i], Qt::ElideRight, captionText.width()));
        }

        painter->fillRect(cell.value, kCardBackground);
        if (column == ItemColumn::Favorite || column == ItemColumn::Protected) {
            DrawPictureCentred(*painter, cell.value, CellPicture(index, column), kMarkSize);
            continue;
        }
        const QRect valueText = cell.value.adjusted(kValueIndent, 0, -kValueIndent, 0);
        if (valueText.width() <= 0)
            continue;
        painter->setFont(metrics.font);
        painter->setPen(kValueText);
        const Qt::Alignment alignment =
            column == ItemColumn::ItemSize ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
        painter->drawText(valueText, alignment,
                          plain.elidedText(OneLine(CellText(index, column)), Qt::ElideRight, valueText.width()));
    }
    painter->restore();
}

QWidget* CardDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Signals of the delegate are not const; the editor tells it when a name was picked.
    auto* self = const_cast<CardDelegate*>(this);
    // The editor sits on the white card, not on the list's grey ground.
    QPalette palette = parent->palette();
    palette.setColor(QPalette::Base, kCardBackground);
    palette.setColor(QPalette::Text, kValueText);
    if (m_editColumn == ItemColumn::Group) {
        auto* combo = new QComboBox(parent);
        combo->setPalette(palette);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setFrame(false);
        combo->addItems(m_groupNames);
        combo->lineEdit()->setMaxLength(kGroupMaxLength);
        combo->setProperty(kEditColumnProperty, static_cast<int>(ItemColumn::Group));
        // A name picked from the list is taken at once.
        connect(combo, &QComboBox::activated, self, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo, QAbstractItemDelegate::SubmitModelCache);
        });
        m_openEditor = combo;
        return combo;
    }
    auto* line = new QLineEdit(parent);
    line->setPalette(palette);
    line->setFrame(false);
    line->setMaxLength(static_cast<int>(ItemFieldDefs()[static_cast<std::size_t>(ItemField::Notes)].size));
    line->setProperty(kEditColumnProperty, static_cast<int>(ItemColumn::Notes));
    m_openEditor = line;
    return line;
}

void CardDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (editor == m_openEditor)
        m_openEditor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void CardDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const int column = editor->property(kEditColumnProperty).toInt();
    const QString text = index.sibling(index.row(), column).data(Qt::EditRole).toString();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        combo->setEditText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(text);
    }
}

void CardDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    const int column = editor->property(kEditColumnProperty).toInt();
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        text = combo->currentText();
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        text = line->text();
    else
        return;
    const QModelIndex target = index.sibling(index.row(), column);
    if (column == static_cast<int>(ItemColumn::Group))
        text = text.left(kGroupMaxLength);
    if (target.data(Qt::EditRole).toString() == text)
        return;
    if (model->setData(target, text, Qt::EditRole) && column == static_cast<int>(ItemColumn::Group))
        emit groupCommitted(text);
}

void CardDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex&) const
{
    const auto column = static_cast<ItemColumn>(editor->property(kEditColumnProperty).toInt());
    const Layout layout = LayoutFor(option.rect, MetricsFor(option.font));
    editor->setGeometry(layout.cells[static_cast<std::size_t>(FieldSlot(column))].value);
}

bool CardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                             const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = TextAt(index, option.rect, option.font, event->pos());
    if (text.trimmed().isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), HintText(text), view ? view->viewport() : nullptr);
    return true;
}
