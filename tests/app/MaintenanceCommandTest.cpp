#include "app/EndToEndSupport.h"

#include "common/AppFolders.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

struct StoredItem {
    const char* caption;
    int contentType;
    bool withFile;
};

// An app home whose store holds these items; the files of those with one in its working folder.
void MakeHome(const QString& home, const std::vector<StoredItem>& items, const QStringList& strayFiles = {})
{
    const AppFolders folders = AppFolders::ForHome(home);
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder));
    ItemTable table;
    for (const StoredItem& stored : items) {
        ClipboardItem item;
        item.Caption = QString::fromUtf8(stored.caption);
        item.TheContent = folders.workingFolder + item.Caption;
        item.ContentType = stored.contentType;
        table.Append(item);
        if (stored.withFile) {
            QFile file(folders.workingFolder + item.Caption);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("content of " + item.Caption.toUtf8());
        }
    }
    for (const QString& name : strayFiles) {
        QFile file(folders.workingFolder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QString error;
    ASSERT_TRUE(WriteItemStoreFile(table, folders.dataFolder, &error)) << error.toStdString();
}

// The captions the store file holds, one a line.
QString ListedCaptions(const QString& home)
{
    QStringList captions;
    for (const QJsonValue& item : ListItems(home))
        captions << item.toObject().value(QStringLiteral("Caption")).toString();
    return captions.join(u'\n');
}

} // namespace

TEST(MaintenanceCommand, CheckRepairsTheFilesAndReportsThroughEitherWay)
{
    for (const bool running : {false, true}) {
        if (running && qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        QTemporaryDir home;
        QTemporaryDir userData;
        MakeHome(home.path(), {{"report.txt", 1, true}, {"gone.txt", 1, false}, {"a note", 0, false}},
                 {QStringLiteral("stray.bin")});
        std::unique_ptr<RunningProgram> program;
        if (running) {
            program = std::make_unique<RunningProgram>(home.path(), userData.path());
            ASSERT_TRUE(program->Ready()) << program->Errors().toStdString();
        }
        const CommandResult result = RunTuckin(home.path(), userData.path(), {QStringLiteral("check")});
        EXPECT_EQ(result.exitCode, 0) << running << result.err.toStdString();
        const QStringList lines = result.out.trimmed().split(u'\n');
        EXPECT_TRUE(lines.contains(QStringLiteral("Checking gone.txt: Deleted"))) << result.out.toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("Checking report.txt: OK"))) << result.out.toStdString();
        EXPECT_TRUE(result.out.contains(QStringLiteral("stray.bin: Deleted"))) << result.out.toStdString();
        EXPECT_EQ(lines.last(), QStringLiteral("2 Problems were found and fixed")) << running;
        EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/data/stray.bin")));
        EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/data/report.txt")));
        if (program) {
            EXPECT_TRUE(program->Stop());
        }
        const QString listed = ListedCaptions(home.path());
        EXPECT_FALSE(listed.contains(QStringLiteral("gone.txt"))) << running << ": the store file follows";
        EXPECT_TRUE(listed.contains(QStringLiteral("report.txt"))) << running;
    }
}

TEST(MaintenanceCommand, ImportBringsTheItemsAndTheirFilesUnderFreeNames)
{
    for (const bool running : {false, true}) {
        if (running && qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        QTemporaryDir home;
        QTemporaryDir other;
        QTemporaryDir userData;
        MakeHome(home.path(), {{"notes.txt", 1, true}});
        MakeHome(other.path(), {{"notes.txt", 1, true}, {"remember this", 0, false}});
        std::unique_ptr<RunningProgram> program;
        if (running) {
            program = std::make_unique<RunningProgram>(home.path(), userData.path());
            ASSERT_TRUE(program->Ready()) << program->Errors().toStdString();
        }
        // A relative folder is taken from the caller's folder.
        const QString previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(other.path()));
        CommandResult result = RunTuckin(home.path(), userData.path(), {QStringLiteral("import"), QStringLiteral("data")});
        QDir::setCurrent(previous);
        EXPECT_EQ(result.exitCode, 0) << running << result.err.toStdString();
        EXPECT_TRUE(result.out.startsWith(QStringLiteral("2 items imported"))) << result.out.toStdString();
        EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/data/notes.txt1.txt"))) << running;

        result = RunTuckin(home.path(), userData.path(), {QStringLiteral("import"), home.path() + QStringLiteral("/nowhere")});
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.err.contains(QStringLiteral("not a folder"))) << result.err.toStdString();
        result = RunTuckin(home.path(), userData.path(), {QStringLiteral("import"), home.path() + QStringLiteral("/data")});
        EXPECT_NE(result.exitCode, 0) << "the working folder in use";

        if (program) {
            EXPECT_TRUE(program->Stop());
        }
        const QString listed = ListedCaptions(home.path());
        EXPECT_TRUE(listed.contains(QStringLiteral("notes.txt1.txt"))) << running;
        EXPECT_TRUE(listed.contains(QStringLiteral("remember this"))) << running;
    }
}
