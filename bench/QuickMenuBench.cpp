#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "recall/QuickMenu.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMenu>

#include <vector>

namespace {

// A long history: use times and counts spread out of append order, every n-th a favourite.
std::vector<ClipboardItem> Items(int count, int favorites)
{
    std::vector<ClipboardItem> rows;
    rows.reserve(static_cast<std::size_t>(count));
    const ItemTime start = 1'760'000'000'000LL;
    const int favoriteEvery = favorites > 0 ? count / favorites : count + 1;
    for (int i = 0; i < count; ++i) {
        ClipboardItem& item = rows.emplace_back();
        item.ID = i + 1;
        item.Caption = QStringLiteral("Item number %1 about topic %2, a caption long enough to be cut short").arg(i).arg(i % 97);
        item.TheContent = item.Caption;
        item.LastUsed = start + (static_cast<ItemTime>(i) * 7919) % 1'000'003;
        item.TimesUsed = (i * 31) % 211;
        item.ContentType = i % ContentTypes::FirstOwnPicture;
        item.Favorite = i % favoriteEvery == 0;
    }
    return rows;
}

// Opening the quick menu right after a change: all three lists are built anew.
void BM_QuickMenuRebuild(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int favorites = static_cast<int>(state.range(1));
    ItemTable table;
    table.Reset(Items(count, favorites), count + 1);
    SettingsStore settings;
    settings.SetInteger(SettingKeys::LastUsedCount, 25);
    settings.SetInteger(SettingKeys::MostUsedCount, 25);
    TypeImageList images;
    QuickMenu menu(table, settings, &images);
    for (auto _ : state) {
        menu.SetUpdateHKMenu(true);
        menu.pmHKPopup();
    }
    state.counters["favorites"] = static_cast<double>(menu.Favorites1()->actions().size());
}
BENCHMARK(BM_QuickMenuRebuild)->Args({100'000, 1'000})->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}
