/*
 * Times the stream cipher, saving and loading the item store, a capture written to disk, the
 * duplicate search, trimming a full store and appending a picture. Benchmarks prepare their data
 * before the timed loop or while the timer is paused, and fixed random seeds give a run the same
 * input as the run before. FillTable builds the tables from TextItem's rows, and code that touches
 * the disk works in a temporary folder. A failed check goes to SkipWithError, which replaces the
 * figure with an error. RunBenchmarks starts what the BENCHMARK lines have registered.
 */
#include "common/StmCipher.h"
#include "common/AppFolders.h"
#include "common/SettingsStore.h"
#include "store/ItemStore.h"
#include "store/RetentionLimits.h"
#include "store/TypeImageList.h"
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// A text item of 200 characters, as a typical capture stores it.
ClipboardItem TextItem(QRandomGenerator& random, int index)
{
    // 65 characters, so the bounded index below runs from 0 to 64. There is no '#', which
    // BM_FindByContent needs for a text that matches no row.
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,");
    QString text(200, Qt::Uninitialized);
    for (QChar& c : text)
        c = alphabet[static_cast<qsizetype>(random.bounded(static_cast<quint32>(alphabet.size())))];
    // The first six characters become a number, so texts differ whatever the random part holds:
    // index 42 gives "100042". The length stays 200 up to index 899,999.
    text.replace(0, 6, QString::number(100000 + index));
    ClipboardItem item;
    item.Caption = text;
    item.TheContent = text;
    // One second apart and rising with the index, so row order is also age order and row 0 is the
    // oldest.
    item.LastUsed = 1'765'000'000'000LL + index * 1000LL;
    item.CopiedFrom = QStringLiteral("Terminal - bash");
    item.ApplicationName = QStringLiteral("xterm");
    item.ItemSize = 0.39;
    return item;
}

// Gives the table count rows with IDs 1 to count; count + 1 is the first ID not in use. The limit
// benchmarks call it again in each pass to fill the table back up.
void FillTable(ItemTable& table, int count)
{
    QRandomGenerator random(42);
    std::vector<ClipboardItem> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows.push_back(TextItem(random, i));
        // IDs run one ahead of row indexes: row 5,000 holds ID 5,001.
        rows.back().ID = i + 1;
    }
    table.Reset(std::move(rows), count + 1);
}

void BM_Encipher(benchmark::State& state)
{
    QByteArray plain(state.range(0), 'x');
    // Bytes 0, 31, 62 and so on, cut to eight bits. As 31 is odd, the pattern passes through all
    // 256 values before it repeats.
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 31);
    // Allocated once ahead of the loop, so the figure holds no allocation of the output.
    QByteArray out(plain.size(), Qt::Uninitialized);
    for (auto _ : state) {
        EncipherStream(reinterpret_cast<const std::uint8_t*>(plain.constData()), static_cast<std::size_t>(plain.size()),
                       reinterpret_cast<std::uint8_t*>(out.data()), kDefaultStmKey, static_cast<std::size_t>(out.size()));
        // Keeps the compiler from dropping work whose result nobody reads.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
}
// 16 << 20 is 16,777,216 bytes, or 16 MiB a pass.
BENCHMARK(BM_Encipher)->Arg(16 << 20);

void BM_Decipher(benchmark::State& state)
{
    QByteArray plain(state.range(0), 'x');
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 31);
    // Must use the key that the loop deciphers with. It runs once, outside the measured time.
    const QByteArray cipher = EncipherBytes(plain, kDefaultStmKey);
    QByteArray out(plain.size(), Qt::Uninitialized);
    for (auto _ : state) {
        DecipherStream(reinterpret_cast<const std::uint8_t*>(cipher.constData()), static_cast<std::size_t>(cipher.size()),
                       reinterpret_cast<std::uint8_t*>(out.data()), kDefaultStmKey, static_cast<std::size_t>(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * plain.size());
}
BENCHMARK(BM_Decipher)->Arg(16 << 20);

void BM_SaveItemStore(benchmark::State& state)
{
    // One folder serves the whole run, so from the second pass on a save meets the store that the
    // pass before left there.
    QTemporaryDir dir;
    ItemTable table;
    FillTable(table, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QString error;
        if (!WriteItemStoreFile(table, dir.path(), &error))
            state.SkipWithError(error.toUtf8().constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Two sizes show how the time grows with the rows. Real time is used because waiting for a disk
// costs no processor time.
BENCHMARK(BM_SaveItemStore)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadItemStore(benchmark::State& state)
{
    QTemporaryDir dir;
    {
        // The inner block frees the table that wrote the store before the timing starts.
        ItemTable table;
        FillTable(table, static_cast<int>(state.range(0)));
        QString error;
        WriteItemStoreFile(table, dir.path(), &error);
    }
    for (auto _ : state) {
        // A new table in each pass makes every load start from empty; building and freeing it is
        // part of the figure.
        ItemTable table;
        const StoreLoadResult result = LoadItemStore(table, dir.path());
        // The row count is compared too, so a store that loads in part does not pass as loaded.
        if (result.status != StoreLoadStatus::Loaded || table.RowCount() != state.range(0))
            state.SkipWithError("store did not load");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadItemStore)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One capture as the store sees it, with the history already on disk: a new row and a touch of
// another in one action, written at once and on disk (fdatasync) when the iteration ends. The
// process's processor time per capture is reported too.
void BM_CaptureOnDisk(benchmark::State& state)
{
    QTemporaryDir dir;
    ItemTable table;
    FillTable(table, static_cast<int>(state.range(0)));
    ItemStore store(table, dir.path());
    if (!store.SaveItemStore())
        state.SkipWithError("the store could not be written");
    QRandomGenerator random(7);
    // Goes on where FillTable stopped: with 10,000 rows the first new text begins with "110000",
    // so it repeats none of the stored ones.
    int index = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Declared first in the pass, so it is destroyed last, after the append and the edit. That
        // end of the batch falls inside the measured time.
        StoreBatch batch(store);
        const int row = table.Append(TextItem(random, index++));
        // The row before the new one: at first the last filled row, later the row that the
        // previous pass appended.
        table.Edit(row - 1, [](ClipboardItem& item) { ++item.TimesUsed; });
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureOnDisk)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The duplicate test of every capture: a miss walks the whole table.
void BM_FindByContent(benchmark::State& state)
{
    ItemTable table;
    FillTable(table, static_cast<int>(state.range(0)));
    const QString last = table.Row(table.RowCount() - 1).TheContent;
    QString miss = last;
    // The length stays 200 and just the last character differs from the last row, so neither the
    // length nor the beginning gives the miss away there.
    miss[199] = QLatin1Char('#');
    for (auto _ : state) {
        // One pass is a miss plus a hit in the last row, so the figure is the sum of two full
        // walks.
        benchmark::DoNotOptimize(FindByContent(table, miss));
        benchmark::DoNotOptimize(FindByContent(table, last));
    }
}
BENCHMARK(BM_FindByContent)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Room for one more item when the store is full: LimitItems 10,000 with 10,000 items.
void BM_ApplyStoreLimits(benchmark::State& state)
{
    QTemporaryDir home;
    const AppFolders folders = AppFolders::ForHome(home.path());
    QDir().mkpath(folders.dataFolder);
    SettingsStore settings;
    settings.SetInteger(SettingKeys::LimitItems, state.range(0));
    ItemTable table;
    for (auto _ : state) {
        // The trim takes a row out, so the table is refilled with the timer stopped; otherwise the
        // second pass would find room already.
        state.PauseTiming();
        FillTable(table, static_cast<int>(state.range(0)));
        state.ResumeTiming();
        ApplyStoreLimits(table, settings, folders);
    }
}
BENCHMARK(BM_ApplyStoreLimits)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Room for one more item in a full store of 100,000 whose 5,000 oldest items are protected: the
// protected rows stay first in the removal order for ever, and are stepped over on every
// capture. Target: at most 10 ms.
void BM_ApplyStoreLimitsPastProtected(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const int protectedRows = static_cast<int>(state.range(1));
    QTemporaryDir home;
    const AppFolders folders = AppFolders::ForHome(home.path());
    QDir().mkpath(folders.dataFolder);
    SettingsStore settings;
    settings.SetInteger(SettingKeys::LimitItems, rows);
    ItemTable table;
    for (auto _ : state) {
        state.PauseTiming();
        FillTable(table, rows);
        // Rows 0 to protectedRows - 1 have the lowest LastUsed values, so these are the oldest
        // items.
        for (int row = 0; row < protectedRows; ++row)
            table.Edit(row, [](ClipboardItem& item) { item.Protected = true; });
        state.ResumeTiming();
        ApplyStoreLimits(table, settings, folders);
        // With 100,000 rows and 5,000 protected, 99,999 must remain and row 4,999 must still be
        // protected. Row 5,000 held ID 5,001; once that item is gone, ID 5,002 moves up into its
        // place.
        if (table.RowCount() != rows - 1 || !table.Row(protectedRows - 1).Protected
            || table.Row(protectedRows).ID != protectedRows + 2)
            state.SkipWithError("not the oldest unprotected item was removed");
    }
}
BENCHMARK(BM_ApplyStoreLimitsPastProtected)->Args({100'000, 5'000})->Unit(benchmark::kMillisecond);

// A captured picture file with 10,000 pictures already in Icons.stm: only the new one is written
// (appended and synced), so the cost must not grow with the list. Target: at most 5 ms an append.
void BM_AppendTypeImageTo10000(benchmark::State& state)
{
    QTemporaryDir dir;
    TypeImageList list;
    list.SetFile(dir.filePath(QLatin1String(kIconsFileName)));
    QRandomGenerator random(7);
    // Starts at Count(), so pictures the list holds from the beginning count towards the 10,000.
    for (int i = list.Count(); i < 10'000; ++i) {
        QImage picture(TypeImageList::kSize, TypeImageList::kSize, QImage::Format_ARGB32);
        picture.fill(QColor::fromRgb(random.generate() | 0xff000000u));
        list.Append(picture);
    }
    // Puts the whole list on disk once, so that the loop has just the new picture to add.
    if (!list.Rewrite()) {
        state.SkipWithError("Icons.stm could not be written");
        return;
    }
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    QImage source(64, 48, QImage::Format_RGB32);
    source.fill(QColor(40, 120, 200));
    source.save(photo, "PNG");
    for (auto _ : state) {
        // An index below kBuiltInCount would be a built-in image, not the photo. Equal counts show
        // that the new picture reached the file as well as the list.
        if (AddTypeImage(photo, list, nullptr) < TypeImageList::kBuiltInCount || list.SavedCount() != list.Count())
            state.SkipWithError("the picture was not appended");
    }
}
BENCHMARK(BM_AppendTypeImageTo10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
