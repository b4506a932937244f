// Everything the program keeps is its user's alone: folders 0700, files 0600.

#include "EndToEndSupport.h"

#include "app/fMain.h"
#include "common/AppFolders.h"
#include "common/DataProtection.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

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
    ASSERT_TRUE(SetMode(home.path(), 0755));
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

// A home an earlier version left readable is closed at start-up; links inside it are neither
// followed nor changed.
TEST(Privacy, StartUpClosesAnOpenHomeWithoutFollowingLinks)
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

    const QStringList open = OpenToOthers(test.Path());
    EXPECT_TRUE(open.isEmpty()) << open.join(u'\n').toStdString();
    EXPECT_EQ(ModeOf(test.Path() + QStringLiteral("vendor.ini")), 0600);
    EXPECT_EQ(ModeOf(key), 0600);
    EXPECT_EQ(ModeOf(QFileInfo(key).absolutePath()), 0700);
    EXPECT_EQ(ModeOf(outside), 0644) << "what a link points to is not the program's";
}
