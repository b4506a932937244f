#include "browse/CardView.h"
#include "browse/ItemBrowser.h"
#include "browse/ItemFilterProxy.h"
#include "browse/ResearchView.h"
#include "common/AppFolders.h"
#include "common/SettingsStore.h"
#include "store/TypeImageList.h"
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <malloc.h>

#include <memory>

namespace {

// Heap bytes in use (allocations, whether or not the pages were touched before).
double ResidentBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

std::vector<ClipboardItem> Items(int count)
{
    std::vector<ClipboardItem> rows;
    rows.reserve(static_cast<std::size_t>(count));
    const ItemTime start = 1'760'000'000'000LL;
    for (int i = 0; i < count; ++i) {
        ClipboardItem& item = rows.emplace_back();
        item.ID = i + 1;
        item.Caption = QStringLiteral("Item number %1 about topic %2").arg(i).arg(i % 97);
        item.TheContent = item.Caption + QStringLiteral("\r\nmore lines of the copied text\r\n");
        item.CopiedFrom = QStringLiteral("Window %1 - Editor").arg(i % 50);
        item.ApplicationName = i % 3 == 0 ? QStringLiteral("firefox-esr") : QStringLiteral("gedit");
        item.LastUsed = start + static_cast<ItemTime>(i) * 60'000;
        item.ItemSize = (i % 1000) / 10.0;
        item.ContentType = i % 7;
        item.Favorite = i % 11 == 0;
    }
    return rows;
}

// The browsing parts of the main window over a full store.
struct Browsing {
    QTemporaryDir home;
    AppFolders folders = AppFolders::ForHome(home.path());
    ItemTable table;
    TypeImageList typeImages;
    SettingsStore settings;
    QAction saveLayout{nullptr};
    QAction defaultLayout{nullptr};
    QStackedWidget grid;
    QStackedWidget preview;
    std::unique_ptr<ItemBrowser> browser;
    double memoryBeforeViews = 0;
    double memoryAfterViews = 0;

    explicit Browsing(int count)
    {
        QDir().mkpath(folders.tempFolder);
        table.Reset(Items(count), count + 1);
        memoryBeforeViews = ResidentBytes();
        BrowserActions actions;
        actions.saveLayout = &saveLayout;
        actions.defaultLayout = &defaultLayout;
        browser = std::make_unique<ItemBrowser>(table, typeImages, settings, folders, nullptr, actions, &grid, &preview);
        grid.resize(700, 600);
        grid.show();
        browser->ShowStartView();
        browser->dxNavBar1ResearchClick(true);
        browser->dxNavBar1DefaultClick(true);
        QApplication::processEvents();
        memoryAfterViews = ResidentBytes();
    }
};

// Target: 100 ms with 100,000 items.
void BM_SearchFilter(benchmark::State& state)
{
    Browsing browsing(static_cast<int>(state.range(0)));
    bool narrow = true;
    for (auto _ : state) {
        browsing.browser->beFilterPropertiesButtonClick(0, narrow ? QStringLiteral("topic 42") : QStringLiteral("editor"));
        narrow = !narrow;
    }
}
BENCHMARK(BM_SearchFilter)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Target: 300 ms with 100,000 items, one switch either way.
void BM_SwitchViews(benchmark::State& state)
{
    Browsing browsing(static_cast<int>(state.range(0)));
    bool research = true;
    for (auto _ : state) {
        if (research)
            browsing.browser->dxNavBar1ResearchClick(true);
        else
            browsing.browser->dxNavBar1DefaultClick(true);
        QApplication::processEvents();
        research = !research;
    }
}
BENCHMARK(BM_SwitchViews)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The same switch right after a new search: the view coming up takes the search first.
void BM_SwitchViewsAfterSearch(benchmark::State& state)
{
    Browsing browsing(static_cast<int>(state.range(0)));
    bool research = true;
    for (auto _ : state) {
        state.PauseTiming();
        browsing.browser->beFilterPropertiesButtonClick(0, research ? QStringLiteral("topic 42") : QStringLiteral("editor"));
        state.ResumeTiming();
        if (research)
            browsing.browser->dxNavBar1ResearchClick(true);
        else
            browsing.browser->dxNavBar1DefaultClick(true);
        QApplication::processEvents();
        research = !research;
    }
}
BENCHMARK(BM_SwitchViewsAfterSearch)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Target: the views' memory beyond the item table's own (heap in use) at most 50 MB with
// 100,000 items.
void BM_ViewMemory(benchmark::State& state)
{
    for (auto _ : state) {
        Browsing browsing(static_cast<int>(state.range(0)));
        state.counters["views_MB"] = (browsing.memoryAfterViews - browsing.memoryBeforeViews) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_ViewMemory)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The web preview of the measured window shares its OpenGL context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return RunBenchmarks<QApplication>(argc, argv);
}
