// Hand-run: file-activity tracking under load. A writer thread saves files in a watched folder
// at a steady rate (10,000 saves a minute by default, over 2,000 files saved five times each)
// while the window thread tracks them through the real inotify watcher and the file capture.
// Reports how long after its last save each file's final content was stored, and whether the
// watcher lost changes.
//
//   tuckin_tracking_bench [saves per minute] [saves] [files]
#include "capture/ClipboardWatcher.h"
#include "capture/FileTracker.h"
#include "common/AppFolders.h"
#include "common/CheckListValue.h"
#include "common/FileUtils.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktopQueries.h"
#include "platform/x11/InotifyFileWatcher.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

// Exits with 0 when each file's last save was stored within 2 s and no notice or failure came,
// with 1 when that does not hold or the folder cannot be watched, and with 2 for bad arguments.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int perMinute = argc > 1 ? std::atoi(argv[1]) : 10'000;
    const int saves = argc > 2 ? std::atoi(argv[2]) : 10'000;
    const int files = argc > 3 ? std::atoi(argv[3]) : 2'000;
    // atoi gives 0 for text that is no number, so such arguments end here too. With more files
    // than saves, some files would not be written at all and would count as not stored.
    if (perMinute <= 0 || saves <= 0 || files <= 0 || files > saves) {
        std::fprintf(stderr, "usage: %s [saves per minute] [saves] [files <= saves]\n", argv[0]);
        return 2;
    }

    // The application's own folders and the watched files lie in separate temporary folders, so
    // the copies it stores are not themselves changes in the watched one.
    QTemporaryDir home;
    QTemporaryDir places;
    const AppFolders folders = AppFolders::ForHome(home.path());
    QDir().mkpath(folders.tempFolder);
    QDir().mkpath(folders.versionsFolder);
    const QString work = places.path() + QStringLiteral("/Work/");
    QDir().mkpath(work);

    ItemTable table;
    SettingsStore settings;
    settings.SetDataFolderSource([&] { return folders.dataFolder; });
    settings.SetBool(SettingKeys::ShellAsSource, true);
    settings.SetString(SettingKeys::SelectedFolders, EncodeCheckListValue({{work, CheckListState::Checked}}));
    FakeClipboard clipboard;
    FakeDesktopQueries desktop;
    ClipboardWatcher::Services services;
    services.clipboard = &clipboard;
    services.desktop = &desktop;
    TypeImageList typeImages;
    ClipboardWatcher watcher(table, settings, folders, typeImages, services, QStringLiteral("tuckin"), QString());
    InotifyFileWatcher inotify;
    FileTracker tracker(watcher, settings, folders, inotify);
    tracker.SetHomeFolder(places.path());

    // Both threads read this one clock, so the time of a save and the time of its capture can be
    // subtracted.
    QElapsedTimer clock;
    clock.start();
    int notices = 0;
    int failures = 0;
    QObject::connect(&tracker, &FileTracker::notice, [&](const QString& message) {
        ++notices;
        std::fprintf(stderr, "notice: %s\n", qPrintable(message));
    });
    QObject::connect(&tracker, &FileTracker::captureFailed, [&](const QString& message) {
        ++failures;
        std::fprintf(stderr, "failure: %s\n", qPrintable(message));
    });
    QHash<QString, qint64> storedAt; // caption -> when its newest capture ended
    QObject::connect(&tracker, &FileTracker::fileStored, [&] {
        if (const ClipboardItem* item = table.Current())
            storedAt[item->Caption] = clock.elapsed();
    });
    // Watching starts before the writer thread does, so the first saves are seen as well.
    if (!tracker.ApplySettings()) {
        std::fprintf(stderr, "the folder cannot be watched\n");
        return 1;
    }

    std::vector<qint64> lastWrite(static_cast<std::size_t>(files), 0);
    std::mutex lastWriteLock;
    std::atomic<bool> writerDone{false};
    std::thread writer([&] {
        // 10,000 saves a minute give 60,000,000 / 10,000 = 6,000 microseconds between two saves.
        const auto interval = std::chrono::microseconds(60'000'000LL / perMinute);
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < saves; ++i) {
            std::this_thread::sleep_until(next);
            // Counted from the planned time, not from the wake-up: after a slow write the next
            // sleeps are shorter, and the average rate holds.
            next += interval;
            // Goes round the files: with 2,000 of them doc0.txt is saved at 0, 2,000, 4,000 and so
            // on, 12 s apart at the default rate.
            const int index = i % files;
            QFile file(work + QStringLiteral("doc%1.txt").arg(index));
            if (file.open(QIODevice::WriteOnly)) {
                // The save number makes each content different, so allStored can tell the last
                // save from an earlier one.
                file.write(QByteArray("save ") + QByteArray::number(i) + '\n' + QByteArray(2000, 'x'));
                file.close();
            }
            // Taken after the file is closed, so the delay starts at the finished save. The lock
            // ends with the pass, before the next sleep.
            std::lock_guard lock(lastWriteLock);
            lastWrite[static_cast<std::size_t>(index)] = clock.elapsed();
        }
        writerDone = true;
    });

    // Runs until every file's final content is stored, or 10 s after the last save.
    const auto allStored = [&] {
        for (int index = 0; index < files; ++index) {
            const QString name = QStringLiteral("doc%1.txt").arg(index);
            QByteArray stored;
            QByteArray source;
            if (!ReadWholeFile(folders.workingFolder + name, &stored) || !ReadWholeFile(work + name, &source)
                || stored != source)
                return false;
        }
        return true;
    };
    qint64 writerEnd = -1;
    for (;;) {
        // The signal handlers above get their turn through this call; without it no event would be
        // delivered while the writer runs.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (writerDone && writerEnd < 0)
            writerEnd = clock.elapsed();
        // The count is the cheap test and comes first, as allStored may read two copies of every
        // file.
        if (writerEnd >= 0 && (storedAt.size() >= files && allStored()))
            break;
        if (writerEnd >= 0 && clock.elapsed() - writerEnd > 10'000)
            break;
    }
    // Both ways out of the loop need writerDone, so this wait is short. After it lastWrite can be
    // read without the lock.
    writer.join();

    std::vector<qint64> delays;
    int missing = 0;
    for (int index = 0; index < files; ++index) {
        const auto found = storedAt.constFind(QStringLiteral("doc%1.txt").arg(index));
        const qint64 written = lastWrite[static_cast<std::size_t>(index)];
        // A capture older than the last save holds earlier content, so the file counts as not
        // stored and adds no delay.
        if (found == storedAt.constEnd() || *found < written)
            ++missing;
        else
            delays.push_back(*found - written);
    }
    std::sort(delays.begin(), delays.end());
    const auto at = [&](double share) {
        // With 2,000 delays, 0.5 picks index 1,000 and 0.99 index 1,980. The cap keeps a share of
        // 1 inside the list, and -1 stands for no delays.
        return delays.empty() ? qint64(-1) : delays[std::min(delays.size() - 1, std::size_t(share * double(delays.size())))];
    };
    std::printf("saves %d over %.1f s (%d a minute), files %d, items %d\n", saves, double(writerEnd) / 1000.0, perMinute,
                files, table.RowCount());
    std::printf("last save to stored: median %lld ms, 99th %lld ms, max %lld ms\n", static_cast<long long>(at(0.5)),
                static_cast<long long>(at(0.99)), static_cast<long long>(delays.empty() ? -1 : delays.back()));
    std::printf("final content not stored: %d, over 2 s: %lld, notices (lost changes): %d, failures: %d\n", missing,
                static_cast<long long>(std::count_if(delays.begin(), delays.end(), [](qint64 d) { return d > 2000; })),
                notices, failures);
    return missing == 0 && notices == 0 && failures == 0 && (delays.empty() || delays.back() <= 2000) ? 0 : 1;
}
