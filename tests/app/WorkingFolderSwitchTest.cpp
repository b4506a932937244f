/*
 * Drives a switch of working folder through the real settings dialog while a probe acts in the
 * middle of the store conversion. The probe keeps rescheduling itself until the folders have
 * changed but the old table is still in place, then sets new clipboard content and posts a key
 * press. A second callback, queued behind the key, records whether the work is still going on and
 * whether the key got through. Once the switch returns, the test checks the table in memory, the
 * search field and both stores on disk.
 */
#include "app/SettingsWiring.h"
#include "app/fMain.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/StmCipher.h"
#include "platform/fake/FakeClipboard.h"
#include "settings/TfrmSettings.h"
#include "store/ItemStore.h"
#include "tests/app/AppTestSupport.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

ClipboardItem StoredText(const QString& text)
{
    // The time lies 60'000 before the current item time, so these rows count as used earlier than
    // anything copied during the test.
    ClipboardItem item;
    item.Caption = text;
    item.TheContent = text;
    item.LastUsed = CurrentItemTime() - 60'000;
    return item;
}

// A store as an older version wrote it: the item table's fields without "Notes". Enough rows
// that converting them lets events run more than once.
QByteArray OlderStore(int rows)
{
    PacketTable table;
    // Holds the indexes of the fields that were kept, so that each row below lists its values in
    // the same order and number as table.fields.
    std::vector<int> kept;
    for (int f = 0; f < kItemFieldCount; ++f) {
        if (ItemFieldDefs()[static_cast<std::size_t>(f)].name != QLatin1String("Notes")) {
            table.fields.push_back(ItemFieldDefs()[static_cast<std::size_t>(f)]);
            kept.push_back(f);
        }
    }
    for (int r = 0; r < rows; ++r) {
        ClipboardItem item = StoredText(QStringLiteral("older %1").arg(r));
        // IDs run from 1 to rows, which leaves rows + 1 as the next free one: 1500 rows use 1 to
        // 1500 and nextId is 1501.
        item.ID = r + 1;
        std::vector<QVariant> row;
        for (const int f : kept)
            row.push_back(item.Value(static_cast<ItemField>(f)));
        table.rows.push_back(std::move(row));
    }
    table.nextId = rows + 1;
    // Encoding comes first and enciphering second, giving the bytes that the test writes as the
    // store file.
    return EncipherBytes(EncodePacketTable(table));
}

bool HoldsText(const ItemTable& table, const QString& text)
{
    const std::vector<ClipboardItem>& rows = table.Rows();
    // A part of the content is enough for a match, so callers search for phrases that occur in
    // only one of the sources: the old folder, the older store or the copy.
    return std::any_of(rows.begin(), rows.end(), [&](const ClipboardItem& item) { return item.TheContent.contains(text); });
}

} // namespace

// Switching to a working folder whose store an older version wrote converts it, and the window
// keeps painting meanwhile. A copy made then is held and stored once the new table is in place,
// and the user's input to the window waits for the end of the work instead of acting on the
// table that is about to be replaced.
TEST(WorkingFolderSwitch, CopiesAndInputDuringAConversionReachTheTableThatIsKept)
{
    AppTestHome test;
    FakeClipboard clipboard;
    QTemporaryDir otherDir;
    const QString other = otherDir.path() + QStringLiteral("/");
    const QString otherData = other + QLatin1String(kDataSubfolder);
    ASSERT_TRUE(QDir().mkpath(otherData));
    constexpr int kOlderRows = 1500;
    ASSERT_TRUE(WriteFileAtomically(otherData + QLatin1String(kStoreFileName), OlderStore(kOlderRows)));
    ASSERT_TRUE(QDir().mkpath(test.DataFolder()));
    ItemTable before;
    // This row marks the old table: as long as it can be found, the new table has not yet taken
    // its place.
    before.Append(StoredText(QStringLiteral("of the folder before")));
    QString error;
    ASSERT_TRUE(WriteItemStoreFile(before, test.DataFolder(), &error)) << error.toStdString();
    const AppFolders local = AppFolders::ForHome(test.Path());
    SettingsStore settings;
    // Both folders are listed in the settings, so the dialog has an entry for the other folder to
    // select.
    settings.SetList(SettingKeys::WorkingFolders, {local.DefaultWorkingFolder(), other});
    ASSERT_TRUE(SaveSettings(test.DataFolder(), settings));

    PlatformServices services = test.Services();
    services.clipboard = &clipboard;
    TfrmMain window(test.Path(), test.Executable(), services);
    ASSERT_TRUE(window.FormCreate());
    window.show();
    QLineEdit* search = window.Ui().beFilter;
    ASSERT_NE(search, nullptr);
    // Starting from an empty field means that any text found later came from the posted key.
    search->clear();

    // Between the switch of the folders and the new table, the conversion lets events run.
    bool switched = false;
    // True only in the gap between two steps: the data folder already names the new location while
    // the table still holds the old row. The switched flag ends it for good once the triggered
    // action has returned.
    const auto underway = [&] {
        return !switched && window.Folders().dataFolder == otherData
            && HoldsText(window.ItemTableRef(), QStringLiteral("of the folder before"));
    };
    bool copied = false;
    bool sentinelRan = false;
    bool sentinelDuringWork = false;
    QString searchDuringWork;
    std::function<void()> probe = [&] {
        if (switched)
            return;
        if (!underway()) {
            // A zero delay runs the probe again on the next round of events, including a round
            // that the conversion itself allows. Checking the flag first stops this chain when the
            // gap was never seen.
            QTimer::singleShot(0, &window, probe);
            return;
        }
        // Set before the clipboard changes, and reached only inside the gap, so it proves that the
        // conversion let at least one event run.
        copied = true;
        FakeClipboardContent copy;
        copy.text = QStringLiteral("copied while converting");
        clipboard.SetContent(copy);
        // Posting queues the key instead of delivering it at once, so it meets the window's
        // handling of input during the work just as a real key would.
        QCoreApplication::postEvent(search, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
        // Posted after the key, so it runs after the key would have been handled.
        QTimer::singleShot(0, &window, [&] {
            sentinelRan = true;
            // Needs a later round of events than the probe's. If the conversion allowed only one,
            // this would run after the switch and record false, and the empty search field would
            // prove nothing.
            sentinelDuringWork = underway();
            searchDuringWork = search->text();
        });
    };
    window.SettingsDialogs()->Runner().whenShown = [&](TfrmSettings& dialog) {
        const QList<QListWidgetItem*> found = dialog.lbFolders->findItems(other, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        dialog.lbFolders->setCurrentItem(found.first());
        dialog.SetAsCurrentWorkingFolder1Click();
        // The probe starts before OK is pressed. The folders have not changed yet, so this first
        // call merely schedules the next one.
        probe();
        dialog.btnOKClick();
    };
    window.Ui().Settings1->trigger();
    // Set as soon as the action returns, so a probe still waiting in the queue does nothing.
    switched = true;

    ASSERT_EQ(window.Folders().dataFolder, otherData);
    ASSERT_TRUE(copied) << "the conversion let no event run";
    ASSERT_TRUE(sentinelRan);
    EXPECT_TRUE(sentinelDuringWork) << "the conversion let events run only once";
    EXPECT_TRUE(searchDuringWork.isEmpty()) << "input reached the window during the work: "
                                            << searchDuringWork.toStdString();
    // The held copy is stored through later events, so the test waits for it instead of looking
    // once.
    EXPECT_TRUE(WaitFor([&] { return HoldsText(window.ItemTableRef(), QStringLiteral("copied while converting")); }))
        << "the copy made during the conversion is in the table that is kept";
    // 1500 converted rows and one copy make 1501; a lost row or a copy stored twice would change
    // the count.
    EXPECT_EQ(window.ItemTableRef().RowCount(), kOlderRows + 1) << "the converted rows and the copy";
    EXPECT_FALSE(HoldsText(window.ItemTableRef(), QStringLiteral("of the folder before")));
    EXPECT_TRUE(WaitFor([&] { return search->text() == QStringLiteral("x"); })) << "the input waited, it was not lost";

    // Saves may still be in progress, and the store is read back from disk next, so they have to
    // finish first.
    window.Store()->WaitForSaves();
    ItemTable stored;
    ASSERT_EQ(LoadItemStore(stored, otherData).status, StoreLoadStatus::Loaded);
    EXPECT_TRUE(HoldsText(stored, QStringLiteral("copied while converting"))) << "the copy is in the new folder's store";
    ItemTable old;
    LoadItemStore(old, test.DataFolder());
    // The copy was made while the old table was still in memory, so this checks that it was not
    // written to the folder being left.
    EXPECT_FALSE(HoldsText(old, QStringLiteral("copied while converting")));
    window.CloseWithoutQuestion();
}
