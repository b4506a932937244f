#include "app/EndToEndSupport.h"

#include "browse/ExportReadBack.h"
#include "common/AppFolders.h"
#include "store/ItemStore.h"
#include "store/ItemTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

// An app home whose store holds these texts as items, in this order.
void MakeHome(const QString& home, const QStringList& captions)
{
    const AppFolders folders = AppFolders::ForHome(home);
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder));
    ItemTable table;
    for (const QString& caption : captions) {
        ClipboardItem item;
        item.Caption = caption;
        item.TheContent = caption;
        item.CopiedFrom = QStringLiteral("Editor");
        table.Append(item);
    }
    QString error;
    ASSERT_TRUE(WriteItemStoreFile(table, folders.dataFolder, &error)) << error.toStdString();
}

const QStringList kCaptions{QStringLiteral("first"), QStringLiteral("=1+1"), QStringLiteral("Grüße, ärger")};

} // namespace

TEST(ExportCommand, WritesEveryItemOfflineAndThroughTheRunningProgram)
{
    for (const bool running : {false, true}) {
        if (running && qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        QTemporaryDir home;
        QTemporaryDir userData;
        QTemporaryDir caller;
        MakeHome(home.path(), kCaptions);
        std::unique_ptr<RunningProgram> program;
        if (running) {
            program = std::make_unique<RunningProgram>(home.path(), userData.path());
            ASSERT_TRUE(program->Ready()) << program->Errors().toStdString();
        }

        // A relative name lands in the caller's folder.
        const QString previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(caller.path()));
        CommandResult result = RunTuckin(home.path(), userData.path(), {QStringLiteral("export"), QStringLiteral("items.xlsx")},
                                         {}, !running);
        QDir::setCurrent(previous);
        const QString workbook = caller.path() + QStringLiteral("/items.xlsx");
        EXPECT_EQ(result.exitCode, 0) << running << result.err.toStdString();
        EXPECT_EQ(result.out.trimmed(), QStringLiteral("Exported 3 items to %1").arg(workbook)) << running;
        const ReadWorkbook book = ReadExport(workbook, QStringLiteral("xlsx"));
        ASSERT_TRUE(book.problem.isEmpty()) << book.problem.toStdString();
        ASSERT_EQ(book.sheets.size(), 1);
        ASSERT_EQ(book.sheets[0].rows.size(), 4);
        const QStringList header = book.sheets[0].rows[0];
        EXPECT_EQ(header.mid(0, 3), QStringList({"Protected", "Caption", "Copied From"})) << running;
        for (int i = 0; i < kCaptions.size(); ++i)
            EXPECT_EQ(book.sheets[0].rows[i + 1].value(1), kCaptions[i]) << running << i;
        // Each item's Last Used, size and times copied are a date and numbers; the captions,
        // "=1+1" among them, stay texts.
        EXPECT_EQ(book.sheets[0].nonTextCells, 3 * kCaptions.size()) << running;
        for (int i = 0; i < kCaptions.size(); ++i)
            EXPECT_EQ(book.sheets[0].types.value(i + 1).value(1), QStringLiteral("s")) << running << i;

        // Text by the extension, read back as a spreadsheet program reads it.
        const QString text = caller.path() + QStringLiteral("/items.csv");
        result = RunTuckin(home.path(), userData.path(), {QStringLiteral("export"), text});
        EXPECT_EQ(result.exitCode, 0) << running << result.err.toStdString();
        const ReadWorkbook lines = ReadExport(text, QStringLiteral("txt"));
        ASSERT_EQ(lines.sheets.size(), 1);
        ASSERT_EQ(lines.sheets[0].rows.size(), 4);
        EXPECT_EQ(lines.sheets[0].rows[3].value(1), kCaptions[2]);

        if (program) {
            EXPECT_TRUE(program->Stop());
        }
    }
}

TEST(ExportCommand, FailsWithoutTouchingAnExistingFile)
{
    for (const bool running : {false, true}) {
        if (running && qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        QTemporaryDir home;
        QTemporaryDir userData;
        MakeHome(home.path(), kCaptions);
        std::unique_ptr<RunningProgram> program;
        if (running) {
            program = std::make_unique<RunningProgram>(home.path(), userData.path());
            ASSERT_TRUE(program->Ready()) << program->Errors().toStdString();
        }
        // A folder that is not there: nothing is written, the reason is told.
        const QString missing = home.path() + QStringLiteral("/missing/items.xlsx");
        CommandResult result = RunTuckin(home.path(), userData.path(), {QStringLiteral("export"), missing});
        EXPECT_NE(result.exitCode, 0) << running;
        EXPECT_TRUE(result.err.startsWith(QStringLiteral("tuckin export: "))) << result.err.toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/missing")));

        // A folder standing at the name is not replaced.
        const QString folder = home.path() + QStringLiteral("/taken.xlsx");
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
        result = RunTuckin(home.path(), userData.path(), {QStringLiteral("export"), folder});
        EXPECT_NE(result.exitCode, 0) << running;
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir()) << running;

        // Written whole, an existing file is replaced.
        const QString existing = home.path() + QStringLiteral("/old.xls");
        {
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the old file");
        }
        result = RunTuckin(home.path(), userData.path(), {QStringLiteral("export"), existing});
        EXPECT_EQ(result.exitCode, 0) << running << result.err.toStdString();
        const ReadWorkbook book = ReadExport(existing, QStringLiteral("xls"));
        ASSERT_EQ(book.sheets.size(), 1) << book.problem.toStdString();
        EXPECT_EQ(book.sheets[0].rows.size(), 4);

        result = RunTuckin(home.path(), userData.path(), {QStringLiteral("export")});
        EXPECT_EQ(result.exitCode, 2) << "no file given";

        if (program) {
            EXPECT_TRUE(program->Stop());
        }
    }
}

TEST(ExportCommand, AFileThatLostACellIsWrittenButNotASuccess)
{
    QTemporaryDir home;
    QTemporaryDir userData;
    const QString longText = QString(40000, u'x');
    MakeHome(home.path(), {QStringLiteral("short"), longText});
    const QString workbook = home.path() + QStringLiteral("/long.xlsx");
    CommandResult result = RunTuckin(home.path(), userData.path(), {QStringLiteral("export"), workbook}, {}, true);
    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    EXPECT_EQ(result.out.trimmed(), QStringLiteral("Exported 2 items to %1").arg(workbook));
    EXPECT_TRUE(result.err.startsWith(QStringLiteral("tuckin export: the file lacks something: "))) << result.err.toStdString();
    const ReadWorkbook book = ReadExport(workbook, QStringLiteral("xlsx"));
    ASSERT_EQ(book.sheets.size(), 1) << book.problem.toStdString();
    ASSERT_EQ(book.sheets[0].rows.size(), 3);
    EXPECT_EQ(book.sheets[0].rows[2].value(1).size(), 32767) << "cut to what a cell holds";

    // Text holds any length: the same items make a whole file.
    const QString text = home.path() + QStringLiteral("/long.txt");
    result = RunTuckin(home.path(), userData.path(), {QStringLiteral("export"), text}, {}, true);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const ReadWorkbook lines = ReadExport(text, QStringLiteral("txt"));
    ASSERT_EQ(lines.sheets.size(), 1);
    EXPECT_EQ(lines.sheets[0].rows.value(2).value(1), longText);
}
