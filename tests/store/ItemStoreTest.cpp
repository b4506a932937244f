#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/StmCipher.h"
#include "store/ItemStore.h"
#include "store/StoreTestSupport.h"
#include "support/RecordingMessageSink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>

namespace {

class ItemStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetStoreRetryWaiter([this](int) { ++m_waits; });
        m_folder = m_dir.path() + QStringLiteral("/");
    }
    void TearDown() override
    {
        SetStoreRetryWaiter([](int) {});
    }

    QString StorePath() const { return m_folder + QLatin1String(kStoreFileName); }

    // The rows of the file on disk, decoded from scratch.
    DecodedPacket ReadBack() const
    {
        QByteArray cipher;
        EXPECT_TRUE(ReadWholeFile(StorePath(), &cipher));
        DecodedPacket packet;
        QString error;
        EXPECT_TRUE(DecodeStorePacket(DecipherBytes(cipher), &packet, &error)) << error.toStdString();
        return packet;
    }

    void WriteStoreFile(const QByteArray& plainPacket)
    {
        ASSERT_TRUE(WriteFileAtomically(StorePath(), EncipherBytes(plainPacket)));
    }

    QTemporaryDir m_dir;
    QString m_folder;
    int m_waits = 0;
};

// A row of the item table as values of its fields, in declared order.
std::vector<QVariant> RowValues(const ClipboardItem& item)
{
    std::vector<QVariant> row;
    for (int f = 0; f < kItemFieldCount; ++f)
        row.push_back(item.Value(static_cast<ItemField>(f)));
    return row;
}

// A store as an older version wrote it: the item table's fields without one of them, with
// stored identifiers that must not survive a conversion.
PacketTable OlderSchemaTable(const QString& droppedField, int rowCount)
{
    PacketTable table;
    std::vector<std::size_t> kept;
    for (std::size_t f = 0; f < ItemFieldDefs().size(); ++f) {
        if (ItemFieldDefs()[f].name != droppedField) {
            table.fields.push_back(ItemFieldDefs()[f]);
            kept.push_back(f);
        }
    }
    for (int r = 0; r < rowCount; ++r) {
        ClipboardItem item = TextItem(QStringLiteral("old %1").arg(r), 1000 + r);
        item.ID = 50 + r * 10;
        item.TimesUsed = r + 3;
        item.Notes = QStringLiteral("note %1").arg(r);
        const std::vector<QVariant> all = RowValues(item);
        std::vector<QVariant> row;
        for (std::size_t f : kept)
            row.push_back(all[f]);
        table.rows.push_back(row);
    }
    table.nextId = 50 + rowCount * 10;
    return table;
}

} // namespace

TEST_F(ItemStoreTest, EveryFieldSurvivesSaveAndLoadWithItsIdentifiers)
{
    ItemTable table;
    ItemStore store(table, m_folder);
    ClipboardItem full;
    full.Caption = QStringLiteral("Grüße € 𝄞");
    full.TheContent = QStringLiteral("line 1\r\nline 2\r\n\t\"quoted\"");
    full.LastUsed = 1'765'000'000'123LL;
    full.CopiedFrom = QStringLiteral("https://example.org/page");
    full.Group = QStringLiteral("Work");
    full.ContentType = 9;
    full.Protected = true;
    full.Favorite = true;
    full.TimesUsed = 1LL << 40;
    full.ApplicationName = QStringLiteral("firefox-esr");
    full.ReminderDate = 1'800'000'000'000LL;
    full.ItemSize = 12.625;
    full.WithReminder = 4;
    full.EventType = 2;
    full.Notes = QStringLiteral("remember");
    table.Append(TextItem(QStringLiteral("first")));
    table.Append(full);
    table.Delete(0); // the table keeps ID 2 for the second row

    ItemTable loaded;
    const StoreLoadResult result = LoadItemStore(loaded, m_folder);
    ASSERT_EQ(result.status, StoreLoadStatus::Loaded) << result.error.toStdString();
    ASSERT_EQ(loaded.RowCount(), 1);
    full.ID = 2;
    EXPECT_EQ(loaded.Row(0), full);
    EXPECT_EQ(loaded.NextId(), 3) << "a deleted last ID is not given again after a reload";
}

TEST_F(ItemStoreTest, MissingFileGivesAnEmptyTable)
{
    ItemTable table;
    table.Append(TextItem(QStringLiteral("stale")));
    const StoreLoadResult result = LoadItemStore(table, m_folder);
    EXPECT_EQ(result.status, StoreLoadStatus::Missing);
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_FALSE(QFile::exists(StorePath()));
}

TEST_F(ItemStoreTest, StoreWithOneFieldFewerConvertsByNameAndIsWrittenBackAtOnce)
{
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
    EXPECT_EQ(onDisk.fields, ItemFieldDefs());
    ASSERT_EQ(onDisk.items.size(), 3u);
    EXPECT_EQ(onDisk.items[2].ID, 3);
    EXPECT_EQ(table.Append(TextItem(QStringLiteral("new"))), 3);
    EXPECT_EQ(table.Row(3).ID, 4);
}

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
             std::swap(t.fields[1], t.fields[4]);
             for (auto& row : t.rows)
                 std::swap(row[1], row[4]);
         },
         StoreLoadStatus::Loaded},
        {"a field of another size", [](PacketTable& t) { t.fields[1].size = 100; }, StoreLoadStatus::Converted},
        {"an extra field",
         [](PacketTable& t) {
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
            item.ID = 7 + r;
            packet.rows.push_back(RowValues(item));
        }
        packet.nextId = 9;
        c.change(packet);
        WriteStoreFile(EncodePacketTable(packet));

        ItemTable table;
        const StoreLoadResult result = LoadItemStore(table, m_folder, {.writeBackConversion = false});
        ASSERT_EQ(result.status, c.status) << c.name << ": " << result.error.toStdString();
        ASSERT_EQ(table.RowCount(), 2) << c.name;
        const std::int32_t firstId = c.status == StoreLoadStatus::Loaded ? 7 : 1;
        EXPECT_EQ(table.Row(0).ID, firstId) << c.name;
        EXPECT_EQ(table.Row(1).ID, firstId + 1) << c.name;
        EXPECT_EQ(table.Row(1).TheContent, QStringLiteral("row 1")) << c.name;
        EXPECT_EQ(table.Row(1).CopiedFrom, QStringLiteral("Terminal")) << c.name;
    }
}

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
    const QByteArray garbage = EncipherBytes("this is not an item store at all");
    ASSERT_TRUE(WriteFileAtomically(StorePath(), garbage));

    ItemTable table;
    ItemStore store(table, m_folder);
    const StoreLoadResult result = store.Open();
    EXPECT_EQ(result.status, StoreLoadStatus::Undecodable);
    EXPECT_EQ(table.RowCount(), 0);
    ASSERT_FALSE(store.KeptAsidePath().isEmpty());
    EXPECT_TRUE(QFileInfo(store.KeptAsidePath()).fileName().contains(QStringLiteral("unreadable")));
    QByteArray kept;
    ASSERT_TRUE(ReadWholeFile(store.KeptAsidePath(), &kept));
    EXPECT_EQ(kept, garbage);
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].contains(store.KeptAsidePath()));

    table.Append(TextItem(QStringLiteral("fresh")));
    EXPECT_EQ(ReadBack().items.size(), 1u);
    ASSERT_TRUE(ReadWholeFile(store.KeptAsidePath(), &kept));
    EXPECT_EQ(kept, garbage) << "the kept file is never overwritten";
}

TEST_F(ItemStoreTest, DamageAnywhereIsFoundNotLoaded)
{
    ItemTable table;
    ItemStore store(table, m_folder);
    for (int i = 0; i < 20; ++i)
        table.Append(TextItem(QStringLiteral("item %1").arg(i)));
    QByteArray cipher;
    ASSERT_TRUE(ReadWholeFile(StorePath(), &cipher));
    for (const qsizetype position : {qsizetype(0), cipher.size() / 2, cipher.size() - 5, cipher.size() - 1}) {
        QByteArray damaged = cipher;
        damaged[position] = static_cast<char>(damaged[position] ^ 0x40);
        ASSERT_TRUE(WriteFileAtomically(StorePath(), damaged));
        ItemTable loaded;
        EXPECT_EQ(LoadItemStore(loaded, m_folder).status, StoreLoadStatus::Undecodable) << position;
    }
    ASSERT_TRUE(WriteFileAtomically(StorePath(), cipher.left(cipher.size() - 7)));
    ItemTable truncated;
    EXPECT_EQ(LoadItemStore(truncated, m_folder).status, StoreLoadStatus::Undecodable);
}

TEST_F(ItemStoreTest, FailedWritesKeepThePreviousFileAndTellTheUserOnce)
{
    RecordingMessageSink sink;
    ItemTable table;
    ItemStore store(table, m_folder);
    table.Append(TextItem(QStringLiteral("kept")));
    QByteArray before;
    ASSERT_TRUE(ReadWholeFile(StorePath(), &before));

    // A file-size limit makes the write fail part-way, as a full disk would.
    struct rlimit original {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = original;
    small.rlim_cur = static_cast<rlim_t>(before.size() + 64);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    table.Append(TextItem(QString(4000, QLatin1Char('x'))));
    table.Append(TextItem(QString(4000, QLatin1Char('y'))));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
    std::signal(SIGXFSZ, oldHandler);

    QByteArray after;
    ASSERT_TRUE(ReadWholeFile(StorePath(), &after));
    EXPECT_EQ(after, before) << "the previous file is intact";
    EXPECT_EQ(m_waits, 4) << "two saves, each tried three times";
    ASSERT_EQ(sink.messages().size(), 1) << "told once, not per change";
    EXPECT_EQ(table.RowCount(), 3) << "the rows stay in memory";
    const QStringList leftovers = QDir(m_folder).entryList(QDir::Files);
    EXPECT_EQ(leftovers, QStringList{QLatin1String(kStoreFileName)}) << "no temporary files left";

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
        if (i % 10 == 0)
            QCoreApplication::processEvents(); // let some writes start in the middle of the burst
    }
    table.Edit(0, [](ClipboardItem& item) { item.Notes = QStringLiteral("last change"); });
    store.WaitForSaves();
    const DecodedPacket packet = ReadBack();
    ASSERT_EQ(packet.items.size(), 50u);
    EXPECT_EQ(packet.items[49].TheContent, QStringLiteral("burst 49"));
    EXPECT_EQ(packet.items[0].Notes, QStringLiteral("last change"));

    // A save made at once is never overtaken by an older one still waiting.
    table.Append(TextItem(QStringLiteral("queued")));
    table.Edit(50, [](ClipboardItem& item) { item.Notes = QStringLiteral("newest"); });
    ASSERT_TRUE(store.SaveItemStore());
    QCoreApplication::processEvents();
    store.WaitForSaves();
    EXPECT_EQ(ReadBack().items.back().Notes, QStringLiteral("newest"));
}
