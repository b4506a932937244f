/*
 * Drives an ItemTable and the ItemStore attached to it through changes, then reads the store file
 * back and compares rows and the next identifier with the table in memory. The file is one
 * enciphered packet with the whole table, followed by a record for each later change, and the
 * tests tell an append from a rewrite by the file's bytes, its inode or whether it is a packet
 * alone. Open has to come before changes that a test expects to find appended. Cut and altered
 * files then show how a torn end is told from damage; the scanner tests at the end do so on plain
 * records, without a file.
 */
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/StmCipher.h"
#include "store/ItemStore.h"
#include "store/StoreTestSupport.h"
#include "support/RecordingMessageSink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

// Changes after the first write go to the end of the store file as records; these tests check
// that every way of reading the file gives back the table as it was in memory.
namespace {

// The helpers work on whatever m_folder names at the moment, so a test can point it at a subfolder
// for each case and keep using them.
class ItemStoreRecordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A waiter that does nothing goes in, so that retries cost the tests no time.
        SetStoreRetryWaiter([](int) {});
        // The slash at the end matters: StorePath appends the file name directly, and tests that
        // change m_folder have to keep it.
        m_folder = m_dir.path() + QStringLiteral("/");
    }

    QString StorePath() const { return m_folder + QLatin1String(kStoreFileName); }

    QByteArray FileBytes() const
    {
        QByteArray bytes;
        EXPECT_TRUE(ReadWholeFile(StorePath(), &bytes));
        return bytes;
    }

    // Decoding takes the whole file as one packet and fails when records follow, so false on a
    // healthy store means that something was appended.
    bool IsPacketOnly() const
    {
        DecodedPacket packet;
        return DecodeStorePacket(DecipherBytes(FileBytes()), &packet, nullptr);
    }

    // A store written afresh is a new file with another inode, while an append keeps the old one.
    quint64 Inode() const
    {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(StorePath()).constData(), &info), 0);
        return static_cast<quint64>(info.st_ino);
    }

    // The file read back by LoadItemStore and by ForEachStoredItem gives exactly these rows.
    void ExpectStoreHolds(const std::vector<ClipboardItem>& rows, std::int32_t nextId, const std::string& what)
    {
        ItemTable loaded;
        // With the write-back off, looking at the file does not change it, so the checks that
        // follow still see what the store wrote.
        const StoreLoadResult load = LoadItemStore(loaded, m_folder, {.writeBackConversion = false});
        ASSERT_EQ(load.status, StoreLoadStatus::Loaded) << what << ": " << load.error.toStdString();
        // Compared inside EXPECT_TRUE with only the row counts printed, so a mismatch does not
        // dump whole tables.
        EXPECT_TRUE(loaded.Rows() == rows) << what << ": " << loaded.RowCount() << " rows loaded, " << rows.size()
                                           << " expected";
        EXPECT_EQ(loaded.NextId(), nextId) << what;

        std::vector<ClipboardItem> streamed;
        // Returning true asks for the next row. The order of the rows is compared too, since both
        // sides are vectors.
        const StoreLoadResult stream = ForEachStoredItem(m_folder, [&](const ClipboardItem& item) {
            streamed.push_back(item);
            return true;
        });
        ASSERT_EQ(stream.status, StoreLoadStatus::Loaded) << what << ": " << stream.error.toStdString();
        EXPECT_TRUE(streamed == rows) << what << ": " << streamed.size() << " rows streamed, " << rows.size()
                                      << " expected";
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

// Rows written as one packet, as a store looks after a start; large enough that a few changes
// stay under the quarter of the file that makes it be written afresh.
constexpr int kFilledRows = 20;

// The batch holds the changes back until it goes out of scope, so all the rows reach the file in
// one write. The caller must have opened the store, and in background mode must wait for the save
// before it looks at the file.
void FillInOneWrite(ItemTable& table, ItemStore& store)
{
    StoreBatch batch(store);
    for (int i = 0; i < kFilledRows; ++i) {
        // Each row has over 400 characters and its own letter, which keeps the packet large next
        // to the records the tests add.
        ClipboardItem item = TextItem(QStringLiteral("stored %1 ").arg(i) + QString(400, QChar(u'a' + i % 26)),
                                      1'700'000'000'000LL + i);
        item.Group = i % 2 ? QStringLiteral("Work") : QString();
        table.Append(item);
    }
}

} // namespace

TEST_F(ItemStoreRecordsTest, ChangesAreAppendedAndReadBackAsTheTableInMemory)
{
    struct Case {
        const char* name;
        std::function<void(ItemTable&, ItemStore&)> change;
    };
    // Each change runs twice on the same table, so the second round hits rows that the first has
    // shifted. The highest fixed row is 9 of 20 and no change removes more than three rows, so the
    // indexes stay valid.
    const Case cases[] = {
        {"add", [](ItemTable& t, ItemStore&) { t.Append(TextItem(QStringLiteral("new copy"))); }},
        {"touch",
         [](ItemTable& t, ItemStore&) {
             t.Edit(3, [](ClipboardItem& item) {
                 item.LastUsed = 1'800'000'000'000LL;
                 item.TimesUsed += 5;
             });
         }},
        {"edit notes",
         [](ItemTable& t, ItemStore&) { t.Edit(0, [](ClipboardItem& item) { item.Notes = QStringLiteral("Grüße 𝄞"); }); }},
        {"delete", [](ItemTable& t, ItemStore&) { t.Delete(4); }},
        {"protect", [](ItemTable& t, ItemStore&) { t.Edit(9, [](ClipboardItem& item) { item.Protected = true; }); }},
        {"group",
         [](ItemTable& t, ItemStore&) { t.Edit(2, [](ClipboardItem& item) { item.Group = QStringLiteral("Later"); }); }},
        {"delete many", [](ItemTable& t, ItemStore&) { t.DeleteRows({t.RowCount() - 1, 1, 0}); }},
        {"delete the newest, then add",
         [](ItemTable& t, ItemStore&) {
             // Takes away the row with the highest ID. The row added next must not get that ID
             // again, so the next identifier has to be kept apart from the rows.
             t.Delete(t.RowCount() - 1);
             t.Append(TextItem(QStringLiteral("after the deletion")));
         }},
        {"a capture: add and touch in one action",
         [](ItemTable& t, ItemStore& s) {
             // Three changes to two rows end as one action when the batch goes out of scope.
             // Append returns the index of the new row, which Edit then takes.
             StoreBatch batch(s);
             const int row = t.Append(TextItem(QStringLiteral("captured")));
             t.Edit(row, [](ClipboardItem& item) { item.TimesUsed = 1; });
             t.Edit(6, [](ClipboardItem& item) { item.Favorite = true; });
         }},
        {"add, edit and delete the same row",
         [](ItemTable& t, ItemStore&) {
             // No row is left of this in the end, yet the file has to grow: the next identifier
             // has moved on and is compared after loading.
             const int row = t.Append(TextItem(QStringLiteral("short-lived")));
             t.Edit(row, [](ClipboardItem& item) { item.Notes = QStringLiteral("gone soon"); });
             t.Delete(row);
         }},
    };
    for (const bool background : {false, true}) {
        int n = 0;
        for (const Case& c : cases) {
            const std::string what = std::string(c.name) + (background ? " (background)" : " (at once)");
            // Every case gets a folder of its own, such as "/0-3/" for the fourth case saved at
            // once and "/1-0/" for the first one in the background.
            m_folder = m_dir.path() + QStringLiteral("/%1-%2/").arg(background).arg(n++);
            ASSERT_TRUE(QDir().mkpath(m_folder));
            ItemTable table;
            ItemStore store(table, m_folder);
            store.Open();
            store.SetBackgroundSaving(background);
            FillInOneWrite(table, store);
            // The packet must be on the disk before its bytes are taken as the reference for the
            // appends.
            store.WaitForSaves();
            const QByteArray before = FileBytes();
            // Every change on its own and then again: records on records.
            for (int round = 0; round < 2; ++round) {
                c.change(table, store);
                // In background mode a change outside a batch is saved from the event loop, so
                // events have to run before there is a save to wait for.
                QCoreApplication::processEvents();
                store.WaitForSaves();
            }
            EXPECT_FALSE(store.HasUnsavedChanges()) << what;
            const QByteArray after = FileBytes();
            // Holds on the enciphered bytes because records go on with the cipher stream where the
            // file ended, leaving every earlier byte as it was.
            EXPECT_TRUE(after.startsWith(before)) << what << ": the file was rewritten instead of appended to";
            EXPECT_GT(after.size(), before.size()) << what;
            ExpectStoreHolds(table.Rows(), table.NextId(), what);
        }
    }
}

TEST_F(ItemStoreRecordsTest, ACaptureAppendsAsManyBytesWhateverTheHistory)
{
    // Slot 0 takes the growth with 10 rows of history, slot 1 the growth with 2000.
    qint64 grown[2] = {};
    for (const int history : {10, 2000}) {
        m_folder = m_dir.path() + QStringLiteral("/%1/").arg(history);
        ASSERT_TRUE(QDir().mkpath(m_folder));
        ItemTable table;
        ItemStore store(table, m_folder);
        store.Open();
        {
            // Batched, so that the history is one packet and the append measured below is the
            // first record after it.
            StoreBatch batch(store);
            for (int i = 0; i < history; ++i)
                table.Append(TextItem(QStringLiteral("history row %1 with some text").arg(i)));
        }
        const qint64 before = QFileInfo(StorePath()).size();
        // The row gets ID 11 in one store and 2001 in the other; the record must take the same
        // number of bytes for both.
        table.Append(TextItem(QStringLiteral("the same capture")));
        grown[history == 10 ? 0 : 1] = QFileInfo(StorePath()).size() - before;
        ExpectStoreHolds(table.Rows(), table.NextId(), std::to_string(history));
    }
    EXPECT_GT(grown[0], 0);
    EXPECT_EQ(grown[0], grown[1]) << "one capture's bytes do not depend on the rows already stored";
}

// A record cut at any byte, or with a damaged checksum, was never reported saved: the store
// loads as it was before it. Opening such a store and changing it again works.
TEST_F(ItemStoreRecordsTest, ATornLastRecordLoadsAsTheStateBeforeIt)
{
    // These hold the state before the last change, which every damaged file below has to give
    // back.
    std::vector<ClipboardItem> rowsBefore;
    std::int32_t nextIdBefore = 0;
    QByteArray before;
    QByteArray after;
    {
        ItemTable table;
        ItemStore store(table, m_folder);
        store.Open();
        FillInOneWrite(table, store);
        // Two intact records stand between the packet and the last one, so the loads also show
        // that a torn end costs no earlier record.
        table.Append(TextItem(QStringLiteral("an earlier record")));
        table.Delete(2);
        rowsBefore = table.Rows();
        nextIdBefore = table.NextId();
        // Saving happens at once in this test, so the file can be read right after a change
        // without waiting.
        before = FileBytes();
        table.Edit(0, [](ClipboardItem& item) { item.Notes = QStringLiteral("the last change"); });
        after = FileBytes();
    }
    ASSERT_TRUE(after.startsWith(before));
    ASSERT_GT(after.size(), before.size() + 9);

    std::vector<std::pair<std::string, QByteArray>> damaged;
    // Starts one byte into the last record and stops one byte short of its end: a cut at
    // before.size() is simply the earlier file, and one at after.size() the whole file.
    for (qsizetype cut = before.size() + 1; cut < after.size(); ++cut)
        damaged.emplace_back("cut at " + std::to_string(cut), after.left(cut));
    // Bytes close to the end are altered while the record's head stays intact, so all that shows
    // is a checksum that does not match, just as after an interrupted write.
    for (const qsizetype from_end : {1, 3, 5}) {
        QByteArray flipped = after;
        flipped[after.size() - from_end] = static_cast<char>(flipped[after.size() - from_end] ^ 0x21);
        damaged.emplace_back("damaged byte " + std::to_string(from_end) + " from the end", flipped);
    }

    for (const auto& [what, bytes] : damaged) {
        // Written anew for every variant, because opening the store and changing it below alters
        // the file.
        ASSERT_TRUE(WriteFileAtomically(StorePath(), bytes));
        ExpectStoreHolds(rowsBefore, nextIdBefore, what);

        ItemTable table;
        ItemStore store(table, m_folder);
        const StoreLoadResult result = store.Open();
        // A torn end still counts as Loaded, not PartlyLoaded, since the lost change was never
        // reported as saved.
        ASSERT_EQ(result.status, StoreLoadStatus::Loaded) << what;
        EXPECT_TRUE(table.Rows() == rowsBefore) << what;
        // New records must not end up behind the torn bytes, where a reader would not get to them;
        // the load that follows would miss them.
        table.Append(TextItem(QStringLiteral("after the tear")));
        table.Edit(1, [](ClipboardItem& item) { item.TimesUsed = 42; });
        ExpectStoreHolds(table.Rows(), table.NextId(), what + ", then changed");
    }
}

// A damaged change record costs the changes from it on, never the rows before it: the program
// goes on from those rows in a fresh store file, keeps the damaged file aside and says how many
// changes could not be read. Readers that only look (the command line, an import) still refuse it.
TEST_F(ItemStoreRecordsTest, ADamagedRecordCostsOnlyTheChangesFromItOn)
{
    // Index 0 is the state after the packet and index k the state after k records. Record k,
    // counted from 0, therefore starts at ends[k] and stops at ends[k + 1].
    std::vector<std::vector<ClipboardItem>> rowsAfter; // after the packet and each record
    std::vector<std::int32_t> nextIdAfter;
    std::vector<qsizetype> ends; // of the packet and of each record
    QByteArray whole;
    {
        ItemTable table;
        ItemStore store(table, m_folder);
        store.Open();
        {
            // A hundred rows make the packet big enough for the four later changes to stay records
            // instead of causing a rewrite.
            StoreBatch batch(store);
            for (int i = 0; i < 100; ++i)
                table.Append(TextItem(QStringLiteral("item %1 of the history").arg(i)));
        }
        ASSERT_TRUE(IsPacketOnly());
        // One record each: an edit and an added row are stored as whole rows, the deletion as a
        // record of the other kind. Their order is what the record numbers in the cases refer to.
        const std::function<void(ItemTable&)> changes[] = {
            [](ItemTable& t) { t.Edit(5, [](ClipboardItem& item) { item.Notes = QStringLiteral("edited"); }); },
            [](ItemTable& t) { t.Append(TextItem(QStringLiteral("added after the packet"))); },
            [](ItemTable& t) { t.Delete(7); },
            [](ItemTable& t) { t.Append(TextItem(QStringLiteral("the newest"))); },
        };
        const auto note = [&] {
            rowsAfter.push_back(table.Rows());
            nextIdAfter.push_back(table.NextId());
            ends.push_back(FileBytes().size());
        };
        note();
        for (const auto& change : changes) {
            change(table);
            note();
        }
        whole = FileBytes();
    }
    ASSERT_EQ(ends.back(), whole.size()) << "every change went out as a record";
    // Damage is done to the deciphered bytes, which are then enciphered again, so that a flip hits
    // exactly the field it is meant for.
    const QByteArray plain = DecipherBytes(whole);
    // The start of the file deciphers to the start of the plain text, so offsets measured in the
    // file hold there as well.
    ASSERT_TRUE(DecipherBytes(whole.left(ends[0])) == plain.left(ends[0]));

    // The one-byte change of a record's length that its kind's check of 8 bits lets pass: the
    // record then claims more bytes than the file holds, as one cut short would.
    const auto passingLengthDamage = [](QByteArray& bytes, qsizetype at) {
        // A record's first byte is its kind XORed with the low 8 bits of a checksum over the
        // length, whose four bytes follow in little-endian order. This works out those 8 bits.
        const auto check = [](std::uint32_t length) {
            const std::uint32_t le = qToLittleEndian(length);
            return static_cast<std::uint8_t>(StorePacketCrc(0, QByteArrayView(reinterpret_cast<const char*>(&le), 4)));
        };
        const std::uint32_t length = qFromLittleEndian<std::uint32_t>(bytes.constData() + at + 1);
        const auto kind = static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[at]) ^ check(length));
        // Alters the third length byte, bits 16 to 23, found at at + 3. For a record shorter than
        // 65536 bytes a flip of 1 raises the length by 65536, far past the end of this small file.
        for (std::uint32_t flip = 1; flip < 256; ++flip) {
            const std::uint32_t damaged = length ^ (flip << 16);
            const auto seen = static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[at]) ^ check(damaged));
            // Wanted is a flip under which the head reads as the other valid kind, 1 for 2 or 2
            // for 1, so that the head's own check does not turn it down. When there is none the
            // caller's assertion fails.
            if (seen != kind && (seen == 1 || seen == 2) && damaged < 0x80000000u) {
                bytes[at + 3] = static_cast<char>(bytes[at + 3] ^ flip);
                return true;
            }
        }
        return false;
    };
    struct Case {
        const char* name;
        int record; // 0 to 3
        std::function<bool(QByteArray&, qsizetype at, qsizetype end)> damage;
    };
    // An offset of 0 or more counts from the record's start, a negative one from its end:
    // flipAt(1) hits the lowest length byte, flipAt(-2) the last byte but one. XOR with 0x10
    // changes a single bit.
    const auto flipAt = [](qsizetype offset) {
        return [offset](QByteArray& bytes, qsizetype at, qsizetype end) {
            const qsizetype position = offset >= 0 ? at + offset : end + offset;
            bytes[position] = static_cast<char>(bytes[position] ^ 0x10);
            return true;
        };
    };
    const Case cases[] = {
        {"the kind of the second record", 1, flipAt(0)},
        {"the length of the second record", 1, flipAt(1)},
        {"the length of the second record, passing the kind's check", 1,
         [&](QByteArray& bytes, qsizetype at, qsizetype) { return passingLengthDamage(bytes, at); }},
        {"the row of the second record", 1, flipAt(30)},
        {"the checksum of the second record", 1, flipAt(-2)},
        {"the deletion in the third record", 2, flipAt(9)},
        {"the kind of the last record", 3, flipAt(0)},
        {"the kind of the last record, turned into the other kind", 3,
         [](QByteArray& bytes, qsizetype at, qsizetype) {
             // XOR with 3 turns 1 into 2 and 2 into 1. The length check is only XORed on top, so
             // it stays valid.
             bytes[at] = static_cast<char>(bytes[at] ^ 3);
             return true;
         }},
        {"the length of the last record, passing the kind's check", 3,
         [&](QByteArray& bytes, qsizetype at, qsizetype) { return passingLengthDamage(bytes, at); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        m_folder = m_dir.path() + QStringLiteral("/case%1/").arg(n++);
        ASSERT_TRUE(QDir().mkpath(m_folder));
        QByteArray damagedPlain = plain;
        ASSERT_TRUE(c.damage(damagedPlain, ends[c.record], ends[c.record + 1])) << c.name;
        const QByteArray damaged = EncipherBytes(damagedPlain);
        ASSERT_TRUE(WriteFileAtomically(StorePath(), damaged));
        // A damaged record 1 leaves the packet and record 0, so rowsAfter[1] is expected, and 4 -
        // 1 = 3 changes are lost. The intact records after the damage count as lost too.
        const std::vector<ClipboardItem>& kept = rowsAfter[c.record];
        const int lost = 4 - c.record;

        // The scanner takes records only, so the packet in front is sliced off.
        const StoreRecordScan scan = ScanStoreRecords(QByteArrayView(damagedPlain).sliced(ends[0]));
        EXPECT_TRUE(scan.damaged) << c.name;
        EXPECT_FALSE(scan.tornTail) << c.name << ": damage is not a record cut short";
        EXPECT_EQ(scan.changes.size(), static_cast<std::size_t>(c.record)) << c.name;
        EXPECT_EQ(scan.lostChanges, lost) << c.name;
        ItemTable looked;
        EXPECT_EQ(LoadItemStore(looked, m_folder).status, StoreLoadStatus::Undecodable) << c.name;
        // The callback counts its calls and always asks for more. The count must stay 0, so the
        // records have to be checked before the first row is handed out.
        int handedOn = 0;
        EXPECT_EQ(ForEachStoredItem(m_folder, [&](const ClipboardItem&) { return ++handedOn > 0; }).status,
                  StoreLoadStatus::Undecodable)
            << c.name;
        EXPECT_EQ(handedOn, 0) << c.name;

        std::vector<ClipboardItem> afterwards;
        {
            // Created before the store opens, because the message under test comes out of Open.
            RecordingMessageSink sink;
            ItemTable table;
            ItemStore store(table, m_folder);
            const StoreLoadResult result = store.Open();
            ASSERT_EQ(result.status, StoreLoadStatus::PartlyLoaded) << c.name << ": " << result.error.toStdString();
            EXPECT_EQ(result.lostChanges, lost) << c.name;
            EXPECT_TRUE(table.Rows() == kept) << c.name << ": " << table.RowCount() << " rows";
            EXPECT_EQ(table.NextId(), nextIdAfter[c.record]) << c.name;
            EXPECT_FALSE(store.SavingBlocked()) << c.name;
            ASSERT_FALSE(store.KeptAsidePath().isEmpty()) << c.name;
            QByteArray aside;
            ASSERT_TRUE(ReadWholeFile(store.KeptAsidePath(), &aside));
            EXPECT_EQ(aside, damaged) << c.name << ": the damaged file is kept as it was";
            // Exactly one message, with the number of lost changes in brackets, such as "(3)", and
            // the place where the damaged file went.
            ASSERT_EQ(sink.messages().size(), 1) << c.name;
            EXPECT_TRUE(sink.messages()[0].contains(QStringLiteral("(%1)").arg(lost))) << sink.messages()[0].toStdString();
            EXPECT_TRUE(sink.messages()[0].contains(store.KeptAsidePath())) << c.name;
            EXPECT_TRUE(IsPacketOnly()) << c.name << ": the rows went to a fresh store file";
            // Saving has to work after the recovery. One row is added, which is why the next
            // identifier is expected one higher below.
            table.Append(TextItem(QStringLiteral("copied after the damage")));
            table.Edit(0, [](ClipboardItem& item) { item.TimesUsed = 7; });
            afterwards = table.Rows();
        }
        ExpectStoreHolds(afterwards, nextIdAfter[c.record] + 1, c.name);
        RecordingMessageSink sink;
        // Opens the store a second time: the damage was dealt with once and must not be reported
        // again.
        ItemTable table;
        ItemStore store(table, m_folder);
        EXPECT_EQ(store.Open().status, StoreLoadStatus::Loaded) << c.name << ": a restart keeps the rows";
        EXPECT_TRUE(table.Rows() == afterwards) << c.name;
        EXPECT_TRUE(sink.messages().isEmpty()) << c.name;
    }
}

TEST_F(ItemStoreRecordsTest, CompactionKeepsEveryRowAndTheNextIdentifier)
{
    ItemTable table;
    ItemStore store(table, m_folder);
    store.Open();
    FillInOneWrite(table, store);
    // This row gets ID 21 and is deleted, so no row in the table carries the highest ID any more.
    // Only a stored next identifier can keep 21 from being given out again.
    table.Append(TextItem(QStringLiteral("the newest, deleted")));
    table.Delete(table.RowCount() - 1);
    // Taken after the first records, so that the loop below sees the first rewrite that follows
    // them.
    const quint64 firstInode = Inode();
    // Records grow until they pass a quarter of the file, and the file is written afresh.
    bool compacted = false;
    // The limit of 200 turns a store that never compacts into a failure instead of an endless
    // loop. The edits go round all the rows.
    for (int i = 0; i < 200 && !compacted; ++i) {
        table.Edit(i % table.RowCount(), [i](ClipboardItem& item) { item.Notes = QStringLiteral("edit %1").arg(i); });
        compacted = Inode() != firstInode;
    }
    ASSERT_TRUE(compacted);
    EXPECT_TRUE(IsPacketOnly());
    // 20 filled rows and the deleted one used up the IDs 1 to 21, so 22 comes next.
    EXPECT_EQ(table.NextId(), kFilledRows + 2);
    ExpectStoreHolds(table.Rows(), table.NextId(), "after compaction");
    table.Append(TextItem(QStringLiteral("after compaction")));
    EXPECT_FALSE(IsPacketOnly()) << "records again after the fresh file";
    ExpectStoreHolds(table.Rows(), table.NextId(), "a record after compaction");
}

TEST_F(ItemStoreRecordsTest, TheEndOfASessionAndTheNextOpenLeaveAFileWithoutRecords)
{
    std::vector<ClipboardItem> rows;
    {
        ItemTable table;
        ItemStore store(table, m_folder);
        store.Open();
        store.SetBackgroundSaving(true);
        FillInOneWrite(table, store);
        store.WaitForSaves();
        table.Edit(1, [](ClipboardItem& item) { item.Favorite = true; });
        store.WaitForSaves();
        // Makes sure there is a record to tidy away; otherwise the check after the shutdown would
        // prove nothing.
        ASSERT_FALSE(IsPacketOnly());
        QString report;
        // The end of the session folds the records into one fresh packet, and an empty report
        // means there was nothing to tell the user.
        EXPECT_TRUE(store.FinishForShutdown(&report));
        EXPECT_TRUE(report.isEmpty()) << report.toStdString();
        EXPECT_TRUE(IsPacketOnly());
        ExpectStoreHolds(table.Rows(), table.NextId(), "after the end of the session");
        table.Delete(0); // after the end: not written
    }
    {
        ItemTable table;
        ItemStore store(table, m_folder);
        store.Open();
        // This session adds a record and ends without FinishForShutdown, so the next Open is the
        // one that has to write the file afresh.
        table.Delete(0);
        ASSERT_FALSE(IsPacketOnly());
        rows = table.Rows();
    }
    ItemTable table;
    ItemStore store(table, m_folder);
    ASSERT_EQ(store.Open().status, StoreLoadStatus::Loaded);
    EXPECT_TRUE(IsPacketOnly()) << "a store with records is written afresh when it is opened";
    EXPECT_TRUE(table.Rows() == rows);
    // No row was added after the fill, and deletions do not lower the next identifier, so it is
    // still 21.
    ExpectStoreHolds(rows, kFilledRows + 1, "after the next open");
}

TEST_F(ItemStoreRecordsTest, AStoreOfOnePacketLoadsUnchangedAndTakesRecords)
{
    std::vector<ClipboardItem> rows;
    for (int i = 0; i < 5; ++i) {
        ClipboardItem item = TextItem(QStringLiteral("written before records %1").arg(i));
        // The IDs are 3, 5, 7, 9 and 11 and the next one is 20, so neither can be had by counting
        // rows or adding one to the highest ID; both must come from the file.
        item.ID = 3 + i * 2;
        rows.push_back(item);
    }
    // Put together without an ItemStore, so the test also pins down the packet on its own, before
    // a store has touched the file.
    const QByteArray packet = EncipherBytes(EncodeItemPacket(rows, 20));
    ASSERT_TRUE(WriteFileAtomically(StorePath(), packet));
    ExpectStoreHolds(rows, 20, "as written");

    ItemTable table;
    ItemStore store(table, m_folder);
    ASSERT_EQ(store.Open().status, StoreLoadStatus::Loaded);
    EXPECT_TRUE(table.Rows() == rows);
    EXPECT_EQ(FileBytes(), packet) << "opening converts nothing";
    table.Append(TextItem(QStringLiteral("first record")));
    // The first new row takes the next identifier stored in the packet.
    EXPECT_EQ(table.Rows().back().ID, 20);
    EXPECT_TRUE(FileBytes().startsWith(packet));
    ExpectStoreHolds(table.Rows(), 21, "with a record");
}

// Records go on with the cipher stream of the file before them, whatever the installation's key:
// also with one whose register steps share key bytes.
TEST_F(ItemStoreRecordsTest, RecordsContinueTheCipherStreamOfAnyKey)
{
    const StmKey keys[] = {kDefaultStmKey, {0x1357, 0x0200, 0x0300}, {0xBEEF, 0x0301, 0x4400}};
    // The key applies to the whole process, so the old one is put back at the end for the tests
    // that follow.
    const StmKey previous = ActiveStmKey();
    int n = 0;
    for (const StmKey& key : keys) {
        SetActiveStmKey(key);
        const std::string what = "key " + std::to_string(n);
        m_folder = m_dir.path() + QStringLiteral("/key-%1/").arg(n++);
        ASSERT_TRUE(QDir().mkpath(m_folder));
        std::vector<ClipboardItem> rows;
        {
            ItemTable table;
            ItemStore store(table, m_folder);
            store.Open();
            FillInOneWrite(table, store);
            // Appends after a write by this same store. Further down the append follows an Open,
            // where the place in the cipher stream has to be found from the file that was read.
            table.Append(TextItem(QStringLiteral("after a whole write")));
            ExpectStoreHolds(table.Rows(), table.NextId(), what + ", appended after a whole write");
            QString report;
            ASSERT_TRUE(store.FinishForShutdown(&report)) << report.toStdString();
        }
        ItemTable table;
        ItemStore store(table, m_folder);
        ASSERT_EQ(store.Open().status, StoreLoadStatus::Loaded) << what;
        ASSERT_TRUE(IsPacketOnly()) << what;
        table.Edit(0, [](ClipboardItem& item) { item.Notes = QStringLiteral("after an open"); });
        table.Delete(1);
        ExpectStoreHolds(table.Rows(), table.NextId(), what + ", appended after an open");
    }
    SetActiveStmKey(previous);
}

// A batch is one finished action: its write starts when it ends, not when the event loop next
// runs, so the views that follow the change do not hold it up.
TEST_F(ItemStoreRecordsTest, AFinishedBatchIsWrittenWithoutWaitingForTheEventLoop)
{
    ItemTable table;
    ItemStore store(table, m_folder);
    store.Open();
    store.SetBackgroundSaving(true);
    FillInOneWrite(table, store);
    // Gets the first write out of the way, so that the unsaved changes below can only be those of
    // the batch.
    store.WaitForSaves();
    {
        StoreBatch batch(store);
        const int row = table.Append(TextItem(QStringLiteral("one action")));
        table.Edit(row, [](ClipboardItem& item) { ++item.TimesUsed; });
    }
    // No event runs from here on.
    QElapsedTimer waited;
    waited.start();
    // Sleeps without handling events, so a save that needed the event loop would never start. The
    // limit of 10 seconds turns that into a failed check instead of a hang.
    while (store.HasUnsavedChanges() && waited.elapsed() < 10000)
        QThread::msleep(1);
    EXPECT_FALSE(store.HasUnsavedChanges()) << "the write never started";
    ExpectStoreHolds(table.Rows(), table.NextId(), "after the action");
}

// Records on their own, before enciphering: a cut anywhere keeps the whole records before it,
// and no mutation passes for the records as written.
TEST(StoreRecordScan, CutsKeepWholeRecordsAndMutationsNeverPass)
{
    ClipboardItem first = TextItem(QStringLiteral("first 𝄞"));
    first.ID = 4;
    ClipboardItem second = TextItem(QStringLiteral("second"));
    second.ID = 9;
    // The last argument is the next identifier, which every record carries, a deletion as well.
    const QByteArray records[] = {EncodeUpsertRecord(first, 5), EncodeDeleteRecord(2, 5), EncodeUpsertRecord(second, 10)};
    QByteArray all;
    std::vector<qsizetype> ends;
    for (const QByteArray& record : records) {
        all += record;
        ends.push_back(all.size());
    }

    const StoreRecordScan whole = ScanStoreRecords(all);
    ASSERT_FALSE(whole.damaged || whole.tornTail);
    ASSERT_EQ(whole.changes.size(), 3u);
    EXPECT_EQ(whole.changes[0].item, first);
    EXPECT_EQ(whole.changes[1].kind, StoreRecordKind::Delete);
    EXPECT_EQ(whole.changes[1].id, 2);
    EXPECT_EQ(whole.changes[2].item, second);
    EXPECT_EQ(whole.changes[2].nextId, 10);

    // Begins at 0, an empty input, which is neither torn nor damaged and holds no changes.
    for (qsizetype cut = 0; cut < all.size(); ++cut) {
        const StoreRecordScan scan = ScanStoreRecords(QByteArrayView(all).first(cut));
        // A record counts when its end is at or before the cut: a cut exactly at ends[0] keeps one
        // record.
        const auto kept = static_cast<std::size_t>(
            std::count_if(ends.begin(), ends.end(), [cut](qsizetype end) { return end <= cut; }));
        EXPECT_FALSE(scan.damaged) << cut;
        EXPECT_EQ(scan.changes.size(), kept) << cut;
        // A cut on a boundary leaves no sign of a missing record, so only cuts elsewhere may
        // report a torn end: ends[0] does not, ends[0] + 1 does.
        EXPECT_EQ(scan.tornTail, cut != 0 && std::find(ends.begin(), ends.end(), cut) == ends.end()) << cut;
    }

    // The fixed seed makes every run try the same mutations, so a failing round can be repeated.
    QRandomGenerator random(2024);
    for (int round = 0; round < 3000; ++round) {
        QByteArray mutated = all;
        const int flips = 1 + static_cast<int>(random.bounded(3u));
        for (int f = 0; f < flips; ++f) {
            const auto at = static_cast<qsizetype>(random.bounded(static_cast<quint32>(mutated.size())));
            // The value lies between 1 and 255 and never is 0, so every flip really changes its
            // byte.
            mutated[at] = static_cast<char>(mutated[at] ^ (1 + random.bounded(255u)));
        }
        const StoreRecordScan scan = ScanStoreRecords(mutated);
        // Fewer changes, a damage mark or a torn end are all acceptable; three changes with
        // neither mark are not.
        EXPECT_FALSE(scan.changes.size() == 3 && !scan.damaged && !scan.tornTail) << round;
    }
}

// A record whose length was damaged claims more bytes than follow, as a record cut short does,
// and a last record whose kind turned into the other kind fails its checksum, as a torn one
// may. The record mended (its payload's own end, the other kind) passes its checksum: that tells
// it from a torn end. Only the records before it are taken; it and the ones after it are lost.
TEST(StoreRecordScan, ADamagedHeadIsToldFromATornTail)
{
    ClipboardItem first = TextItem(QStringLiteral("first"));
    first.ID = 4;
    ClipboardItem third = TextItem(QStringLiteral("third 𝄞"));
    third.ID = 9;
    // An item with nothing but an ID checks the mending on a record with very little content, and
    // as the last one it has nothing behind it.
    ClipboardItem empty;
    empty.ID = 10;
    const QByteArray records[] = {EncodeUpsertRecord(first, 5), EncodeDeleteRecord(2, 5), EncodeUpsertRecord(third, 10),
                                  EncodeUpsertRecord(empty, 11)};
    std::vector<qsizetype> starts;
    QByteArray all;
    for (const QByteArray& record : records) {
        starts.push_back(all.size());
        all += record;
    }
    // The same 8 bits that the encoder mixes into the kind byte; working them out here lets the
    // test pick just those lengths that still give a valid kind.
    const auto check = [](std::uint32_t length) {
        const std::uint32_t le = qToLittleEndian(length);
        return static_cast<std::uint8_t>(StorePacketCrc(0, QByteArrayView(reinterpret_cast<const char*>(&le), 4)));
    };
    for (std::size_t damagedRecord = 0; damagedRecord < starts.size(); ++damagedRecord) {
        const qsizetype at = starts[damagedRecord];
        const std::uint32_t length = qFromLittleEndian<std::uint32_t>(all.constData() + at + 1);
        int heads = 0;
        // Every change of one byte of the length that the kind's check lets pass.
        for (int byte = 0; byte < 4; ++byte) {
            for (std::uint32_t flip = 1; flip < 256; ++flip) {
                // byte 0 is the lowest one, stored at at + 1, so the shift here and the index used
                // for the mutation name the same byte.
                const std::uint32_t damaged = length ^ (flip << (8 * byte));
                const auto kind = static_cast<std::uint8_t>(static_cast<std::uint8_t>(all[at]) ^ check(damaged));
                // The kind byte stays as stored, so a damaged length makes another kind come out
                // of it. Anything but 1 or 2 shows the damage in the head itself and is not what
                // this test is about; neither are lengths from 0x80000000 up.
                if ((kind != 1 && kind != 2) || damaged >= 0x80000000u)
                    continue;
                ++heads;
                QByteArray mutated = all;
                mutated[at + 1 + byte] = static_cast<char>(mutated[at + 1 + byte] ^ flip);
                const StoreRecordScan scan = ScanStoreRecords(mutated);
                const std::string what = "record " + std::to_string(damagedRecord) + ", length byte "
                                         + std::to_string(byte) + " ^ " + std::to_string(flip);
                EXPECT_TRUE(scan.damaged) << what;
                EXPECT_FALSE(scan.tornTail) << what;
                EXPECT_EQ(scan.changes.size(), damagedRecord) << what;
                // Of four records, damage to the second keeps one change and loses three, the
                // intact ones behind it included.
                EXPECT_EQ(scan.lostChanges, static_cast<int>(starts.size() - damagedRecord)) << what;
            }
        }
        // Without this, a record for which no altered length passes would leave the loops above
        // with nothing checked.
        EXPECT_GT(heads, 0) << "record " << damagedRecord;
        // The kind turned into the other one passes that check too.
        QByteArray otherKind = all;
        // XOR with 3 swaps kinds 1 and 2 and leaves the length alone.
        otherKind[at] = static_cast<char>(otherKind[at] ^ 3);
        const StoreRecordScan kindScan = ScanStoreRecords(otherKind);
        EXPECT_TRUE(kindScan.damaged && !kindScan.tornTail) << "other kind, record " << damagedRecord;
        EXPECT_EQ(kindScan.changes.size(), damagedRecord) << "other kind, record " << damagedRecord;
        EXPECT_EQ(kindScan.lostChanges, static_cast<int>(starts.size() - damagedRecord)) << "other kind";
        // Cut anywhere inside the record, it is still a torn end.
        for (qsizetype cut = at + 1; cut < (damagedRecord + 1 < starts.size() ? starts[damagedRecord + 1] : all.size());
             ++cut) {
            // The bytes behind the cut are gone, so no mended reading of this record can match its
            // checksum, and it must not be taken for damage.
            const StoreRecordScan scan = ScanStoreRecords(QByteArrayView(all).first(cut));
            EXPECT_TRUE(scan.tornTail && !scan.damaged) << "cut at " << cut;
            EXPECT_EQ(scan.changes.size(), damagedRecord) << "cut at " << cut;
        }
    }
}

// Records name their row by ID: rows that came in sharing one are always written whole.
TEST_F(ItemStoreRecordsTest, RowsThatShareAnIdAreWrittenWhole)
{
    ItemTable table;
    ItemStore store(table, m_folder);
    // The three rows keep the ID that TextItem gives them, so they share one, and a record naming
    // it could not say which row it means.
    table.Reset({TextItem(QStringLiteral("a")), TextItem(QStringLiteral("b")), TextItem(QStringLiteral("c"))}, 4);
    // Each round is one batch: Protected is set on rows 0 and 2, then Favorite on rows 1 and 2,
    // then Protected is cleared on row 2. Row 2 ends up only a favorite, so a change that landed
    // on the wrong row shows in the comparison.
    for (auto [rows, fav, value] : std::vector<std::tuple<std::vector<int>, bool, bool>>{
             {{0, 2}, false, true}, {{1, 2}, true, true}, {{2}, false, false}}) {
        StoreBatch batch(store);
        for (int row : rows)
            table.Edit(row, [&](ClipboardItem& item) { (fav ? item.Favorite : item.Protected) = value; });
    }
    store.WaitForSaves();
    // Not a single record may follow the packet, even though these small edits would otherwise be
    // appended.
    EXPECT_TRUE(IsPacketOnly());
    ExpectStoreHolds(table.Rows(), table.NextId(), "after three edits of rows without IDs of their own");
}
