#include "capture/ClipboardWatcher.h"
#include "common/AppFolders.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktopQueries.h"
#include "store/ItemStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {

// The window thread's share of one text capture with 10,000 items in the store: examining the
// copy, appending the row, touching it and handing the rows to the background writer.
void BM_CaptureText(benchmark::State& state)
{
    QTemporaryDir home;
    const AppFolders folders = AppFolders::ForHome(home.path());
    QDir().mkpath(folders.dataFolder);
    ItemTable table;
    std::vector<ClipboardItem> rows;
    for (int i = 0; i < state.range(0); ++i) {
        ClipboardItem& item = rows.emplace_back();
        item.ID = i + 1;
        item.TheContent = QStringLiteral("existing item %1 ").arg(i) + QString(180, u'x') + QStringLiteral("\r\n");
        item.Caption = item.TheContent.left(200);
        item.CopiedFrom = QStringLiteral("Terminal");
        item.ApplicationName = QStringLiteral("xterm");
    }
    table.Reset(std::move(rows), static_cast<std::int32_t>(state.range(0)) + 1);
    ItemStore store(table, folders.dataFolder);
    store.SetBackgroundSaving(true);
    SettingsStore settings;
    FakeClipboard clipboard;
    FakeDesktopQueries desktop;
    ClipboardWatcher::Services services;
    services.clipboard = &clipboard;
    services.desktop = &desktop;
    ClipboardWatcher watcher(table, settings, folders, services, QStringLiteral("tuckin"), QString());
    watcher.Join();
    int n = 0;
    for (auto _ : state) {
        FakeClipboardContent content;
        content.text = QStringLiteral("copied text number %1 ").arg(n++) + QString(150, u'y');
        content.ownerName = QStringLiteral("xclip");
        clipboard.SetContent(content);
    }
    store.WaitForSaves();
}
BENCHMARK(BM_CaptureText)->Arg(10'000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
