#include "common/SettingsStore.h"
#include "recall/RecallRows.h"
#include "recall/TfrmSideBar.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QListWidget>

#include <random>

namespace {

constexpr int kItems = 100'000;

// A long-used table: ten minutes between uses, use counts spread unevenly, one favourite in
// `favoriteEvery` items.
std::vector<ClipboardItem> MakeItems(int count, int favoriteEvery)
{
    std::mt19937 random(11);
    std::vector<ClipboardItem> rows;
    rows.reserve(static_cast<std::size_t>(count));
    const ItemTime now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        ClipboardItem& item = rows.emplace_back();
        item.ID = i + 1;
        item.Caption = QStringLiteral("copied line %1 about things and more things, long enough to be cut").arg(i);
        item.TheContent = item.Caption;
        item.ContentType = static_cast<std::int32_t>(random() % 7);
        item.LastUsed = now - static_cast<ItemTime>(count - i) * 600'000;
        item.TimesUsed = static_cast<std::int64_t>(random() % 50);
        item.Favorite = i % favoriteEvery == 0;
    }
    return rows;
}

// One capture (an appended item) and the refresh that follows it, as after every capture.
void BM_RefreshAfterCapture(benchmark::State& state)
{
    ItemTable table;
    table.Reset(MakeItems(kItems, static_cast<int>(state.range(0))), kItems + 1);
    SettingsStore settings;
    TypeImageList typeImages;
    TfrmSideBar sidebar(table, settings, &typeImages, {});
    sidebar.setAttribute(Qt::WA_DeleteOnClose, false);
    sidebar.show();
    sidebar.RefreshSidebarLists();
    QCoreApplication::processEvents();
    int captured = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClipboardItem item;
        item.Caption = QStringLiteral("captured %1").arg(++captured);
        item.TheContent = item.Caption;
        item.LastUsed = QDateTime::currentMSecsSinceEpoch();
        table.Append(item);
        state.ResumeTiming();
        sidebar.RefreshSidebarLists();
        // The lists lay their entries out before the next paint; that is part of the cost.
        QCoreApplication::processEvents();
    }
    state.counters["favourites"] = static_cast<double>(sidebar.lvFavs()->count());
}
// Arguments: one favourite in that many items.
BENCHMARK(BM_RefreshAfterCapture)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond);

// The choice of rows alone, without the lists.
void BM_SelectRows(benchmark::State& state)
{
    ItemTable table;
    table.Reset(MakeItems(kItems, 1000), kItems + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(SelectRecallRows(table, 10, 10));
}
BENCHMARK(BM_SelectRows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}
