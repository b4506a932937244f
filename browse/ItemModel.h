#pragma once

#include "store/ItemTable.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QString>

class SettingsStore;
class TypeImageList;

// The columns of the item views, in the table view's display order.
enum class ItemColumn {
    ID,
    TheImage,
    ContentType,
    Protected,
    Caption,
    CopiedFrom,
    ApplicationName,
    LastUsed,
    Group,
    ItemSize,
    WithReminder,
    ReminderDate,
    Favorite,
    TimesUsed,
    Notes,
};
inline constexpr int kItemColumnCount = 15;

// Roles every column answers besides the display text.
enum ItemRole {
    // The raw field value (ID, bools, numbers, ItemTime as qint64, texts).
    ValueRole = Qt::UserRole + 1,
    // The value views sort by: numbers and times as numbers, texts as shown.
    SortRole,
    // The item's ID, whatever the column.
    IdRole,
    // The item's ContentType, whatever the column.
    ContentTypeRole,
    // The item's row in the item table, whatever the column.
    TableRowRole,
};

// The item table as a flat model: one row per item in table order, one column per ItemColumn.
// It follows the table live: an append, an edit or a delete changes only that row. Group and
// Notes are editable; edits are posted to the table at once (and so saved).
class ItemModel : public QAbstractTableModel {
    Q_OBJECT

public:
    ItemModel(ItemTable& table, const TypeImageList* typeImages, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    ItemTable& Table() const { return m_table; }

    // The LastUsed pattern: the DateFormat and TimeFormat settings ("dd/mm/yyyy", "hh:nn",
    // "h:nn ampm"), applied at start-up and after the settings dialog.
    void SetDateTimePattern(const QString& dateFormat, const QString& timeFormat);
    const QString& DateTimePattern() const { return m_qtDateTimePattern; }

    // The header text of a column ("" for the hidden ones).
    static QString ColumnTitle(ItemColumn column);
    // The LastUsed text of a time in the current pattern.
    QString FormatTime(ItemTime time) const;
    // ",0.00": thousands separated, two decimals.
    static QString FormatSize(double kilobytes);

private:
    void OnInserted(int row);
    void OnRemoved(int row);
    void OnChanged(int row);
    void OnReset();
    void OnPicturesChanged();

    ItemTable& m_table;
    const TypeImageList* m_typeImages;
    int m_rowCount = 0;
    QString m_qtDateTimePattern;
};

// Turns a pattern of the settings ("dd/mm/yyyy hh:nn", "h:nn ampm") into Qt's date-time format.
QString QtDateTimeFormat(const QString& settingsPattern);

// The widest Group text the views accept.
inline constexpr int kGroupMaxLength = 50;
