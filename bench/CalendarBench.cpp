#include "browse/calendar/CalendarView.h"
#include "browse/calendar/TfrmCalendar.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QPixmap>
#include <QStackedWidget>
#include <QWidget>

#include <random>

namespace {

constexpr int kEntriesOnDay = 10'000;
constexpr int kEntriesElsewhere = 40'000;

// A busy day's items spread over today, among a long history of other days.
std::vector<ClipboardItem> MakeItems()
{
    std::mt19937 random(11);
    const ItemTime dayStart = QDate::currentDate().startOfDay().toMSecsSinceEpoch();
    std::uniform_int_distribution<ItemTime> onDay(0, 24LL * 3600'000 - 1);
    std::uniform_int_distribution<ItemTime> before(1, 700LL * 24 * 3600'000);
    std::uniform_int_distribution<int> kind(0, 8);
    std::vector<ClipboardItem> rows;
    for (int i = 0; i < kEntriesOnDay + kEntriesElsewhere; ++i) {
        ClipboardItem& item = rows.emplace_back();
        item.ID = i + 1;
        item.LastUsed = i < kEntriesOnDay ? dayStart + onDay(random) : dayStart - before(random);
        item.ContentType = kind(random);
        item.Caption = QStringLiteral("Copied text number %1 with some words after it").arg(i);
        item.TheContent = item.Caption;
    }
    return rows;
}

// From nothing to the calendar drawn in the grid area: reading the day's entries, laying out
// its rows and painting what is in sight.
void BM_OpenDayWith10000Entries(benchmark::State& state)
{
    ItemTable table;
    table.Reset(MakeItems(), kEntriesOnDay + kEntriesElsewhere + 1);
    TypeImageList images;
    QStackedWidget area;
    area.resize(1000, 700);
    area.show();
    for (auto _ : state) {
        CalendarView view(table, &images, &area, {});
        view.Show();
        TfrmCalendar* calendar = view.Calendar();
        if (!calendar) {
            state.SkipWithError("no calendar");
            break;
        }
        const QPixmap drawn = calendar->grab();
        benchmark::DoNotOptimize(drawn.cacheKey());
        if (calendar->Entries().size() != static_cast<std::size_t>(kEntriesOnDay))
            state.SkipWithError("not every entry of the day is shown");
        view.Free();
        QApplication::processEvents();
    }
    state.SetLabel("10,000 entries on the shown day, 50,000 items");
}
BENCHMARK(BM_OpenDayWith10000Entries)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QApplication>(argc, argv);
}
