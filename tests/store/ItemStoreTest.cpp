/*
 * Drives the item store against real files: tests fill an ItemTable that an ItemStore writes out,
 * or forge a packet by hand, then check what loading, reopening or reading row by row makes of the
 * bytes. The fixture supplies a temporary folder and swaps the wait between write retries for a
 * counter. Once an ItemStore is built over a table, later table changes reach the disk without an
 * explicit save. With background saving on, a test must wait for the saves, or use a call that
 * flushes them, before it looks at the file. Messages for the user are caught by a sink created
 * ahead of the store.
 */
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/TmpfsMount.h"
#include "common/StmCipher.h"
#include "store/ItemStore.h"
#include "store/StoreTestSupport.h"
#include "support/RecordingMessageSink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// Stores created in a test body are destroyed before TearDown runs, and the temporary folder goes
// last, with the fixture. A write made while a store is being destroyed therefore still finds its
// folder and the counting waiter.
class ItemStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A wait falls between two tries of the same save, so a save that fails three times adds
        // two to m_waits.
        SetStoreRetryWaiter([this](int) { ++m_waits; });
        // The slash is needed because StorePath joins folder and file name without adding a
        // separator.
        m_folder = m_dir.path() + QStringLiteral("/");
    }
    void TearDown() override
    {
        // The waiter installed in SetUp captures this fixture and outlives it, so it has to be
        // replaced before the fixture is destroyed, or a later retry would write through a
        // dangling pointer.
        SetStoreRetryWaiter([](int) {});
    }

    QString StorePath() const { return m_folder + QLatin1String(kStoreFileName); }

    // The rows of the file on disk, decoded from scratch: its packet with the change records
    // after it applied.
    DecodedPacket ReadBack() const
    {
        // EXPECT is used here instead of ASSERT because the function returns a value, and ASSERT
        // compiles only in functions returning void. After a failed read the caller gets an
        // incomplete packet along with the reported failure.
        QByteArray cipher;
        EXPECT_TRUE(ReadWholeFile(StorePath(), &cipher));
        DecodedPacket packet;
        QString error;
        qsizetype packetSize = 0;
        EXPECT_TRUE(DecodeStorePacketPrefix(DecipherBytes(cipher), &packet, &packetSize, &error)) << error.toStdString();
        // The packet prefix supplies the stored field list and the compatible flag, but its rows
        // predate the change records. Rows and next identifier are therefore taken from a full
        // load and put over the decoded ones.
        ItemTable table;
        // Write-back is off so that looking at the file cannot change it: an old schema on disk
        // stays old and the caller sees what was really there.
        const StoreLoadResult loaded = LoadItemStore(table, m_folder, {.writeBackConversion = false});
        EXPECT_EQ(loaded.status, StoreLoadStatus::Loaded) << loaded.error.toStdString();
        packet.items = table.Rows();
        packet.nextId = table.NextId();
        return packet;
    }

    // Whether the file is one packet without change records after it.
    bool IsPacketOnly() const
    {
        QByteArray cipher;
        EXPECT_TRUE(ReadWholeFile(StorePath(), &cipher));
        DecodedPacket packet;
        // This decoder rejects bytes following the packet, whereas the prefix decoder used in
        // ReadBack accepts them and reports where the packet ended.
        return DecodeStorePacket(DecipherBytes(cipher), &packet, nullptr);
    }

    // Takes the packet unenciphered and enciphers it on the way out. A failed ASSERT leaves this
    // helper but not the calling test, which goes on with the failure recorded.
    void WriteStoreFile(const QByteArray& plainPacket)
    {
        ASSERT_TRUE(WriteFileAtomically(StorePath(), EncipherBytes(plainPacket)));
    }

    // The stored rows as ForEachStoredItem hands them on, stopping after `until` rows.
    StoreLoadResult RowsReadOneByOne(std::size_t until = SIZE_MAX)
    {
        // Cleared so that the list holds the rows of the latest call, even when one test reads
        // several times.
        m_handedOn.clear();
        return ForEachStoredItem(m_folder, [&](const ClipboardItem& item) {
            m_handedOn.push_back(item);
            // The row is stored before the count is compared, so a limit of 7 keeps seven rows and
            // returns false on the seventh (7 < 7). A limit of 0 would still take one row.
            return m_handedOn.size() < until;
        });
    }

    QTemporaryDir m_dir;
    QString m_folder;
    // Counts from zero in each test, since the test framework builds a new fixture object for each
    // one.
    int m_waits = 0;
    std::vector<ClipboardItem> m_handedOn;
};

// A row of the item table as values of its fields, in declared order.
std::vector<QVariant> RowValues(const ClipboardItem& item)
{
    std::vector<QVariant> row;
    // Relies on the ItemField values running from 0 without gaps and in the order of
    // ItemFieldDefs. Callers pair these values with field definitions by position, so a differing
    // order would put values under the wrong names.
    for (int f = 0; f < kItemFieldCount; ++f)
        row.push_back(item.Value(static_cast<ItemField>(f)));
    return row;
}

// A store as an older version wrote it: the item table's fields without one of them, with
// stored identifiers that must not survive a conversion.
PacketTable OlderSchemaTable(const QString& droppedField, int rowCount)
{
    PacketTable table;
    // Positions of the surviving fields in the full definition list. Dropping the field at
    // position 2 of five would leave 0, 1, 3, 4, and the rows below are cut down with the same
    // positions, so fields and values stay aligned. A name that matches no field drops nothing.
    std::vector<std::size_t> kept;
    for (std::size_t f = 0; f < ItemFieldDefs().size(); ++f) {
        if (ItemFieldDefs()[f].name != droppedField) {
            table.fields.push_back(ItemFieldDefs()[f]);
            kept.push_back(f);
        }
    }
    for (int r = 0; r < rowCount; ++r) {
        ClipboardItem item = TextItem(QStringLiteral("old %1").arg(r), 1000 + r);
        // Three rows get identifiers 50, 60 and 70, which cannot be confused with the 1, 2, 3 a
        // conversion hands out.
        item.ID = 50 + r * 10;
        item.TimesUsed = r + 3;
        item.Notes = QStringLiteral("note %1").arg(r);
        const std::vector<QVariant> all = RowValues(item);
        std::vector<QVariant> row;
        for (std::size_t f : kept)
            row.push_back(all[f]);
        table.rows.push_back(row);
    }
    // One step past the last identifier: 80 for three rows. Carrying this counter over by mistake
    // would show in the first row appended after a conversion.
    table.nextId = 50 + rowCount * 10;
    return table;
}

} // namespace

TEST_F(ItemStoreTest, EveryFieldSurvivesSaveAndLoadWithItsIdentifiers)
{
    ItemTable table;
    ItemStore store(table, m_folder);
    ClipboardItem full;
    // Covers three kinds of text: letters within Latin-1, the euro sign outside it, and a
    // character that takes two UTF-16 units.
    full.Caption = QStringLiteral("Grüße € 𝄞");
    full.TheContent = QStringLiteral("line 1\r\nline 2\r\n\t\"quoted\"");
    // Too large for 32 bits, as are the use count and the reminder date below, so a narrowing
    // anywhere on the way to disk and back would change the value.
    full.LastUsed = 1'765'000'000'123LL;
    full.CopiedFrom = QStringLiteral("https://example.org/page");
    full.Group = QStringLiteral("Work");
    full.ContentType = 9;
    full.Protected = true;
    full.Favorite = true;
    full.TimesUsed = 1LL << 40;
    full.ApplicationName = QStringLiteral("firefox-esr");
    full.ReminderDate = 1'800'000'000'000LL;
    // Exactly representable in binary (12 + 5/8), so the equality check on the whole row needs no
    // tolerance.
    full.ItemSize = 12.625;
    full.WithReminder = 4;
    full.EventType = 2;
    full.Notes = QStringLiteral("remember");
    table.Append(TextItem(QStringLiteral("first")));
    table.Append(full);
    table.Delete(0); // the table keeps ID 2 for the second row

    // A second table is loaded from the file, so the comparison cannot be satisfied by rows still
    // in memory.
    ItemTable loaded;
    const StoreLoadResult result = LoadItemStore(loaded, m_folder);
    ASSERT_EQ(result.status, StoreLoadStatus::Loaded) << result.error.toStdString();
    ASSERT_EQ(loaded.RowCount(), 1);
    // The table numbered its own row, so the local original needs the same identifier before whole
    // rows can be compared. It was the second one appended, hence 2, and the next free one is 3.
    full.ID = 2;
    EXPECT_EQ(loaded.Row(0), full);
    EXPECT_EQ(loaded.NextId(), 3) << "a deleted last ID is not given again after a reload";
}

TEST_F(ItemStoreTest, MissingFileGivesAnEmptyTable)
{
    ItemTable table;
    // No ItemStore watches this table, so the row exists in memory alone. It shows that a missing
    // file empties the table instead of leaving earlier rows in it.
    table.Append(TextItem(QStringLiteral("stale")));
    const StoreLoadResult result = LoadItemStore(table, m_folder);
    EXPECT_EQ(result.status, StoreLoadStatus::Missing);
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_FALSE(QFile::exists(StorePath()));
}

// Follows a conversion through Open: fields are matched by name, rows are renumbered, and the
// result replaces the old file before Open returns.
TEST_F(ItemStoreTest, StoreWithOneFieldFewerConvertsByNameAndIsWrittenBackAtOnce)
{
    // The packet has three rows with identifiers 50, 60 and 70 and no Notes field, although the
    // rows were built with notes. An empty Notes after loading thus comes from the missing field.
    WriteStoreFile(EncodePacketTable(OlderSchemaTable(QStringLiteral("Notes"), 3)));

    ItemTable table;
    ItemStore store(table, m_folder);
    const StoreLoadResult result = store.Open();
    ASSERT_EQ(result.status, StoreLoadStatus::Converted) << result.error.toStdString();
    EXPECT_TRUE(result.convertedSaved);
    ASSERT_EQ(table.RowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        const ClipboardItem& item = table.Row(r);
        EXPECT_EQ(item.ID, r + 1) << "new identifiers in stored order";
        EXPECT_EQ(item.TheContent, QStringLiteral("old %1").arg(r));
        EXPECT_EQ(item.LastUsed, 1000 + r);
        EXPECT_EQ(item.TimesUsed, r + 3);
        EXPECT_TRUE(item.Notes.isEmpty()) << "a field the old store lacks stays empty";
    }
    const DecodedPacket onDisk = ReadBack();
    EXPECT_TRUE(onDisk.compatible);
    // The file now carries the full field list, so a later load finds a matching schema and has
    // nothing to convert.
    EXPECT_EQ(onDisk.fields, ItemFieldDefs());
    ASSERT_EQ(onDisk.items.size(), 3u);
    EXPECT_EQ(onDisk.items[2].ID, 3);
    // Append returns the row's position, 3, while the identifier is 4. Numbering goes on from the
    // converted rows 1 to 3 and not from the counter of 80 in the old file.
    EXPECT_EQ(table.Append(TextItem(QStringLiteral("new"))), 3);
    EXPECT_EQ(table.Row(3).ID, 4);
}

// Identifiers tell the two outcomes apart: a matching schema keeps the stored ones, a conversion
// numbers from 1.
TEST_F(ItemStoreTest, SchemaMatchDecidesBetweenKeepingAndConverting)
{
    struct Case {
        const char* name;
        std::function<void(PacketTable&)> change;
        StoreLoadStatus status;
    };
    const Case cases[] = {
        {"same fields", [](PacketTable&) {}, StoreLoadStatus::Loaded},
        {"same fields in another order",
         [](PacketTable& t) {
             // Definitions and values are swapped together, so each value stays under its own
             // name. Fields are matched by name, and another order alone is no reason to convert.
             std::swap(t.fields[1], t.fields[4]);
             for (auto& row : t.rows)
                 std::swap(row[1], row[4]);
         },
         StoreLoadStatus::Loaded},
        {"a field of another size", [](PacketTable& t) { t.fields[1].size = 100; }, StoreLoadStatus::Converted},
        {"an extra field",
         [](PacketTable& t) {
             // Each row gets a value for the added field as well, since a row must have as many
             // values as the packet has fields. The load then has to drop this column, because the
             // item table has no such field.
             t.fields.push_back({QStringLiteral("Colour"), FieldType::WideString, 20});
             for (auto& row : t.rows)
                 row.emplace_back(QStringLiteral("red"));
         },
         StoreLoadStatus::Converted},
    };
    for (const Case& c : cases) {
        PacketTable packet;
        packet.fields = ItemFieldDefs();
        for (int r = 0; r < 2; ++r) {
            ClipboardItem item = TextItem(QStringLiteral("row %1").arg(r));
            // Identifiers 7 and 8, with 9 as the next, differ from the 1 and 2 of a conversion.
            // That makes firstId below either 7 or 1.
            item.ID = 7 + r;
            packet.rows.push_back(RowValues(item));
        }
        packet.nextId = 9;
        c.change(packet);
        WriteStoreFile(EncodePacketTable(packet));

        ItemTable table;
        // Without write-back the load has no effect on the file, and the next case overwrites it
        // with a packet of its own.
        const StoreLoadResult result = LoadItemStore(table, m_folder, {.writeBackConversion = false});
        ASSERT_EQ(result.status, c.status) << c.name << ": " << result.error.toStdString();
        ASSERT_EQ(table.RowCount(), 2) << c.name;
        const std::int32_t firstId = c.status == StoreLoadStatus::Loaded ? 7 : 1;
        EXPECT_EQ(table.Row(0).ID, firstId) << c.name;
        EXPECT_EQ(table.Row(1).ID, firstId + 1) << c.name;
        EXPECT_EQ(table.Row(1).TheContent, QStringLiteral("row 1")) << c.name;
        // The source name was set by TextItem and not by this test. After the reordering case it
        // also proves that the swapped columns found their way back to the right fields.
        EXPECT_EQ(table.Row(1).CopiedFrom, QStringLiteral("Terminal")) << c.name;
    }
}

// Background saving is off here, so a change is on disk as soon as the table call returns and can
// be read back straight away.
TEST_F(ItemStoreTest, EveryPostAndDeleteRewritesTheFileButABatchWritesOnce)
{
    ItemTable table;
    ItemStore store(table, m_folder);
    store.Open();
    table.Append(TextItem(QStringLiteral("a")));
    EXPECT_EQ(ReadBack().items.size(), 1u);
    table.Edit(0, [](ClipboardItem& item) { item.Favorite = true; });
    EXPECT_TRUE(ReadBack().items[0].Favorite);

    {
        // Writing is put off until this object goes out of scope. At the check inside the block
        // the table holds two rows, b and c, while the file still has the single row a.
        StoreBatch batch(store);
        table.Append(TextItem(QStringLiteral("b")));
        table.Append(TextItem(QStringLiteral("c")));
        table.Delete(0);
        EXPECT_EQ(ReadBack().items.size(), 1u) << "nothing written before the action ends";
    }
    const DecodedPacket after = ReadBack();
    ASSERT_EQ(after.items.size(), 2u);
    EXPECT_EQ(after.items[0].TheContent, QStringLiteral("b"));
}

TEST_F(ItemStoreTest, UndecodableStoreIsKeptAsideAndTheProgramStartsEmpty)
{
    RecordingMessageSink sink;
    // The text is enciphered like a real store, so deciphering gives it back unchanged and it is
    // the packet decoder that must turn it down.
    const QByteArray garbage = EncipherBytes("this is not an item store at all");
    ASSERT_TRUE(WriteFileAtomically(StorePath(), garbage));

    ItemTable table;
    ItemStore store(table, m_folder);
    const StoreLoadResult result = store.Open();
    EXPECT_EQ(result.status, StoreLoadStatus::Undecodable);
    EXPECT_EQ(table.RowCount(), 0);
    // The path has to exist before the checks below can read from it, so an empty one ends the
    // test.
    ASSERT_FALSE(store.KeptAsidePath().isEmpty());
    EXPECT_TRUE(QFileInfo(store.KeptAsidePath()).fileName().contains(QStringLiteral("unreadable")));
    QByteArray kept;
    ASSERT_TRUE(ReadWholeFile(store.KeptAsidePath(), &kept));
    EXPECT_EQ(kept, garbage);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].contains(store.KeptAsidePath()));

    // The first change after the failure creates a new store under the usual name. The set-aside
    // file has another name and must come through this write unchanged.
    table.Append(TextItem(QStringLiteral("fresh")));
    EXPECT_EQ(ReadBack().items.size(), 1u);
    ASSERT_TRUE(ReadWholeFile(store.KeptAsidePath(), &kept));
    EXPECT_EQ(kept, garbage) << "the kept file is never overwritten";
}

// A store of a later packet version was written by a newer build: it is no damage, so it is
// neither set aside nor overwritten; the history starts empty with saving off, and the user is
// told why. A version this build never wrote (0) is damage like any other.
TEST_F(ItemStoreTest, AStoreOfANewerVersionIsRefusedAndLeftAsItIs)
{
    struct Case {
        std::uint16_t version;
        bool newer;
    };
    // The versions tried are the one just above the current, the highest a 16-bit field can hold,
    // and 0.
    for (const Case c : {Case{std::uint16_t(kStorePacketVersion + 1), true}, Case{0xFFFF, true}, Case{0, false}}) {
        const std::string what = "version " + std::to_string(c.version);
        QTemporaryDir dir;
        // Points the fixture's helpers at a new folder for each case, so a file set aside in one
        // case cannot show up in the directory listing of another.
        m_folder = dir.path() + QStringLiteral("/");
        QByteArray plain = EncodeItemPacket({TextItem(QStringLiteral("written by another version"))}, 2);
        // The version is a 16-bit little-endian number at byte 4, covered by the checksum in the
        // last four bytes. Without the new checksum below, the packet would count as damaged
        // whatever its version, and the newer case would not be tested.
        qToLittleEndian(c.version, plain.data() + 4);
        // Sound as that version writes it: its checksum matches.
        qToLittleEndian(StorePacketCrc(0, QByteArrayView(plain).first(plain.size() - 4)), plain.data() + plain.size() - 4);
        WriteStoreFile(plain);
        // Enciphering the same bytes twice gives the same result, so this stands for the file's
        // content without reading it back.
        const QByteArray before = EncipherBytes(plain);

        ItemTable looked;
        // Loading and row-by-row reading have to agree on the verdict, and both are tried before
        // Open, which may move the file.
        const StoreLoadResult read = LoadItemStore(looked, m_folder);
        EXPECT_EQ(read.status, c.newer ? StoreLoadStatus::Unreadable : StoreLoadStatus::Undecodable) << what;
        EXPECT_EQ(RowsReadOneByOne().status, c.newer ? StoreLoadStatus::Unreadable : StoreLoadStatus::Undecodable)
            << what;
        EXPECT_TRUE(m_handedOn.empty()) << what;

        RecordingMessageSink sink;
        ItemTable table;
        ItemStore store(table, m_folder);
        const StoreLoadResult result = store.Open();
        EXPECT_EQ(table.RowCount(), 0) << what;
        ASSERT_EQ(sink.messages().size(), 1) << what;
        // Version 0 takes the route of ordinary damage: the file is set aside, one message is
        // shown, and the checks for an untouched file below do not apply.
        if (!c.newer) {
            EXPECT_EQ(result.status, StoreLoadStatus::Undecodable) << what;
            EXPECT_FALSE(store.KeptAsidePath().isEmpty()) << what;
            continue;
        }
        EXPECT_EQ(result.status, StoreLoadStatus::Unreadable) << what;
        EXPECT_TRUE(result.error.contains(QStringLiteral("store format %1").arg(c.version))) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(QStringLiteral("newer version"))) << result.error.toStdString();
        EXPECT_TRUE(sink.messages()[0].contains(result.error)) << sink.messages()[0].toStdString();
        EXPECT_TRUE(store.KeptAsidePath().isEmpty()) << what << ": never set aside as damaged";
        EXPECT_TRUE(store.SavingBlocked()) << what;
        // With saving blocked this row stays in memory. Had it been written, the comparison with
        // the original bytes would fail.
        table.Append(TextItem(QStringLiteral("copied meanwhile")));
        QByteArray after;
        ASSERT_TRUE(ReadWholeFile(StorePath(), &after));
        EXPECT_EQ(after, before) << what << ": the file is left as it is";
        // The folder must hold the store and nothing else, which also rules out a copy or
        // temporary file under another name.
        EXPECT_EQ(QDir(m_folder).entryList(QDir::Files), QStringList{QLatin1String(kStoreFileName)}) << what;
    }
}

TEST_F(ItemStoreTest, DamageAnywhereInThePacketIsFoundNotLoaded)
{
    ItemTable table;
    ItemStore store(table, m_folder);
    {
        // One write: a packet without change records.
        StoreBatch batch(store);
        for (int i = 0; i < 20; ++i)
            table.Append(TextItem(QStringLiteral("item %1").arg(i)));
    }
    ASSERT_TRUE(IsPacketOnly());
    QByteArray cipher;
    ASSERT_TRUE(ReadWholeFile(StorePath(), &cipher));
    // Positions at the start, in the middle and close to the end are tried one at a time.
    for (const qsizetype position : {qsizetype(0), cipher.size() / 2, cipher.size() - 5, cipher.size() - 1}) {
        QByteArray damaged = cipher;
        // Flipping one bit guarantees a byte different from the original. Each round starts from
        // the intact copy, so damage does not add up.
        damaged[position] = static_cast<char>(damaged[position] ^ 0x40);
        ASSERT_TRUE(WriteFileAtomically(StorePath(), damaged));
        ItemTable loaded;
        EXPECT_EQ(LoadItemStore(loaded, m_folder).status, StoreLoadStatus::Undecodable) << position;
        // To hand on no row at all, the reader has to check the whole file before it gives out the
        // first one, even when the damage sits at the very end.
        EXPECT_EQ(RowsReadOneByOne().status, StoreLoadStatus::Undecodable) << position;
        EXPECT_TRUE(m_handedOn.empty()) << "no row of a damaged file is handed on, damage at " << position;
    }
    // The last seven bytes are missing, as after a write that broke off, so the checksum cannot be
    // where the decoder expects it.
    ASSERT_TRUE(WriteFileAtomically(StorePath(), cipher.left(cipher.size() - 7)));
    ItemTable truncated;
    EXPECT_EQ(LoadItemStore(truncated, m_folder).status, StoreLoadStatus::Undecodable);
    EXPECT_EQ(RowsReadOneByOne().status, StoreLoadStatus::Undecodable);
    EXPECT_TRUE(m_handedOn.empty());
}

TEST_F(ItemStoreTest, ReadingRowByRowGivesWhatLoadingGives)
{
    ItemTable table;
    ItemStore store(table, m_folder);
    // All 3000 rows go out in one write when the batch ends, instead of one write per append.
    store.BeginBatch();
    for (int i = 0; i < 3000; ++i) {
        // Rows far longer than the reading window, a caption that is the start of the content,
        // and text beyond Latin-1 among ordinary rows.
        QString text = QStringLiteral("row %1 Grüße 𝄞 ").arg(i);
        // True for i = 5, 1002, 1999 and 2996. The length includes i, so the four long rows differ
        // in size, from 400,005 added characters upward.
        if (i % 997 == 5)
            text += QString(400'000 + i, QChar(u'ß'));
        ClipboardItem item = TextItem(text + QStringLiteral("\r\n"), 1000 + i);
        item.Caption = text.left(40);
        // Every third row has a group and the others an empty one, which mixes empty and filled
        // fields from row to row.
        item.Group = i % 3 ? QString() : QStringLiteral("Work");
        table.Append(item);
    }
    store.EndBatch();
    ItemTable loaded;
    ASSERT_EQ(LoadItemStore(loaded, m_folder).status, StoreLoadStatus::Loaded);

    const StoreLoadResult result = RowsReadOneByOne();
    ASSERT_EQ(result.status, StoreLoadStatus::Loaded) << result.error.toStdString();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both lists, long rows included.
    EXPECT_TRUE(m_handedOn == loaded.Rows()) << m_handedOn.size() << " rows handed on";

    // Stopping early is no error: the status is the same as after a full read. The seventh row
    // handed on is the one at position 6.
    EXPECT_EQ(RowsReadOneByOne(7).status, StoreLoadStatus::Loaded);
    ASSERT_EQ(m_handedOn.size(), 7u) << "the receiver stops the reading";
    EXPECT_EQ(m_handedOn.back(), loaded.Row(6));

    WriteStoreFile(EncodePacketTable(OlderSchemaTable(QStringLiteral("Notes"), 3)));
    // Converted here reports that the store would need a conversion. The reader does not perform
    // one, so no row is handed on.
    EXPECT_EQ(RowsReadOneByOne().status, StoreLoadStatus::Converted);
    EXPECT_TRUE(m_handedOn.empty()) << "a store of other fields has to be loaded whole";
    ASSERT_TRUE(QFile::remove(StorePath()));
    EXPECT_EQ(RowsReadOneByOne().status, StoreLoadStatus::Missing);
}

TEST_F(ItemStoreTest, FailedWritesKeepThePreviousFileAndTellTheUserOnce)
{
    RecordingMessageSink sink;
    ItemTable table;
    ItemStore store(table, m_folder);
    table.Append(TextItem(QStringLiteral("kept")));
    QByteArray before;
    // With one row saved, these bytes are the state that both failing writes must leave behind.
    ASSERT_TRUE(ReadWholeFile(StorePath(), &before));

    // A file-size limit makes the write fail part-way, as a full disk would.
    struct rlimit original {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Once it is
    // ignored, the write call fails with an error the store can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = original;
    // Leaves 64 bytes beyond the current file, far too few for a row of 4000 characters. Just the
    // soft limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = static_cast<rlim_t>(before.size() + 64);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    table.Append(TextItem(QString(4000, QLatin1Char('x'))));
    table.Append(TextItem(QString(4000, QLatin1Char('y'))));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
    std::signal(SIGXFSZ, oldHandler);

    QByteArray after;
    ASSERT_TRUE(ReadWholeFile(StorePath(), &after));
    EXPECT_EQ(after, before) << "the previous file is intact";
    // Three tries have two waits between them, and two failed saves make 2 × 2 = 4.
    EXPECT_EQ(m_waits, 4) << "two saves, each tried three times";
    ASSERT_EQ(sink.messages().size(), 1) << "told once, not per change";
    EXPECT_EQ(table.RowCount(), 3) << "the rows stay in memory";
    const QStringList leftovers = QDir(m_folder).entryList(QDir::Files);
    EXPECT_EQ(leftovers, QStringList{QLatin1String(kStoreFileName)}) << "no temporary files left";

    // The limit is gone, so the next change saves normally. The file then has three rows, which
    // shows that the two rows from the failed saves were written along with the edit.
    table.Edit(0, [](ClipboardItem& item) { item.Notes = QStringLiteral("saved now"); });
    const DecodedPacket packet = ReadBack();
    ASSERT_EQ(packet.items.size(), 3u);
    EXPECT_EQ(packet.items[0].Notes, QStringLiteral("saved now"));
    EXPECT_EQ(sink.messages().size(), 1);
}

TEST_F(ItemStoreTest, BackgroundSavingEndsWithTheNewestRowsOnDisk)
{
    ItemTable table;
    ItemStore store(table, m_folder);
    store.SetBackgroundSaving(true);
    for (int i = 0; i < 50; ++i) {
        table.Append(TextItem(QStringLiteral("burst %1").arg(i)));
        // Events run at i = 0, 10, 20, 30 and 40, so writes and new changes overlap in varying
        // states of the table.
        if (i % 10 == 0)
            QCoreApplication::processEvents(); // let some writes start in the middle of the burst
    }
    table.Edit(0, [](ClipboardItem& item) { item.Notes = QStringLiteral("last change"); });
    // Returns once the outstanding writes are done. Reading the file before that could find an
    // older state of the burst.
    store.WaitForSaves();
    const DecodedPacket packet = ReadBack();
    ASSERT_EQ(packet.items.size(), 50u);
    EXPECT_EQ(packet.items[49].TheContent, QStringLiteral("burst 49"));
    EXPECT_EQ(packet.items[0].Notes, QStringLiteral("last change"));

    // A save made at once is never overtaken by an older one still waiting.
    table.Append(TextItem(QStringLiteral("queued")));
    // Position 50 is the row just queued, the 51st.
    table.Edit(50, [](ClipboardItem& item) { item.Notes = QStringLiteral("newest"); });
    // This save is made directly while the queued one is still waiting. The events run afterwards
    // give the older request its chance to overwrite the file, and the note must survive that.
    ASSERT_TRUE(store.SaveItemStore());
    QCoreApplication::processEvents();
    store.WaitForSaves();
    EXPECT_EQ(ReadBack().items.back().Notes, QStringLiteral("newest"));
}

// A conversion lets events run between rows; none of them may find the store lock taken, or a
// save reached from one would wait for this very thread for ever.
TEST_F(ItemStoreTest, AConversionLetsEventsRunWithoutHoldingTheStoreLock)
{
    WriteStoreFile(EncodePacketTable(OlderSchemaTable(QStringLiteral("Notes"), 3)));
    int eventsRun = 0;
    int lockFree = 0;
    // A queued call runs when this thread processes events, and the test does not do so itself. A
    // count of 1 after loading therefore proves that the conversion did.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] {
        ++eventsRun;
        // The event runs on the converting thread, so a blocking lock would hang the test if the
        // conversion held it. A failed try shows up as a count of 0 instead.
        if (StoreLock().tryLock()) {
            ++lockFree;
            StoreLock().unlock();
        }
    }, Qt::QueuedConnection);

    ItemTable table;
    const StoreLoadResult result = LoadItemStore(table, m_folder, {.writeBackConversion = false});
    ASSERT_EQ(result.status, StoreLoadStatus::Converted) << result.error.toStdString();
    EXPECT_EQ(table.RowCount(), 3);
    ASSERT_EQ(eventsRun, 1) << "the conversion let the event run";
    EXPECT_EQ(lockFree, 1) << "and the store lock was free meanwhile";
}

// While Open reads, the table about to be replaced is never written: a save asked for by an
// event during a conversion leaves the file as it is, and the converted rows are written after.
TEST_F(ItemStoreTest, NothingOfTheOldTableIsWrittenWhileOpenConverts)
{
    const QByteArray older = EncodePacketTable(OlderSchemaTable(QStringLiteral("Notes"), 3));
    WriteStoreFile(older);
    ItemTable table;
    ItemStore store(table, m_folder);
    // A row that is not in the file, so writing this table by mistake would leave clearly
    // different bytes on disk.
    table.Reset({TextItem(QStringLiteral("of the folder before"))}, 2);

    bool eventRan = false;
    // Starts as true so that the test fails, rather than passes unnoticed, if the event leaves
    // before it has tried to save.
    bool savedMeanwhile = true;
    QByteArray onDiskMeanwhile;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] {
        eventRan = true;
        if (!StoreLock().tryLock())
            return; // would wait for ever: the check above fails for it
        StoreLock().unlock();
        // The save has to refuse and return false while Open is still reading. The file is read
        // right after it, still in the middle of the conversion.
        savedMeanwhile = store.SaveItemStore();
        ReadWholeFile(StorePath(), &onDiskMeanwhile);
    }, Qt::QueuedConnection);

    const StoreLoadResult result = store.Open();
    ASSERT_TRUE(eventRan);
    ASSERT_EQ(result.status, StoreLoadStatus::Converted) << result.error.toStdString();
    EXPECT_FALSE(savedMeanwhile);
    EXPECT_EQ(onDiskMeanwhile, EncipherBytes(older)) << "the file was not replaced during the conversion";
    EXPECT_TRUE(result.convertedSaved);
    const DecodedPacket after = ReadBack();
    ASSERT_EQ(after.items.size(), 3u);
    EXPECT_EQ(after.items[0].TheContent, QStringLiteral("old 0"));
}

// The table a conversion is about to replace takes nothing meanwhile: the hold the program gave
// is held from before the first event the conversion lets run until the new rows are in place.
TEST_F(ItemStoreTest, OpenConvertsUnderTheHoldItWasGiven)
{
    WriteStoreFile(EncodePacketTable(OlderSchemaTable(QStringLiteral("Notes"), 3)));
    ItemTable table;
    // The single old row makes the moment of each callback visible: a table still at 1 row has not
    // been replaced, one at 3 has.
    table.Reset({TextItem(QStringLiteral("of the folder before"))}, 2);
    ItemStore store(table, m_folder);
    int held = 0;
    QStringList seen;
    WorkHold hold;
    hold.holdCaptures = [&] {
        ++held;
        seen << QStringLiteral("hold, %1 rows").arg(table.RowCount());
    };
    hold.releaseCaptures = [&] {
        --held;
        seen << QStringLiteral("release, %1 rows").arg(table.RowCount());
    };
    store.SetWorkHold(hold);
    // Queued before Open, so it runs at the conversion's first chance and records whether the hold
    // was already in force.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { seen << QStringLiteral("event, held %1").arg(held); },
                              Qt::QueuedConnection);

    const StoreLoadResult result = store.Open();
    ASSERT_EQ(result.status, StoreLoadStatus::Converted) << result.error.toStdString();
    // The order matters as much as the entries: hold with the old row, then the event under the
    // hold, then release with the new rows in place. Releasing earlier would let a captured item
    // land in a table about to be discarded.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("hold, 1 rows"), QStringLiteral("event, held 1"),
                                 QStringLiteral("release, 3 rows")}));
    EXPECT_EQ(held, 0);

    // A store that needs no conversion lets no event run, and holds nothing.
    seen.clear();
    // The first Open wrote the converted rows back, so this one finds a matching schema and loads
    // it directly.
    store.Open();
    EXPECT_TRUE(seen.isEmpty()) << seen.join(QStringLiteral("; ")).toStdString();
}

TEST_F(ItemStoreTest, SwitchingTheDataFolderWritesPendingChangesToTheOldFolderFirst)
{
    QTemporaryDir otherDir;
    const QString other = otherDir.path() + QStringLiteral("/");
    ItemTable table;
    ItemStore store(table, m_folder);
    store.Open();
    // From here on a change is written later, from the event loop, so the append below is still
    // pending when the folder changes.
    store.SetBackgroundSaving(true);
    table.Append(TextItem(QStringLiteral("captured before the switch")));
    // The write is only asked for; the switch comes before any event runs.
    store.SetDataFolder(other);

    // The fixture still points at the old folder. Nothing has processed events yet, so the row can
    // be there only if the switch itself wrote it.
    const DecodedPacket old = ReadBack();
    ASSERT_EQ(old.items.size(), 1u);
    EXPECT_EQ(old.items[0].TheContent, QStringLiteral("captured before the switch"));
    // Gives a write request left over from before the switch the chance to run. If it survived, it
    // would now create a store in the new folder.
    QCoreApplication::processEvents();
    store.WaitForSaves();
    EXPECT_FALSE(QFile::exists(other + QLatin1String(kStoreFileName)))
        << "the old folder's rows never reach the new folder's store";
    EXPECT_FALSE(store.HasUnsavedChanges());
}

TEST_F(ItemStoreTest, AFullDiskIsReportedAsSuch)
{
    // A small file system of its own can be filled without touching the real disk. Where it cannot
    // be mounted, the test is skipped and not failed.
    TmpfsMount disk(m_folder + QStringLiteral("disk"), 512 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    RecordingMessageSink sink;
    ItemTable table;
    ItemStore store(table, disk.Folder());
    table.Append(TextItem(QStringLiteral("saved")));
    // Room for part of the next file only: the disk takes some bytes, then refuses.
    ASSERT_TRUE(disk.Fill(QStringLiteral("filler"), 16 * 1024));
    // The row has 40 × 1024 characters, more than the 16 KiB of room left, so the write starts and
    // then runs out of space.
    table.Append(TextItem(QString(40 * 1024, QLatin1Char('z'))));

    ASSERT_EQ(sink.messages().size(), 1);
    const QString message = sink.messages()[0];
    // The message must name the lack of space and not the file-size error, which a write can also
    // fail with. Both texts come from strerror in this process, so the check holds in other system
    // languages too.
    EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << message.toStdString();
    EXPECT_FALSE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << message.toStdString();
    EXPECT_TRUE(store.HasUnsavedChanges());
}

// The end of a session with a store that cannot be written: the rows go to a recovery file
// beside it, private and in the store's own format, and the next Open takes back the ones the
// store lacks; the recovery file goes once the store holds them.
TEST_F(ItemStoreTest, RowsThatCannotBeSavedAtShutdownComeBackAtTheNextOpen)
{
    RecordingMessageSink sink;
    QByteArray savedStore;
    {
        // The inner scope is the first session. Its store and table are gone before the second
        // session opens the same folder.
        ItemTable table;
        ItemStore store(table, m_folder);
        store.Open();
        store.SetBackgroundSaving(true);
        table.Append(TextItem(QStringLiteral("saved")));
        store.WaitForSaves();
        ASSERT_TRUE(ReadWholeFile(StorePath(), &savedStore));
        // The store's name is taken by a folder: every write of the store fails from now on.
        ASSERT_TRUE(QFile::remove(StorePath()));
        // A file cannot be renamed over a directory, whatever rights the user has, so this failure
        // occurs even when the tests run as root. It is also the source of the EISDIR text
        // expected in the report.
        ASSERT_TRUE(QDir().mkpath(StorePath()));
        table.Append(TextItem(QStringLiteral("held in memory 1")));
        table.Append(TextItem(QStringLiteral("held in memory 2")));
        ASSERT_TRUE(store.HasUnsavedChanges());

        QString report;
        // Success means that the rows are kept somewhere, not that the store was written. The
        // report tells where they went and why.
        EXPECT_TRUE(store.FinishForShutdown(&report));
        EXPECT_TRUE(report.contains(RecoveryFilePath(m_folder))) << report.toStdString();
        EXPECT_TRUE(report.contains(QString::fromLocal8Bit(std::strerror(EISDIR)))) << report.toStdString();
        // Comes after the shutdown was finished, so it must not reach the recovery file, which is
        // expected to hold three rows and not four.
        table.Append(TextItem(QStringLiteral("after the end")));
    }
    const QString recovery = RecoveryFilePath(m_folder);
    ASSERT_TRUE(QFile::exists(recovery));
    // The mask covers the group and other bits of Qt's permission flags, and the owner's bits lie
    // above it.
    EXPECT_EQ(QFileInfo(recovery).permissions().toInt() & 0x0077, 0) << "nobody else may read it";
    QByteArray recoveryBytes;
    ASSERT_TRUE(ReadWholeFile(recovery, &recoveryBytes));
    DecodedPacket recovered;
    QString error;
    ASSERT_TRUE(DecodeStorePacket(DecipherBytes(recoveryBytes), &recovered, &error)) << error.toStdString();
    // The recovery file has the whole table, including the row that was already saved, and not
    // just the two unsaved ones.
    EXPECT_EQ(recovered.items.size(), 3u);

    // The next start finds the old store again, and the recovery file beside it.
    ASSERT_TRUE(QDir(StorePath()).removeRecursively());
    ASSERT_TRUE(WriteFileAtomically(StorePath(), savedStore));
    ItemTable table;
    ItemStore store(table, m_folder);
    const StoreLoadResult result = store.Open();
    // Of the three rows in the recovery file, "saved" is already in the store, so two are added
    // and none appears twice.
    EXPECT_EQ(result.recoveredRows, 2);
    QStringList contents;
    for (const ClipboardItem& item : table.Rows())
        contents << item.TheContent;
    EXPECT_EQ(contents, QStringList({"saved", "held in memory 1", "held in memory 2"}));
    EXPECT_EQ(table.Append(TextItem(QStringLiteral("next"))), 3);
    EXPECT_EQ(table.Row(3).ID, 4) << "identifiers go on after the recovered ones";
    // Three rows after recovery plus the one just appended, all in the regular store, which is why
    // the recovery file is no longer needed.
    EXPECT_EQ(ReadBack().items.size(), 4u);
    EXPECT_FALSE(QFile::exists(recovery)) << "gone once the store holds its rows";
}

TEST_F(ItemStoreTest, RecoveryWaitsInTheStateFolderWhenTheDiskIsFull)
{
    TmpfsMount disk(m_folder + QStringLiteral("disk"), 256 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    QTemporaryDir state;
    const QByteArray previousState = qgetenv("XDG_STATE_HOME");
    // Has to be set before the fallback path is asked for, because that path is derived from it.
    // It also keeps the test out of the user's real state folder.
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    const QString dataFolder = disk.Folder() + QStringLiteral("/");
    const QString fallback = FallbackRecoveryFilePath(dataFolder);
    EXPECT_TRUE(fallback.startsWith(state.path() + QStringLiteral("/tuckin/"))) << fallback.toStdString();
    {
        RecordingMessageSink sink;
        ItemTable table;
        ItemStore store(table, dataFolder);
        store.Open();
        table.Append(TextItem(QStringLiteral("saved")));
        // Leaves no room for the store or for a recovery file beside it, so the rows have to go to
        // the state folder, which is on another file system.
        ASSERT_TRUE(disk.Fill(QStringLiteral("filler")));
        table.Append(TextItem(QString(8 * 1024, QLatin1Char('m'))));
        QString report;
        EXPECT_TRUE(store.FinishForShutdown(&report));
        EXPECT_TRUE(report.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << report.toStdString();
        EXPECT_TRUE(report.contains(fallback)) << report.toStdString();
    }
    EXPECT_FALSE(QFile::exists(RecoveryFilePath(dataFolder)));
    ASSERT_TRUE(QFile::exists(fallback));
    // The folder around the fallback file must be closed to group and others too.
    EXPECT_EQ(QFileInfo(QFileInfo(fallback).absolutePath()).permissions().toInt() & 0x0077, 0);

    // While the disk stays full the rows come back into memory, and the recovery file stays.
    {
        RecordingMessageSink sink;
        ItemTable table;
        ItemStore store(table, dataFolder);
        // The store has the one saved row and the fallback file supplies the other, which makes
        // two in memory. The disk is still full, so the file remains the sole lasting copy of the
        // recovered row.
        EXPECT_EQ(store.Open().recoveredRows, 1);
        EXPECT_EQ(table.RowCount(), 2);
        EXPECT_TRUE(QFile::exists(fallback));
        QString report;
        // Ending this session must not lose the fallback file either: the next Open recovers its
        // row from there.
        store.FinishForShutdown(&report);
    }
    // With the space free again, the next Open can write the recovered row to the store, and after
    // that the fallback file may go.
    ASSERT_TRUE(QFile::remove(disk.Folder() + QStringLiteral("/filler")));
    ItemTable table;
    ItemStore store(table, dataFolder);
    EXPECT_EQ(store.Open().recoveredRows, 1);
    EXPECT_FALSE(QFile::exists(fallback));
    // Loaded into a fresh table to see what is on disk. ReadBack does not serve here, since it
    // looks in the fixture's folder and not on the mounted disk.
    ItemTable reread;
    ASSERT_EQ(LoadItemStore(reread, dataFolder).status, StoreLoadStatus::Loaded);
    EXPECT_EQ(reread.RowCount(), 2);
    qputenv("XDG_STATE_HOME", previousState);
}

TEST_F(ItemStoreTest, AShutdownWithEverythingSavedLeavesNoRecoveryFile)
{
    ItemTable table;
    ItemStore store(table, m_folder);
    store.Open();
    store.SetBackgroundSaving(true);
    table.Append(TextItem(QStringLiteral("one")));
    // Asked for but not yet written when the session ends: written now, at once.
    QString report;
    // No event has run since the append, so the pending row gets to disk through this call alone.
    // The empty report shows there was nothing to tell the user.
    EXPECT_TRUE(store.FinishForShutdown(&report));
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();
    EXPECT_EQ(ReadBack().items.size(), 1u);
    // Both possible places are checked, beside the store and in the state folder.
    EXPECT_FALSE(QFile::exists(RecoveryFilePath(m_folder)));
    EXPECT_FALSE(QFile::exists(FallbackRecoveryFilePath(m_folder)));
}
