#include "browse/ItemModel.h"

#include "browse/ItemMarks.h"
#include "browse/calendar/ReminderTexts.h"
#include "common/Translation.h"
#include "store/TypeImageList.h"

#include <QDateTime>
#include <QPixmap>

namespace {

ItemColumn Column(const QModelIndex& index)
{
    return static_cast<ItemColumn>(index.column());
}

} // namespace

QString QtDateTimeFormat(const QString& settingsPattern)
{
    // Day, month, year and hour letters mean the same; "nn" is minutes, "mm" after an hour
    // means minutes too, elsewhere months; "ampm" is the half of the day.
    QString out;
    const QString pattern = settingsPattern;
    bool afterHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (pattern.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
            out += QLatin1String("AP");
            i += 4;
            continue;
        }
        if (pattern.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            out += QLatin1String("AP");
            i += 5;
            continue;
        }
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == c.toLower())
            ++run;
        const QChar lower = c.toLower();
        if (lower == u'd' || lower == u'y' || lower == u'h' || lower == u's') {
            out += QString(run, lower == u'y' ? u'y' : lower);
            afterHour = lower == u'h';
        } else if (lower == u'n') {
            out += QString(run, u'm');
        } else if (lower == u'm') {
            out += QString(run, afterHour ? u'm' : u'M');
        } else if (c.isLetter()) {
            out += u'\'' + pattern.mid(i, run) + u'\'';
        } else {
            out += pattern.mid(i, run);
        }
        i += run;
    }
    return out;
}

ItemModel::ItemModel(ItemTable& table, const TypeImageList* typeImages, QObject* parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_typeImages(typeImages)
    , m_rowCount(table.RowCount())
{
    SetDateTimePattern(QStringLiteral("dd/mm/yyyy"), QStringLiteral("hh:nn"));
    connect(&table, &ItemTable::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows(QModelIndex(), row, row); });
    connect(&table, &ItemTable::rowInserted, this, &ItemModel::OnInserted);
    connect(&table, &ItemTable::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(&table, &ItemTable::rowRemoved, this, &ItemModel::OnRemoved);
    connect(&table, &ItemTable::rowChanged, this, &ItemModel::OnChanged);
    connect(&table, &ItemTable::aboutToReset, this, [this] { beginResetModel(); });
    connect(&table, &ItemTable::tableReset, this, &ItemModel::OnReset);
    if (typeImages) {
        connect(typeImages, &TypeImageList::imagesReset, this, &ItemModel::OnPicturesChanged);
    }
}

int ItemModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int ItemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kItemColumnCount;
}

void ItemModel::SetDateTimePattern(const QString& dateFormat, const QString& timeFormat)
{
    m_qtDateTimePattern = QtDateTimeFormat(dateFormat + u' ' + timeFormat);
    if (m_rowCount > 0) {
        const int column = static_cast<int>(ItemColumn::LastUsed);
        emit dataChanged(index(0, column), index(m_rowCount - 1, column), {Qt::DisplayRole});
    }
}

QString ItemModel::FormatTime(ItemTime time) const
{
    return QDateTime::fromMSecsSinceEpoch(time).toLocalTime().toString(m_qtDateTimePattern);
}

QString ItemModel::FormatSize(double kilobytes)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(kilobytes, 'f', 2);
}

QString ItemModel::ColumnTitle(ItemColumn column)
{
    switch (column) {
    case ItemColumn::Protected: return Translate(QStringLiteral("Protected"));
    case ItemColumn::Caption: return Translate(QStringLiteral("Caption"));
    case ItemColumn::CopiedFrom: return Translate(QStringLiteral("Copied From"));
    case ItemColumn::ApplicationName: return Translate(QStringLiteral("Application Name"));
    case ItemColumn::LastUsed: return Translate(QStringLiteral("Last Used"));
    case ItemColumn::Group: return Translate(QStringLiteral("Group"));
    case ItemColumn::ItemSize: return Translate(QStringLiteral("Size (KB)"));
    case ItemColumn::WithReminder: return Translate(QStringLiteral("Reminder"));
    case ItemColumn::Favorite: return Translate(QStringLiteral("Favorite"));
    case ItemColumn::TimesUsed: return Translate(QStringLiteral("Times Copied"));
    case ItemColumn::Notes: return Translate(QStringLiteral("Notes"));
    case ItemColumn::ContentType: return QStringLiteral("*");
    case ItemColumn::ID: return QStringLiteral("ID");
    case ItemColumn::ReminderDate: return QStringLiteral("ReminderDate");
    case ItemColumn::TheImage: return QString();
    }
    return QString();
}

QVariant ItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kItemColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return ColumnTitle(static_cast<ItemColumn>(section));
    return {};
}

Qt::ItemFlags ItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const ItemColumn column = Column(index);
    if (column == ItemColumn::Group || column == ItemColumn::Notes)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant ItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_table.RowCount())
        return {};
    const ClipboardItem& item = m_table.Row(index.row());
    const ItemColumn column = Column(index);
    switch (role) {
    case IdRole:
        return item.ID;
    case ContentTypeRole:
        return item.ContentType;
    case TableRowRole:
        return index.row();
    default:
        break;
    }

    if (role == ValueRole || role == SortRole) {
        switch (column) {
        case ItemColumn::ID: return item.ID;
        case ItemColumn::TheImage:
        case ItemColumn::ContentType: return item.ContentType;
        case ItemColumn::Protected: return item.Protected;
        case ItemColumn::Caption: return item.Caption;
        case ItemColumn::CopiedFrom: return item.CopiedFrom;
        case ItemColumn::ApplicationName: return item.ApplicationName;
        case ItemColumn::LastUsed: return static_cast<qint64>(item.LastUsed);
        case ItemColumn::Group: return item.Group;
        case ItemColumn::ItemSize: return item.ItemSize;
        case ItemColumn::WithReminder: return item.WithReminder;
        case ItemColumn::ReminderDate: return static_cast<qint64>(item.ReminderDate);
        case ItemColumn::Favorite: return item.Favorite;
        case ItemColumn::TimesUsed: return static_cast<qint64>(item.TimesUsed);
        case ItemColumn::Notes: return item.Notes;
        }
        return {};
    }

    if (role == Qt::ToolTipRole && column == ItemColumn::WithReminder)
        return ReminderHint(item, QDateTime::currentDateTime());
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole) {
        switch (column) {
        case ItemColumn::ID: return item.ID;
        case ItemColumn::Caption: return item.Caption;
        case ItemColumn::CopiedFrom: return item.CopiedFrom;
        case ItemColumn::ApplicationName: return item.ApplicationName;
        case ItemColumn::LastUsed: return FormatTime(item.LastUsed);
        case ItemColumn::Group: return item.Group;
        case ItemColumn::ItemSize: return FormatSize(item.ItemSize);
        case ItemColumn::TimesUsed: return static_cast<qint64>(item.TimesUsed);
        case ItemColumn::Notes: return item.Notes;
        case ItemColumn::ReminderDate:
            return item.ReminderDate == kZeroItemTime ? QString() : FormatTime(item.ReminderDate);
        default:
            return {};
        }
    }

    if (role == Qt::DecorationRole && m_typeImages
        && (column == ItemColumn::TheImage || column == ItemColumn::ContentType)) {
        const QImage picture = m_typeImages->Image(item.ContentType);
        if (!picture.isNull())
            return QPixmap::fromImage(picture);
        return {};
    }
    if (role == Qt::DecorationRole) {
        // Marks only where they are set; an unset flag shows nothing.
        if (column == ItemColumn::Protected && item.Protected)
            return ItemMarkPicture(ItemMark::Protected);
        if (column == ItemColumn::Favorite && item.Favorite)
            return ItemMarkPicture(ItemMark::Favorite);
        if (column == ItemColumn::WithReminder && item.WithReminder == 4)
            return ItemMarkPicture(ItemMark::Reminder);
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        switch (column) {
        case ItemColumn::ItemSize:
        case ItemColumn::TimesUsed: return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        case ItemColumn::Protected:
        case ItemColumn::Favorite:
        case ItemColumn::WithReminder: return QVariant(Qt::AlignCenter);
        default: return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    return {};
}

bool ItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_table.RowCount())
        return false;
    const ItemColumn column = Column(index);
    if (column != ItemColumn::Group && column != ItemColumn::Notes)
        return false;
    QString text = value.toString();
    if (column == ItemColumn::Group)
        text = text.left(kGroupMaxLength);
    const ClipboardItem& item = m_table.Row(index.row());
    if ((column == ItemColumn::Group ? item.Group : item.Notes) == text)
        return true;
    m_table.Edit(index.row(), [column, &text](ClipboardItem& edited) {
        (column == ItemColumn::Group ? edited.Group : edited.Notes) = text;
    });
    return true;
}

void ItemModel::OnInserted(int)
{
    ++m_rowCount;
    endInsertRows();
}

void ItemModel::OnRemoved(int)
{
    --m_rowCount;
    endRemoveRows();
}

void ItemModel::OnChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, kItemColumnCount - 1));
}

void ItemModel::OnReset()
{
    m_rowCount = m_table.RowCount();
    endResetModel();
}

void ItemModel::OnPicturesChanged()
{
    if (m_rowCount == 0)
        return;
    emit dataChanged(index(0, static_cast<int>(ItemColumn::TheImage)),
                     index(m_rowCount - 1, static_cast<int>(ItemColumn::ContentType)), {Qt::DecorationRole});
}
