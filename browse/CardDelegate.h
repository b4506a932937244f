#pragma once

#include "browse/ItemModel.h"

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QStyledItemDelegate>

#include <array>

// Draws one item as a card of five lines and edits its Group and Notes in place:
//
//   picture | Favorite: (star) | Protected: (padlock) | Size (KB): 1,234.50
//   picture | Caption: …
//   From: …
//   Appl': …            | When: …
//   Group: …            | Notes: …
//
// Every card has the same height, so the list can lay out any number of items at once and only
// the visible cards are ever drawn.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 326;
    static constexpr int kBorder = 2;
    static constexpr int kIndent = 3;
    static constexpr int kSeparator = 1;
    static constexpr int kFavoriteWidth = 115;
    static constexpr int kPictureSize = 24;
    static constexpr int kMarkSize = 16;

    explicit CardDelegate(QObject* parent = nullptr);

    // Where a field sits on a card drawn in card with that font: its caption and value together,
    // or the picture for ItemColumn::TheImage; empty for columns the card lacks.
    QRect FieldRect(const QRect& card, const QFont& font, ItemColumn field) const;
    // The ItemColumn of the field under point, or -1 for none (picture, border, separators).
    int FieldAt(const QRect& card, const QFont& font, const QPoint& point) const;
    // The text under point as a hint shows it: a caption's word or a value's full text.
    QString TextAt(const QModelIndex& index, const QRect& card, const QFont& font, const QPoint& point) const;

    // The names the Group editor offers.
    void SetGroupNames(const QStringList& names) { m_groupNames = names; }
    const QStringList& GroupNames() const { return m_groupNames; }
    // The field the next editor edits: ItemColumn::Group or ItemColumn::Notes.
    void SetEditColumn(ItemColumn column) { m_editColumn = column; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    // The in-place editor open now; none when no field is being edited.
    QWidget* OpenEditor() const { return m_openEditor; }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    // A Group value was changed through the editor; the text as stored.
    void groupCommitted(const QString& group) const;

private:
    // The fields a card shows, in drawing order.
    static constexpr std::array<ItemColumn, 9> kFields = {
        ItemColumn::Favorite,        ItemColumn::Protected, ItemColumn::ItemSize,
        ItemColumn::Caption,         ItemColumn::CopiedFrom, ItemColumn::ApplicationName,
        ItemColumn::LastUsed,        ItemColumn::Group,     ItemColumn::Notes,
    };
    static constexpr int kLines = 5;

    // What depends on the font and the language only; worked out again when either changes.
    struct Metrics {
        QFont font;
        QFont bold;
        std::array<QString, kFields.size()> captions; // translated, with ":"
        int lineHeight = 0;
        std::array<int, kFields.size()> captionWidths{};
        int leftCaptionWidth = 0;  // From, Appl', Group
        int rightCaptionWidth = 0; // When, Notes
        int topCaptionWidth = 0;   // Favorite, Caption
        int sizeValueWidth = 0;    // a usual size, which keeps its room before its caption does
    };
    struct Cell {
        QRect caption;
        QRect value;
    };
    struct Layout {
        QRect inner;
        QRect picture;
        std::array<Cell, kFields.size()> cells;
        std::array<int, kLines> lineTops{};
    };

    static int FieldSlot(ItemColumn column);
    const Metrics& MetricsFor(const QFont& font) const;
    Layout LayoutFor(const QRect& card, const Metrics& metrics) const;
    static int CardHeight(const Metrics& metrics);

    QStringList m_groupNames;
    ItemColumn m_editColumn = ItemColumn::Notes;
    mutable Metrics m_metrics;
    mutable QPointer<QWidget> m_openEditor;
};
