#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "settings/DataCheck.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kItems = 10'000;
constexpr int kFileItems = 2'000; // every other one has lost its stored copy
constexpr int kOrphans = 200;
constexpr int kVersions = 300;

// A history as a long-used store has it: mostly text, file items with a picture each, half of
// their copies gone, files nobody owns and old versions.
struct Fixture {
    QTemporaryDir home;
    AppFolders folders;
    ItemTable table;
    std::unique_ptr<ItemStore> store;
    TypeImageList images;
    SettingsStore settings;

    Fixture()
    {
        folders = AppFolders::ForHome(WithTrailingSlash(home.path()));
        QDir().mkpath(folders.versionsFolder);
        std::vector<ClipboardItem> rows;
        rows.reserve(kItems);
        for (int i = 0; i < kItems; ++i) {
            ClipboardItem item;
            item.ID = i + 1;
            const bool file = i % (kItems / kFileItems) == 0;
            const int fileIndex = i / (kItems / kFileItems);
            if (file) {
                item.Caption = QStringLiteral("document-%1.pdf").arg(fileIndex);
                QImage picture(TypeImageList::kSize, TypeImageList::kSize, QImage::Format_ARGB32);
                picture.fill(QColor::fromRgb(static_cast<QRgb>(fileIndex * 7919)));
                item.ContentType = images.Append(picture);
                if (fileIndex % 2 == 0)
                    WriteFileAtomically(folders.workingFolder + item.Caption, "pdf");
            } else {
                item.Caption = QStringLiteral("Some copied text number %1, long enough to look real").arg(i);
                item.ContentType = ContentTypes::Text;
            }
            item.TheContent = item.Caption;
            rows.push_back(std::move(item));
        }
        table.Reset(std::move(rows), kItems + 1);
        for (int i = 0; i < kOrphans; ++i)
            WriteFileAtomically(folders.workingFolder + QStringLiteral("orphan-%1.bin").arg(i), "x");
        for (int i = 0; i < kVersions; ++i)
            WriteFileAtomically(folders.versionsFolder + QStringLiteral("%1;document-%2.pdf").arg(i % 3).arg(i), "v");
        settings.SetInteger(SettingKeys::FileVersionsToKeep, 3);
        store = std::make_unique<ItemStore>(table, folders.dataFolder);
        images.SetFile(folders.dataFolder + kIconsFileName);
        images.Rewrite();
        store->SaveItemStore();
    }
};

void BM_DataCheck(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        DataCheckLines log;
        int responsiveCalls = 0;
        DataCheckInputs inputs;
        inputs.table = &fixture->table;
        inputs.store = fixture->store.get();
        inputs.images = &fixture->images;
        inputs.folders = fixture->folders;
        inputs.settings = &fixture->settings;
        inputs.log = &log;
        inputs.keepResponsive = [&responsiveCalls] { ++responsiveCalls; };
        state.ResumeTiming();

        const DataCheckResult result = RunDataCheck(inputs);

        state.PauseTiming();
        if (!result.error.isEmpty() || result.repairs < kFileItems / 2 + kOrphans)
            state.SkipWithError("the check did not repair what it should");
        state.counters["repairs"] = result.repairs;
        state.counters["rowsLeft"] = fixture->table.RowCount();
        benchmark::DoNotOptimize(responsiveCalls);
        fixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DataCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QGuiApplication>(argc, argv);
}
