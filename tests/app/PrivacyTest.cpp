// Everything the program keeps is its user's alone: its folders 0700, its files 0600. Folders
// the user owns for reasons of their own keep their modes.

#include "EndToEndSupport.h"

#include "app/fMain.h"
#include "common/AppFolders.h"
#include "common/DataProtection.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

#include "app/AppTestSupport.h"
#include "support/FileModes.h"

namespace {

// Every entry below the folder (and the folder) that anyone but its owner may use.
QStringList OpenToOthers(const QString& folder)
{
    QStringList open;
    if (!QFileInfo::exists(folder))
        return open;
    if ((ModeOf(folder) & 077) != 0)
        open << folder;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (!QFileInfo(path).isSymLink() && (ModeOf(path) & 077) != 0)
            open << QStringLiteral("%1 (%2)").arg(path).arg(ModeOf(path), 4, 8, QLatin1Char('0'));
    }
    return open;
}

} // namespace

// What the real program creates on a fresh home is private from the start, whichever part of
// it writes the file and whenever: a picture copied while it runs included.
TEST(Privacy, WhatTheProgramCreatesIsTheUsersAlone)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir home;
    QTemporaryDir userData;
    // The app home's own mode is the user's (a home open to others is the next tests' case).
    ASSERT_TRUE(SetMode(home.path(), 0700));
    {
        auto xclip = std::make_unique<Xclip>();
        xclip->Copy(QByteArray());
        RunningProgram program(home.path(), userData.path());
        ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(QColor(200, 40, 90));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
        xclip->Copy(png, QStringLiteral("image/png"));
        QJsonArray items;
        ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& all) {
            return !ItemWithContent(all, QStringLiteral("image1.png")).isEmpty();
        }, &items)) << QJsonDocument(items).toJson().toStdString();
        // The preview writes an HTML item's page into the data folder.
        xclip->Copy("<p>a <b>private</b> page</p>", QStringLiteral("text/html"));
        const QString page = home.path() + QStringLiteral("/data/VellumkeepSettings/hItem.html");
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(page) && clock.elapsed() < 15000)
            QThread::msleep(50);
        EXPECT_TRUE(program.Stop());
        EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit) << program.AllErrors().toStdString();
    }
    const QString dataFolder = home.path() + QStringLiteral("/data/VellumkeepSettings/");
    for (const char* file : {"ClipboardContainer.stm", "VellumkeepSettings.stm", "Icons.stm", "../image1.png", "hItem.html"})
        EXPECT_TRUE(QFileInfo::exists(dataFolder + QLatin1String(file))) << file;
    for (const QString& folder : {home.path(), userData.path() + QStringLiteral("/tuckin")}) {
        const QStringList open = OpenToOthers(folder);
        EXPECT_TRUE(open.isEmpty()) << open.join(u'\n').toStdString();
    }
}

// What an earlier version left readable of the program's own files and folders is closed at
// start-up; the app home, the working folder and the stored copies keep their modes, and links
// are neither followed nor changed.
TEST(Privacy, StartUpClosesWhatTheProgramKeepsWithoutFollowingLinks)
{
    AppTestHome test;
    QTemporaryDir outsideDir;
    const QString outside = outsideDir.path() + QStringLiteral("/shared.txt");
    MakeFileWithMode(outside, 0644);
    const QString data = test.DataFolder();
    MakeFileWithMode(test.Path() + QStringLiteral("vendor.ini"), 0644, "[Cipher]\n");
    MakeFileWithMode(data + QStringLiteral("Versions/0;report.txt"), 0644);
    MakeFileWithMode(test.Path() + QStringLiteral("data/photo.png"), 0664);
    ASSERT_TRUE(QFile::link(outside, test.Path() + QStringLiteral("data/link-to-shared.txt")));
    for (const QString& folder : {test.Path(), test.Path() + QStringLiteral("data"), data, data + QStringLiteral("Versions")})
        ASSERT_TRUE(SetMode(folder, 0755));
    const QString key = UserKeyDataProtection::DefaultKeyFile();
    MakeFileWithMode(key, 0644, QByteArray(UserKeyDataProtection::kKeySize, 'k'));
    ASSERT_TRUE(SetMode(QFileInfo(key).absolutePath(), 0755));

    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());

    const QStringList open = OpenToOthers(data);
    EXPECT_TRUE(open.isEmpty()) << open.join(u'\n').toStdString();
    EXPECT_EQ(ModeOf(test.Path() + QStringLiteral("vendor.ini")), 0600);
    EXPECT_EQ(ModeOf(key), 0600);
    EXPECT_EQ(ModeOf(QFileInfo(key).absolutePath()), 0700);
    EXPECT_EQ(ModeOf(outside), 0644) << "what a link points to is not the program's";
    EXPECT_EQ(ModeOf(test.Path()), 0755) << "the app home is the user's";
    EXPECT_EQ(ModeOf(test.Path() + QStringLiteral("data")), 0755) << "so is the working folder";
    EXPECT_EQ(ModeOf(test.Path() + QStringLiteral("data/photo.png")), 0664) << "a stored copy keeps its mode";
}

// Started on a folder that holds the user's own things (a web site, a shared drop folder), the
// program closes only what it keeps there and tells the user once that others can get in. As
// root a folder such as /srv (1777) would be the app home: the sticky folder stands for it.
TEST(Privacy, AnExistingHomeKeepsItsModesAndHearsOnceWhenItIsOpen)
{
    struct Case {
        const char* name;
        int home;
        bool told;
    };
    const Case cases[] = {
        {"a home everybody may read", 0755, true},
        {"a home everybody may write, sticky", 01777, true},
        {"a closed home", 0700, false},
    };
    struct Entry {
        const char* path;
        int mode;
    };
    const Entry users[] = {
        {"index.html", 0644},
        {"www/deploy.sh", 0755},
        {"www", 0755},
        {"drop", 01777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramUmask umask(022);
        AppTestHome test;
        QDir().mkpath(test.Path() + QStringLiteral("drop"));
        for (const Entry& e : users) {
            if (QLatin1String(e.path).contains(u'.'))
                MakeFileWithMode(test.Path() + QLatin1String(e.path), e.mode, "<p>mine</p>");
            ASSERT_TRUE(SetMode(test.Path() + QLatin1String(e.path), e.mode)) << e.path;
        }
        ASSERT_TRUE(SetMode(test.Path(), c.home));
        // The user key an earlier version left readable.
        const QString key = UserKeyDataProtection::DefaultKeyFile();
        MakeFileWithMode(key, 0644, QByteArray(UserKeyDataProtection::kKeySize, 'k'));

        {
            TfrmMain window(test.Path(), test.Executable(), test.Services());
            ASSERT_TRUE(window.FormCreate());
            window.close(); // the settings are written
        }

        EXPECT_EQ(ModeOf(test.Path()), c.home);
        for (const Entry& e : users)
            EXPECT_EQ(ModeOf(test.Path() + QLatin1String(e.path)), e.mode) << e.path;
        const QString data = test.DataFolder();
        for (const char* folder : {"..", ".", "Temp", "Versions", "unziptoclip"})
            EXPECT_EQ(ModeOf(QDir::cleanPath(data + QLatin1String(folder))), 0700) << folder;
        for (const char* file : {kSettingsFileName, kIconsFileName})
            EXPECT_EQ(ModeOf(data + QLatin1String(file)), 0600) << file;
        EXPECT_EQ(ModeOf(key), 0600);
        const QStringList open = OpenToOthers(test.Path() + QStringLiteral("data"));
        EXPECT_TRUE(open.isEmpty()) << open.join(u'\n').toStdString();

        const QString home = QDir::cleanPath(test.Path());
        const auto notices = std::count_if(test.dialogs.informations.begin(), test.dialogs.informations.end(),
                                           [&](const QString& text) { return text.contains(home); });
        EXPECT_EQ(notices, c.told ? 1 : 0) << test.dialogs.informations.join(u'\n').toStdString();
    }
}

// The folders above a new app home are the user's: made as the user's umask says, while the
// home and what the program makes in it are closed.
TEST(Privacy, MissingParentsOfANewHomeGetTheUsersUmask)
{
    QTemporaryDir root;
    QTemporaryDir userData;
    const QString home = root.path() + QStringLiteral("/made/for/it/home");
    const mode_t previous = ::umask(027);
    const CommandResult result = RunTuckin(home, userData.path(),
                                           {QStringLiteral("config"), QStringLiteral("General Settings/LastUsedCount"),
                                            QStringLiteral("7")}, {}, true);
    ::umask(previous);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();

    for (const char* parent : {"/made", "/made/for", "/made/for/it"})
        EXPECT_EQ(ModeOf(root.path() + QLatin1String(parent)), 0750) << parent;
    const AppFolders folders = AppFolders::ForHome(home);
    for (const QString& folder : {home, folders.workingFolder, folders.dataFolder})
        EXPECT_EQ(ModeOf(folder), 0700) << folder.toStdString();
    EXPECT_EQ(ModeOf(folders.dataFolder + QLatin1String(kSettingsFileName)), 0600);
}
