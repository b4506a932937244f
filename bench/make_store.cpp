#include "common/AppFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "store/ItemStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <cstdio>

// Writes an item store of N text items of 200 characters into an app home, for timing the
// program's start-up and captures: tuckin_make_store HOME N [SECTION/KEY=VALUE...]
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tuckin_make_store HOME COUNT [SECTION/KEY=VALUE...]\n");
        return 2;
    }
    const AppFolders folders = AppFolders::ForHome(QString::fromLocal8Bit(argv[1]));
    const int count = QString::fromLatin1(argv[2]).toInt();
    QDir().mkpath(folders.dataFolder);
    QRandomGenerator random(7);
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,");
    std::vector<ClipboardItem> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        QString text(200, Qt::Uninitialized);
        for (QChar& c : text)
            c = alphabet[static_cast<qsizetype>(random.bounded(static_cast<quint32>(alphabet.size())))];
        ClipboardItem& item = rows.emplace_back();
        item.ID = i + 1;
        item.Caption = text;
        item.TheContent = text + QStringLiteral("\r\n");
        item.LastUsed = 1'765'000'000'000LL + i * 1000LL;
        item.CopiedFrom = QStringLiteral("Terminal - bash");
        item.ApplicationName = QStringLiteral("xterm");
        item.ItemSize = 202 / 1024.0;
    }
    // Settings the benchmark runs with (for example the window starting hidden in the tray).
    if (argc > 3) {
        SettingsStore settings;
        for (int i = 3; i < argc; ++i) {
            const QString setting = QString::fromLocal8Bit(argv[i]);
            const QString path = setting.section(u'=', 0, 0);
            settings.WriteString(path.section(u'/', 0, 0), path.section(u'/', 1), setting.section(u'=', 1));
        }
        if (!SaveSettings(folders.dataFolder, settings)) {
            std::fprintf(stderr, "the settings could not be written\n");
            return 1;
        }
    }
    ItemTable table;
    table.Reset(std::move(rows), count + 1);
    QString error;
    if (!WriteItemStoreFile(table, folders.dataFolder, &error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
