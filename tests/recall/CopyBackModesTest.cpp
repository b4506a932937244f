// A stored file or folder pasted from the history comes out with the permission bits it was
// copied with, though the program runs with umask 077: the file manager that pastes it copies
// the modes of what it is handed.

#include "capture/CaptureTestSupport.h"
#include "recall/CopyBack.h"
#include "support/EventWait.h"
#include "support/FileModes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

struct Entry {
    const char* path; // below the places folder
    int mode;         // as the user made it
};

// What the user copies: a web page, a set-uid script and a site folder with a script inside.
const Entry kPlaces[] = {
    {"page.html", 0644},
    {"run.sh", 04755},
    {"site/build.sh", 0755},
    {"site/sub/notes.txt", 0640},
    {"site/sub", 0750},
    {"site/drop", 01777},
    {"site", 02755},
};

void MakePlaces(const QString& root)
{
    QDir().mkpath(root + QStringLiteral("/site/drop"));
    for (const Entry& e : kPlaces) {
        const QString path = root + u'/' + QLatin1String(e.path);
        if (QLatin1String(e.path).contains(u'.')) { // a file; the rest are folders
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << e.path;
            file.write(e.path);
        }
        ASSERT_TRUE(SetMode(path, e.mode)) << e.path;
    }
}

} // namespace

TEST(CopyBackModes, WhatIsHandedOutHasTheModesItWasCopiedWith)
{
    struct Expected {
        const char* path; // below the handed-out folder ("" for the folder itself), or a file's name
        int mode;
    };
    struct Case {
        const char* name;
        bool zipFolder;
        std::vector<Expected> site;
    };
    const Case cases[] = {
        {"plain stored copies", false,
         {{"", 0755}, {"build.sh", 0755}, {"sub", 0750}, {"sub/notes.txt", 0640}, {"drop", 0777}}},
        // The archive holds the folder's contents; the folder made to hand them out gets the
        // user's default, and no mode beyond the user's umask comes out.
        {"zipped stored copies", true,
         {{"", 0755}, {"build.sh", 0755}, {"sub", 0750}, {"sub/notes.txt", 0640}, {"drop", 0755}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramUmask umask(022);
        QTemporaryDir places;
        MakePlaces(places.path());
        WatcherHarness h;
        h.settings.SetBool(SettingKeys::ZipFolder, c.zipFolder);
        CopyBack::Services services;
        services.clipboard = &h.clipboard;
        services.dialogs = &h.dialogs;
        services.desktop = &h.desktop;
        CopyBack copy(h.table, h.settings, h.folders, services, h.watcher->CopyFromWithin, [] {});

        FakeClipboardContent content;
        content.ownerName = QStringLiteral("pcmanfm");
        for (const char* name : {"page.html", "run.sh", "site"})
            content.fileList << places.path() + u'/' + QLatin1String(name);
        h.clipboard.SetContent(content);
        ASSERT_TRUE(WaitFor([&] { return h.table.RowCount() == 3; }));

        const auto handOut = [&](const QString& caption) {
            for (int row = 0; row < h.table.RowCount(); ++row) {
                if (h.table.Row(row).Caption != caption)
                    continue;
                EXPECT_EQ(copy.dxNavBar1CopyClipboardClick(row, false), CopyBack::Result::Copied) << caption.toStdString();
                const QStringList paths = h.clipboard.writes().last().paths;
                EXPECT_EQ(paths.size(), 1);
                return paths.value(0);
            }
            ADD_FAILURE() << "no item " << caption.toStdString();
            return QString();
        };
        // Each looked at before the next hand-out, which empties the copy-back folder.
        const QString page = handOut(QStringLiteral("page.html"));
        EXPECT_EQ(ModeOf(page), 0644) << page.toStdString();
        const QString script = handOut(QStringLiteral("run.sh"));
        EXPECT_EQ(ModeOf(script), 0755) << "set-id bits dropped: " << script.toStdString();
        const QString site = handOut(QStringLiteral("site"));
        EXPECT_EQ(site.startsWith(h.folders.copyBackFolder), c.zipFolder) << site.toStdString();
        for (const Expected& e : c.site)
            EXPECT_EQ(ModeOf(site + u'/' + QLatin1String(e.path)), e.mode) << e.path;
        QFile notes(site + QStringLiteral("/sub/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
        EXPECT_EQ(notes.readAll(), QByteArray("site/sub/notes.txt"));
    }
}
