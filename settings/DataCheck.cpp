#include "settings/DataCheck.h"

#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "store/AttachmentArchives.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

#include <unistd.h>

void DataCheckLines::AppendToLastLine(const QString& text)
{
    if (m_lines.isEmpty())
        m_lines.append(text);
    else
        m_lines.last() += text;
}

void ShiftContentTypesDown(ItemTable& table, int removedIndex)
{
    ShiftContentTypesDown(table, std::vector<int>{removedIndex});
}

void ShiftContentTypesDown(ItemTable& table, std::vector<int> removedIndices)
{
    if (removedIndices.empty())
        return;
    std::sort(removedIndices.begin(), removedIndices.end());
    removedIndices.erase(std::unique(removedIndices.begin(), removedIndices.end()), removedIndices.end());
    for (int row = 0; row < table.RowCount(); ++row) {
        const int code = table.Row(row).ContentType;
        // Every removed picture below the code takes it one step down.
        const auto below = std::lower_bound(removedIndices.begin(), removedIndices.end(), code) - removedIndices.begin();
        if (below > 0)
            table.Edit(row, [below](ClipboardItem& item) { item.ContentType -= static_cast<std::int32_t>(below); });
    }
}

namespace {

// Ends the check where it stands; the finishing step still runs.
struct CheckFailure {
    QString message;
};

struct Entry {
    QString name;
    bool folder = false; // a folder itself, never a link to one
};

// The entries of a folder's top level by name; links count as files, so nothing behind them is
// ever walked or deleted.
std::vector<Entry> ListTopLevel(const QString& folder)
{
    std::vector<Entry> entries;
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    entries.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names)
        entries.push_back({name, IsFolderNoFollow(folder + name)});
    return entries;
}

class DataCheck {
public:
    explicit DataCheck(const DataCheckInputs& inputs)
        : m_in(inputs)
        , m_table(*inputs.table)
        , m_log(inputs.log ? *inputs.log : m_ownLog)
        , m_working(WithTrailingSlash(inputs.folders.workingFolder))
        , m_versions(WithTrailingSlash(inputs.folders.versionsFolder))
        , m_zipFolder(SettingsOrDefaults(inputs).Bool(SettingKeys::ZipFolder))
        , m_versionsToKeep(SettingsOrDefaults(inputs).Integer(SettingKeys::FileVersionsToKeep))
    {
    }

    DataCheckResult Run()
    {
        m_log.Clear();
        const ClipboardItem* current = m_table.Current();
        const bool hadCurrent = current != nullptr;
        const std::int32_t currentId = current ? current->ID : 0;
        DataCheckResult result;
        {
            std::optional<StoreBatch> batch;
            if (m_in.store)
                batch.emplace(*m_in.store);
            try {
                Prepare();
                CheckItems();
                CheckWorkingFolder();
                CheckVersions();
                CheckPictures();
                WritePictures();
            } catch (const CheckFailure& failure) {
                result.error = failure.message;
            } catch (const std::exception& e) {
                result.error = QString::fromLocal8Bit(e.what());
            }
            // Finishing: whatever was repaired until an error is kept, so the rows, the
            // pictures and the store file agree again.
            FinishPending(&result.error);
            if (hadCurrent) {
                const int row = m_table.RowOfId(currentId);
                if (row >= 0)
                    m_table.SetCurrentRow(row);
                else if (m_table.RowCount() > 0)
                    m_table.SetCurrentRow(0);
            }
            if (m_in.store && !m_in.store->SaveItemStore() && result.error.isEmpty())
                result.error = QStringLiteral("The item store could not be saved");
        }
        if (m_in.progress)
            m_in.progress(m_total, m_total);
        result.repairs = m_repairs;
        result.resultText = QString::number(m_repairs) + QLatin1Char(' ') + Translate(QStringLiteral("Problems were found and fixed"));
        return result;
    }

private:
    static const SettingsStore& SettingsOrDefaults(const DataCheckInputs& inputs)
    {
        static const SettingsStore defaults;
        return inputs.settings ? *inputs.settings : defaults;
    }

    // The folders are listed once up front, so the progress knows its total.
    void Prepare()
    {
        m_workingEntries = ListTopLevel(m_working);
        m_versionEntries = ListTopLevel(m_versions);
        const int pictures = m_in.images ? std::max(0, m_in.images->Count() - TypeImageList::kBuiltInCount) : 0;
        m_total = m_table.RowCount() + static_cast<qint64>(m_workingEntries.size())
            + static_cast<qint64>(m_versionEntries.size()) + pictures;
    }

    void Tick()
    {
        if (m_in.progress)
            m_in.progress(m_done, m_total);
        ++m_done;
        if (m_in.keepResponsive)
            m_in.keepResponsive();
    }

    void Checking(const QString& object)
    {
        m_log.AddLine(Translate(QStringLiteral("Checking")) + QLatin1Char(' ') + object + QStringLiteral(": "));
    }
    void Ok() { m_log.AppendToLastLine(Translate(QStringLiteral("OK"))); }
    void Deleted()
    {
        m_log.AppendToLastLine(Translate(QStringLiteral("Deleted")));
        ++m_repairs;
    }

    // A stored copy counts in either form, plain or zipped, whatever the zip switch says now: a
    // switch turned while copies were kept the other way must not cost the user those items.
    bool StoredCopyExists(const ClipboardItem& item) const
    {
        if (!IsPlainCaption(item.Caption))
            return false;
        const QString plain = m_working + item.Caption;
        return ExistsNoFollow(plain) || ExistsNoFollow(StoredArchivePath(plain, item.ContentType == ContentTypes::Folder));
    }

    void CheckItems()
    {
        const int rows = m_table.RowCount();
        for (int row = 0; row < rows; ++row) {
            Tick();
            const ClipboardItem& item = m_table.Row(row);
            Checking(item.Caption);
            if (item.Caption.trimmed().isEmpty() || (!IsTextLikeItem(item.ContentType) && !StoredCopyExists(item))) {
                // Rows go in one batch at the end: deleting one at a time would shift the rest.
                m_rowsToDelete.push_back(row);
                Deleted();
            } else {
                Ok();
            }
        }
        DeletePendingRows();
    }

    void DeletePendingRows()
    {
        if (m_rowsToDelete.empty())
            return;
        m_table.DeleteRows(std::move(m_rowsToDelete));
        m_rowsToDelete.clear();
    }

    // Names are compared exactly: a file whose name differs from a caption only in letter case
    // is another file, and no item's.
    QSet<QString> Captions() const
    {
        QSet<QString> captions;
        captions.reserve(m_table.RowCount());
        for (const ClipboardItem& item : m_table.Rows())
            captions.insert(item.Caption);
        return captions;
    }

    // Whether an item owns the top-level file of that name in either form.
    static bool FileIsOwned(const QString& name, const QSet<QString>& captions, bool zipFolder)
    {
        const QString file = QString::fromLatin1(kFileArchiveSuffix);
        const QString folder = QString::fromLatin1(kFolderArchiveSuffix);
        if (captions.contains(name))
            return true;
        if (name.endsWith(file))
            return captions.contains(name.chopped(file.size()));
        if (name.endsWith(folder))
            return captions.contains(name.chopped(folder.size()));
        // With zipping on, any other file is looked up as if it ended in the folder suffix.
        return zipFolder && name.size() > folder.size() && captions.contains(name.chopped(folder.size()));
    }

    // A name with a line break can be no item's: only an earlier build stored such a copy, for
    // an item cut at the break. The copy may be the only one the user has, so it stays.
    static bool NoItemsName(const QString& name)
    {
        return name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r'));
    }

    void DeleteFile(const QString& path)
    {
        // Unlinking removes a link itself, never what it points to.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
            throw CheckFailure{QStringLiteral("Cannot delete %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
        }
    }

    void CheckWorkingFolder()
    {
        const QSet<QString> captions = Captions();
        const QString dataFolderName = QString::fromLatin1(kDataSubfolder).chopped(1);
        std::vector<const Entry*> folders;
        for (const Entry& entry : m_workingEntries) {
            if (entry.folder) {
                folders.push_back(&entry);
                continue;
            }
            Tick();
            const QString path = m_working + entry.name;
            Checking(path);
            if (FileIsOwned(entry.name, captions, m_zipFolder) || NoItemsName(entry.name)) {
                Ok();
            } else {
                DeleteFile(path);
                Deleted();
            }
        }
        for (const Entry* entry : folders) {
            Tick();
            // With zipping on stored folders are archives: folders are not examined.
            if (m_zipFolder || entry->name == dataFolderName)
                continue;
            const QString path = m_working + entry->name;
            Checking(path);
            if (captions.contains(entry->name) || NoItemsName(entry->name)) {
                Ok();
                continue;
            }
            QString error;
            if (!ClearFolder(path, true, &error))
                throw CheckFailure{QStringLiteral("Cannot delete %1").arg(error)};
            Deleted();
        }
    }

    bool TrackedCopyExists(const QString& tracked) const
    {
        if (!IsPlainCaption(tracked))
            return false;
        return ExistsNoFollow(m_working + tracked) || ExistsNoFollow(StoredArchivePath(m_working + tracked, false));
    }

    void CheckVersions()
    {
        for (const Entry& entry : m_versionEntries) {
            Tick();
            if (entry.folder)
                continue; // only the files of the top level are versions
            const QString path = m_versions + entry.name;
            Checking(path);
            const qsizetype separator = entry.name.indexOf(QLatin1Char(';'));
            const QString tracked = separator >= 0 ? entry.name.mid(separator + 1) : entry.name;
            bool keep = false;
            if (m_versionsToKeep != 1 && TrackedCopyExists(tracked)) {
                bool isNumber = false;
                const qint64 number = separator > 0 ? entry.name.left(separator).toLongLong(&isNumber) : 0;
                // A name without a version number is no version this program wrote: it goes
                // instead of ending the check.
                keep = isNumber && number <= m_versionsToKeep - 2;
            }
            if (keep) {
                Ok();
            } else {
                DeleteFile(path);
                Deleted();
            }
        }
    }

    void CheckPictures()
    {
        if (!m_in.images)
            return;
        // Codes past the list (its file lost pictures) are settled first, so no item keeps a
        // code the rewritten file would not hold.
        if (RestoreLostTypeImages(m_table, *m_in.images, m_working, m_in.icons) > 0)
            m_picturesChanged = true;
        QSet<int> used;
        for (const ClipboardItem& item : m_table.Rows())
            used.insert(item.ContentType);
        // Removals are noted and applied together afterwards (or by the finishing step): the
        // log counts the index down as each removal would, and the rows are walked once.
        const int count = m_in.images->Count();
        int index = TypeImageList::kBuiltInCount;
        for (int original = TypeImageList::kBuiltInCount; original < count; ++original) {
            Tick();
            m_log.AddLine(Translate(QStringLiteral("Checking image")) + QStringLiteral(": ") + QString::number(index)
                          + QStringLiteral(": "));
            if (used.contains(original)) {
                Ok();
                ++index;
            } else {
                m_removedPictures.push_back(original);
                Deleted();
            }
        }
        ApplyPictureRemovals();
    }

    void ApplyPictureRemovals()
    {
        if (m_removedPictures.empty() || !m_in.images)
            return;
        TypeImageList& images = *m_in.images;
        QList<QImage> kept;
        std::size_t next = 0;
        for (int i = TypeImageList::kBuiltInCount; i < images.Count(); ++i) {
            if (next < m_removedPictures.size() && m_removedPictures[next] == i)
                ++next;
            else
                kept.append(images.Image(i));
        }
        images.TruncateTo(TypeImageList::kBuiltInCount);
        for (const QImage& picture : kept)
            images.Append(picture);
        ShiftContentTypesDown(m_table, std::move(m_removedPictures));
        m_removedPictures.clear();
        m_picturesChanged = true;
    }

    void WritePictures()
    {
        m_picturesWritten = true;
        if (!m_in.images || m_in.images->File().isEmpty())
            return;
        const bool ok = m_picturesChanged ? m_in.images->Rewrite() : m_in.images->WritePending();
        if (!ok)
            throw CheckFailure{QStringLiteral("Cannot write %1").arg(m_in.images->File())};
    }

    // What an error left half done: rows marked for deletion, pictures marked for removal, and
    // a picture file that no longer matches the rows.
    void FinishPending(QString* error)
    {
        DeletePendingRows();
        ApplyPictureRemovals();
        if (m_picturesChanged && !m_picturesWritten) {
            try {
                WritePictures();
            } catch (const CheckFailure& failure) {
                if (error->isEmpty())
                    *error = failure.message;
            }
        }
    }

    const DataCheckInputs& m_in;
    DataCheckLines m_ownLog; // when nobody reads the log
    ItemTable& m_table;
    DataCheckLog& m_log;
    const QString m_working;
    const QString m_versions;
    const bool m_zipFolder;
    const qint64 m_versionsToKeep;

    std::vector<Entry> m_workingEntries;
    std::vector<Entry> m_versionEntries;
    std::vector<int> m_rowsToDelete;
    std::vector<int> m_removedPictures; // original indices, ascending
    bool m_picturesChanged = false;
    bool m_picturesWritten = false;
    int m_repairs = 0;
    qint64 m_done = 0;
    qint64 m_total = 0;
};

} // namespace

DataCheckResult RunDataCheck(const DataCheckInputs& inputs)
{
    if (!inputs.table) {
        DataCheckResult result;
        result.error = QStringLiteral("No item table to check");
        result.resultText = QStringLiteral("0 ") + Translate(QStringLiteral("Problems were found and fixed"));
        return result;
    }
    return DataCheck(inputs).Run();
}
