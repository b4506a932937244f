/*
 * Builds a complete clipboard watcher whose surroundings are fakes and a temporary home folder. A
 * test changes the settings or the fakes, puts content on the fake clipboard, and then reads the
 * table, the recorded captions, the alerts or the sounds. The constructor wires the watcher up and
 * joins it last, so a new harness is ready for its first copy.
 */
#pragma once

#include "capture/ClipboardWatcher.h"
#include "common/AppFolders.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktopQueries.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeSoundPlayer.h"
#include "platform/fake/FakeShellIcons.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

// A clipboard watcher on fakes: the test copies by setting the fake clipboard's content.
struct WatcherHarness {
    // Must stay ahead of folders, whose initializer asks it for its path; members are set up in
    // the order they are declared.
    QTemporaryDir home;
    AppFolders folders = AppFolders::ForHome(home.path());
    ItemTable table;
    SettingsStore settings;
    FakeClipboard clipboard;
    FakeDesktopQueries desktop;
    FakeDialogs dialogs;
    FakeSoundPlayer sound;
    FakeShellIcons icons;
    TypeImageList typeImages;
    // Read through a lambda at the time the watcher asks, so a test can flip it after
    // construction.
    bool active = true;
    // Declared after the table, settings, folders and fakes it is given, so it is destroyed before
    // them.
    std::unique_ptr<ClipboardWatcher> watcher;
    QStringList lastCopied; // "" for a cleared box

    explicit WatcherHarness(const QString& seedAddress = QString())
    {
        desktop.foregroundWindowTitle = QStringLiteral("Editor - notes.txt");
        ClipboardWatcher::Services services;
        services.clipboard = &clipboard;
        services.desktop = &desktop;
        services.dialogs = &dialogs;
        services.sound = &sound;
        services.icons = &icons;
        QDir().mkpath(folders.tempFolder);
        QDir().mkpath(folders.versionsFolder);
        LoadTypeImages(typeImages, folders.dataFolder + QLatin1String(kIconsFileName));
        watcher = std::make_unique<ClipboardWatcher>(table, settings, folders, typeImages, services, QStringLiteral("tuckin"),
                                                     seedAddress);
        // Keeps retries short enough for Settle to see them all run within its wait.
        watcher->retryDelayMs = 1;
        watcher->SetActivitySwitch([this] { return active; });
        QObject::connect(watcher.get(), &ClipboardWatcher::lastCopiedChanged,
                         [this](const QString& caption, int) { lastCopied << caption; });
        QObject::connect(watcher.get(), &ClipboardWatcher::lastCopiedCleared, [this] { lastCopied << QString(); });
        // Joined only after the switch and both recorders are connected, so that nothing it
        // reports from then on is missed.
        watcher->Join();
    }

    // Tests read the table straight after this call without running the event loop, so a capture
    // that needs no retry has to be finished when it returns.
    void CopyText(const QString& text, const QString& owner = QStringLiteral("gedit"))
    {
        FakeClipboardContent content;
        content.text = text;
        content.ownerName = owner;
        clipboard.SetContent(content);
    }

    // A capture sound in the data folder, switched on; returns its path.
    QString UseSound()
    {
        QDir().mkpath(folders.dataFolder);
        // The name is appended without a slash, so the folder path has to end in one. The file
        // stays empty, as the fake player needs only a path.
        const QString path = folders.dataFolder + QStringLiteral("click.wav");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.close();
        settings.SetBool(SettingKeys::PlaySound, true);
        settings.SetString(SettingKeys::SoundFile, QStringLiteral("click.wav"));
        return path;
    }

    // Lets the watcher's retries run.
    static void Settle(int ms = 100)
    {
        QElapsedTimer clock;
        clock.start();
        // There is no early end: the loop runs for the whole time even when nothing is pending, so
        // keep the wait small.
        while (clock.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // Compares with the stored form, so a copied "hello" is found as "hello" with CR LF after it.
    // The first match wins, and null means there is none.
    const ClipboardItem* Find(const QString& content) const
    {
        for (const ClipboardItem& item : table.Rows()) {
            if (item.TheContent == content)
                return &item;
        }
        return nullptr;
    }
};
