#include "capture/ClipboardWatcher.h"
#include "common/AppFolders.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktopQueries.h"
#include "capture/PictureCapture.h"
#include "store/ItemStore.h"
#include "store/TypeImageList.h"
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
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
    TypeImageList typeImages;
    ClipboardWatcher watcher(table, settings, folders, typeImages, services, QStringLiteral("tuckin"), QString());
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

// Looking for a copied picture among 1,000 stored ones (not zipped), each a screenshot-sized
// PNG of its own; the copy is new, so every stored picture is considered. Target: 200 ms.
void BM_FindSamePicture(benchmark::State& state)
{
    QTemporaryDir home;
    const AppFolders folders = AppFolders::ForHome(home.path());
    QDir().mkpath(folders.tempFolder);
    ItemTable table;
    SettingsStore settings;
    TypeImageList typeImages;
    ItemCapture capture(table, settings, folders, nullptr, nullptr, QStringLiteral("tuckin"));
    PictureCapture pictures(table, settings, folders, capture, typeImages, nullptr);
    const auto picture = [](int seed) {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(seed % 256, (seed / 256) * 40, 120));
        for (int x = 0; x < 320; x += 16)
            image.setPixel(x, seed % 200, qRgb(255, 255, 255));
        return image;
    };
    for (int i = 1; i <= state.range(0); ++i) {
        QFile file(folders.workingFolder + QStringLiteral("image%1.png").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(EncodePng(picture(i)));
    }
    const QByteArray candidate = EncodePng(picture(static_cast<int>(state.range(0)) + 7));
    for (auto _ : state)
        benchmark::DoNotOptimize(pictures.FindSamePicture(candidate));
}
BENCHMARK(BM_FindSamePicture)->Arg(1'000)->Unit(benchmark::kMillisecond);

// A file manager's list of that many small files copied at once, into an empty store with the
// store file written as the program does: every file becomes an item. The time per file should
// stay the same whatever the list's length.
void BM_CaptureFileList(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    QTemporaryDir places;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = places.path() + QStringLiteral("/file %1.txt").arg(i);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::number(i));
        paths << path;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        const AppFolders folders = AppFolders::ForHome(home.path());
        QDir().mkpath(folders.dataFolder);
        QDir().mkpath(folders.tempFolder);
        QDir().mkpath(folders.versionsFolder);
        ItemTable table;
        ItemStore store(table, folders.dataFolder);
        store.SetBackgroundSaving(true);
        SettingsStore settings;
        FakeClipboard clipboard;
        FakeDesktopQueries desktop;
        ClipboardWatcher::Services services;
        services.clipboard = &clipboard;
        services.desktop = &desktop;
        TypeImageList typeImages;
        LoadTypeImages(typeImages, folders.dataFolder + QLatin1String(kIconsFileName));
        ClipboardWatcher watcher(table, settings, folders, typeImages, services, QStringLiteral("tuckin"), QString());
        watcher.Join();
        FakeClipboardContent content;
        content.fileList = paths;
        content.ownerName = QStringLiteral("pcmanfm");
        state.ResumeTiming();
        clipboard.SetContent(content);
        store.WaitForSaves();
        if (table.RowCount() < count)
            state.SkipWithError("not every file was stored");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CaptureFileList)->Arg(1'000)->Arg(5'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks<QCoreApplication>(argc, argv);
}
