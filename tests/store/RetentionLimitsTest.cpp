/*
 * Applies the retention rules to real files under a temporary home. Retention ties folders,
 * settings and table together, and AddFile adds a row along with its stored copy; the tests then
 * set a limit or an age and look at both rows and files. ApplyStoreLimits works by item count and
 * folder size, while PurgeOldItems works by age and also saves through the ItemStore. Both pass
 * over protected rows, and both stop at a copy that cannot be deleted.
 */
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingsStore.h"
#include "store/ItemStore.h"
#include "store/RetentionLimits.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

struct Retention {
    QTemporaryDir home;
    // Members are initialised in the order declared, so home must stay above folders, whose paths
    // are built from it. The temporary folder is deleted with the struct.
    AppFolders folders = AppFolders::ForHome(home.path());
    SettingsStore settings;
    ItemTable table;

    Retention() { QDir().mkpath(folders.dataFolder); }

    // A file item with its stored copy in the working folder.
    void AddFile(const QString& name, ItemTime lastUsed, bool isProtected = false, bool favorite = false)
    {
        // The name is simply appended, so workingFolder has to end in a slash, as "/proc/self/"
        // does in the last test.
        QFile copy(folders.workingFolder + name);
        EXPECT_TRUE(copy.open(QIODevice::WriteOnly));
        // 2048 bytes are the 2 KB per copy that the size limits below are worked out from. Closing
        // the file writes them out before any folder size is measured.
        copy.write(QByteArray(2048, 'f'));
        copy.close();
        ClipboardItem item = TextItem(folders.workingFolder + name, lastUsed);
        item.Caption = name;
        item.ContentType = ContentTypes::File;
        item.Protected = isProtected;
        item.Favorite = favorite;
        table.Append(item);
    }

    QStringList Captions() const
    {
        QStringList captions;
        for (const ClipboardItem& item : table.Rows())
            captions << item.Caption;
        return captions;
    }
};

ItemTime At(int daysAgo, int hour)
{
    // Local wall-clock time in milliseconds, so At(1, 10) is yesterday at 10:00 whatever the time
    // is now.
    return QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(hour, 0)).toMSecsSinceEpoch();
}

} // namespace

TEST(RetentionLimits, ItemLimitRemovesTheLeastRecentlyUsedFirst)
{
    Retention r;
    // A limit of 3 leaves two rows: the table is brought below the limit, not just down to it.
    // Three rows are therefore already one too many.
    r.settings.SetInteger(SettingKeys::LimitItems, 3);
    r.AddFile(QStringLiteral("b.txt"), 2000, false, true); // a favourite goes like any other
    r.AddFile(QStringLiteral("a.txt"), 1000);
    r.AddFile(QStringLiteral("c.txt"), 3000);
    QString error;
    ASSERT_TRUE(ApplyStoreLimits(r.table, r.settings, r.folders, &error)) << error.toStdString();
    EXPECT_EQ(r.Captions(), (QStringList{"b.txt", "c.txt"}));
    EXPECT_FALSE(QFile::exists(r.folders.workingFolder + QStringLiteral("a.txt"))) << "its stored copy goes too";

    ASSERT_TRUE(ApplyStoreLimits(r.table, r.settings, r.folders, &error));
    EXPECT_EQ(r.table.RowCount(), 2) << "within the limit: nothing more";
}

TEST(RetentionLimits, ProtectedItemsAreNeverRemoved)
{
    Retention r;
    // Five rows stay over a limit of 3, and the call still succeeds: a limit that cannot be
    // reached because of protection is no error.
    r.settings.SetInteger(SettingKeys::LimitItems, 3);
    for (int i = 0; i < 5; ++i)
        r.AddFile(QStringLiteral("p%1.txt").arg(i), 1000 + i, true);
    ASSERT_TRUE(ApplyStoreLimits(r.table, r.settings, r.folders));
    EXPECT_EQ(r.table.RowCount(), 5);
}

TEST(RetentionLimits, SizeLimitCountsTheWholeWorkingFolder)
{
    Retention r;
    for (int i = 0; i < 4; ++i)
        r.AddFile(QStringLiteral("f%1.bin").arg(i), 1000 + i); // 2 KB each
    // The four copies take 8 KB. Removing f0 leaves 6, still over 5; removing f1 leaves 4, and the
    // work stops there.
    r.settings.SetInteger(SettingKeys::LimitKB, 5);
    ASSERT_TRUE(ApplyStoreLimits(r.table, r.settings, r.folders));
    EXPECT_EQ(r.Captions(), (QStringList{"f2.bin", "f3.bin"}));
    EXPECT_LE(FolderSizeKB(r.folders.workingFolder, 0), 5);
}

TEST(RetentionLimits, PurgeRemovesOldUnprotectedItemsWithOneSave)
{
    Retention r;
    ItemStore store(r.table, r.folders.dataFolder);
    r.AddFile(QStringLiteral("old.txt"), At(2, 23));
    r.AddFile(QStringLiteral("old-protected.txt"), At(5, 9), true);
    r.AddFile(QStringLiteral("yesterday.txt"), At(1, 10));
    r.AddFile(QStringLiteral("today.txt"), At(0, 8));
    // Age goes by calendar day, not by 24 hours: run at 11:00, yesterday's 10:00 item is 25 hours
    // old and still stays, while the one from 23:00 two days ago goes.
    r.settings.SetInteger(SettingKeys::OlderThanDays, 1);
    QString error;
    EXPECT_EQ(PurgeOldItems(r.table, store, r.settings, r.folders, &error), 1) << error.toStdString();
    EXPECT_EQ(r.Captions(), (QStringList{"old-protected.txt", "yesterday.txt", "today.txt"}));
    EXPECT_FALSE(QFile::exists(r.folders.workingFolder + QStringLiteral("old.txt")));
    EXPECT_TRUE(QFile::exists(r.folders.workingFolder + QStringLiteral("old-protected.txt")));

    // A second table filled from the data folder shows what reached the disk, not just what is in
    // memory.
    ItemTable reloaded;
    ASSERT_EQ(LoadItemStore(reloaded, r.folders.dataFolder).status, StoreLoadStatus::Loaded);
    EXPECT_EQ(reloaded.RowCount(), 3) << "the purge is saved";
}

TEST(RetentionLimits, OldestProtectedRowsAreSteppedOverAndTiesKeepTheTablesOrder)
{
    struct Case {
        const char* name;
        // 0 switches a limit off; otherwise the first case, with limitKB 0, could not keep c.txt
        // and d.txt. There a limit of 5 takes six rows down to four. In the size case 12 KB shrink
        // to 10, then to 8, which fits under 9.
        qint64 limitItems;
        qint64 limitKB;
        QStringList left;
    };
    // Every copy is 2 KB; the two oldest items are protected.
    const Case cases[] = {
        {"item limit", 5, 0, {"p0.txt", "p1.txt", "c.txt", "d.txt"}},
        {"size limit", 0, 9, {"p0.txt", "p1.txt", "c.txt", "d.txt"}},
        {"both limits, the item limit stricter", 4, 100, {"p0.txt", "p1.txt", "d.txt"}},
        {"nothing left to remove", 1, 0, {"p0.txt", "p1.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Retention r;
        // The protected rows are the oldest, so they are met first; a pass that stopped at them
        // would remove nothing.
        r.AddFile(QStringLiteral("p0.txt"), 500, true);
        r.AddFile(QStringLiteral("p1.txt"), 600, true);
        r.AddFile(QStringLiteral("b.txt"), 1000); // b and a were used at the same moment:
        r.AddFile(QStringLiteral("a.txt"), 1000); // b, first in the table, goes first
        r.AddFile(QStringLiteral("c.txt"), 2000);
        r.AddFile(QStringLiteral("d.txt"), 3000);
        r.settings.SetInteger(SettingKeys::LimitItems, c.limitItems);
        r.settings.SetInteger(SettingKeys::LimitKB, c.limitKB);
        QString error;
        ASSERT_TRUE(ApplyStoreLimits(r.table, r.settings, r.folders, &error)) << error.toStdString();
        EXPECT_EQ(r.Captions(), c.left);
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("b.txt")})
            EXPECT_FALSE(QFile::exists(r.folders.workingFolder + name)) << name.toStdString();
        EXPECT_TRUE(QFile::exists(r.folders.workingFolder + QStringLiteral("p0.txt")));
    }
}

TEST(RetentionLimits, ACopyThatCannotBeDeletedStopsWithTheSystemsReason)
{
    Retention r;
    ItemStore store(r.table, r.folders.dataFolder);
    // Items "stored" in the process's own /proc folder, where "status" cannot be deleted, even
    // by root; the reason the system gives is learnt by trying here.
    for (const char* name : {"gone-before", "status", "kept-after"}) {
        // All three share one time, so they are handled in table order. "gone-before" has no file
        // in that folder, and its row is removed all the same: a copy that is already missing is
        // no failure.
        ClipboardItem item = TextItem(QString::fromLatin1(name), At(10, 9));
        item.ContentType = ContentTypes::File;
        r.table.Append(item);
    }
    r.table.Append(TextItem(QStringLiteral("recent"), At(0, 8)));
    // Only the working folder is redirected; the data folder stays in the temporary home, where
    // the store can still save.
    AppFolders folders = r.folders;
    folders.workingFolder = QStringLiteral("/proc/self/");
    ASSERT_NE(::unlink("/proc/self/status"), 0);
    // errno is read straight after the failed unlink, before another call can overwrite it.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));

    r.settings.SetInteger(SettingKeys::OlderThanDays, 3);
    QString error;
    // Only "gone-before" counts. The purge stops at "status", so "kept-after" stays although it is
    // just as old.
    EXPECT_EQ(PurgeOldItems(r.table, store, r.settings, folders, &error), 1);
    EXPECT_EQ(r.Captions(), (QStringList{"status", "kept-after", "recent"})) << "the rows removed before it stay removed";
    EXPECT_TRUE(error.contains(QStringLiteral("/proc/self/status"))) << error.toStdString();
    EXPECT_TRUE(error.contains(reason)) << error.toStdString();

    r.settings.SetInteger(SettingKeys::LimitItems, 1);
    // Emptied so that the reason found below must come from this call. "status" is now the first
    // candidate, so nothing is removed before the failure.
    error.clear();
    EXPECT_FALSE(ApplyStoreLimits(r.table, r.settings, folders, &error));
    EXPECT_EQ(r.Captions(), (QStringList{"status", "kept-after", "recent"}));
    EXPECT_TRUE(error.contains(reason)) << error.toStdString();
}
