#include "browse/GroupingModel.h"
#include "browse/ItemFilterProxy.h"
#include "browse/ItemModel.h"
#include "browse/ResearchView.h"
#include "store/TypeImageList.h"
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QTreeView>

#include <memory>
#include <random>

namespace {

constexpr int kItems = 100'000;

// A table like a long-used one: many windows and programs, two years of dates, and one caption
// in a hundred holding the word searched for.
std::vector<ClipboardItem> MakeItems(int count)
{
    std::mt19937 random(7);
    std::vector<ClipboardItem> rows;
    rows.reserve(static_cast<std::size_t>(count));
    const ItemTime now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        ClipboardItem& item = rows.emplace_back();
        item.ID = i + 1;
        item.Caption = QStringLiteral("copied line %1 about things and more things").arg(i);
        if (i % 100 == 42)
            item.Caption += QStringLiteral(" quarterly budget");
        item.TheContent = item.Caption + QStringLiteral("\r\n");
        item.CopiedFrom = QStringLiteral("Window title %1 - Program").arg(random() % 300);
        item.ApplicationName = QStringLiteral("program%1").arg(random() % 25);
        item.Group = i % 7 == 0 ? QStringLiteral("Work") : QString();
        item.LastUsed = now - static_cast<ItemTime>(count - i) * 600'000; // ten minutes apart, newest last
        item.ItemSize = static_cast<double>(random() % 100'000) / 100.0;
        item.Favorite = i % 13 == 0;
    }
    return rows;
}

struct Items {
    ItemTable table;
    TypeImageList pictures;
    std::unique_ptr<ItemModel> model;

    Items()
    {
        table.Reset(MakeItems(kItems), kItems + 1);
        model = std::make_unique<ItemModel>(table, &pictures);
    }
};

// Typing a search that one item in a hundred matches, with nothing searched before.
void BM_ProxySearch(benchmark::State& state)
{
    Items items;
    ItemFilterProxy proxy(*items.model);
    for (auto _ : state) {
        proxy.SetSearch(QStringLiteral("budget"));
        benchmark::DoNotOptimize(proxy.rowCount());
        state.PauseTiming();
        proxy.SetSearch(QString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProxySearch)->Unit(benchmark::kMillisecond);

// The same search with the table view shown over the proxy, until the view has its rows again.
void BM_ViewSearch(benchmark::State& state)
{
    Items items;
    ResearchView view(*items.model);
    view.resize(1200, 700);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.Proxy().SetSearch(QStringLiteral("budget"));
        view.FocusIndex(0);
        view.Grid().viewport()->repaint();
        state.PauseTiming();
        view.Proxy().SetSearch(QString());
        view.Grid().viewport()->repaint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ViewSearch)->Unit(benchmark::kMillisecond);

// Sorting 100,000 items into the Last Used groups.
void BM_GroupByLastUsed(benchmark::State& state)
{
    Items items;
    ItemFilterProxy proxy(*items.model);
    GroupingModel grouping(proxy);
    for (auto _ : state) {
        grouping.SetGroupColumn(ItemColumn::LastUsed);
        benchmark::DoNotOptimize(grouping.rowCount());
        state.PauseTiming();
        grouping.SetGroupColumn(std::nullopt);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GroupByLastUsed)->Unit(benchmark::kMillisecond);

// Grouping the shown table view, until it has painted the open groups: by Last Used (a dozen
// groups) and by Caption (every item its own group, the worst case).
void BM_ViewGroupBy(benchmark::State& state)
{
    Items items;
    ResearchView view(*items.model);
    view.resize(1200, 700);
    view.show();
    QCoreApplication::processEvents();
    const auto column = static_cast<ItemColumn>(state.range(0));
    for (auto _ : state) {
        view.GroupBy(column);
        view.Grid().viewport()->repaint();
        state.PauseTiming();
        view.GroupBy(std::nullopt);
        view.Grid().viewport()->repaint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ViewGroupBy)
    ->Arg(static_cast<int>(ItemColumn::LastUsed))
    ->Arg(static_cast<int>(ItemColumn::Caption))
    ->Unit(benchmark::kMillisecond);

// A search while grouped, until the view has its rows again.
void BM_ViewSearchWhileGrouped(benchmark::State& state)
{
    Items items;
    ResearchView view(*items.model);
    view.resize(1200, 700);
    view.show();
    view.GroupBy(static_cast<ItemColumn>(state.range(0)));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.Proxy().SetSearch(QStringLiteral("budget"));
        view.FocusIndex(0);
        view.Grid().viewport()->repaint();
        state.PauseTiming();
        view.Proxy().SetSearch(QString());
        view.FocusIndex(0);
        view.Grid().viewport()->repaint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ViewSearchWhileGrouped)
    ->Arg(static_cast<int>(ItemColumn::LastUsed))
    ->Arg(static_cast<int>(ItemColumn::Caption))
    ->Unit(benchmark::kMillisecond);

// A new item while grouped: the regrouping of 100,000 rows that one capture costs.
void BM_ViewAppendWhileGrouped(benchmark::State& state)
{
    Items items;
    ResearchView view(*items.model);
    view.resize(1200, 700);
    view.show();
    view.GroupBy(ItemColumn::LastUsed);
    QCoreApplication::processEvents();
    ClipboardItem item = MakeItems(1).front();
    for (auto _ : state) {
        items.table.Append(item);
        view.Grid().viewport()->repaint();
        state.PauseTiming();
        items.table.Delete(items.table.RowCount() - 1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ViewAppendWhileGrouped)->Unit(benchmark::kMillisecond);

// Building the table view over 100,000 items and showing it up to its first painted rows.
void BM_ViewShow(benchmark::State& state)
{
    Items items;
    for (auto _ : state) {
        auto view = std::make_unique<ResearchView>(*items.model);
        view->resize(1200, 700);
        view->show();
        view->Grid().viewport()->repaint();
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ViewShow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}
