#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/StmCipher.h"
#include "store/ItemStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

RunResult RunTuckin(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Proves that listing needs no display.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TUCKIN_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Writes a store of the given items into the data folder below the working folder.
void WriteStore(const QString& workingFolder, const std::vector<ClipboardItem>& items)
{
    const QString dataFolder = WithTrailingSlash(workingFolder) + QLatin1String(kDataSubfolder);
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    ItemTable table;
    for (const ClipboardItem& item : items)
        table.Append(item);
    QString error;
    ASSERT_TRUE(WriteItemStoreFile(table, dataFolder, &error)) << error.toStdString();
}

ClipboardItem SampleItem(const QString& content)
{
    ClipboardItem item;
    item.Caption = content.left(20);
    item.TheContent = content;
    item.LastUsed = 1'765'760'645'500LL; // 2025-12-15T01:04:05.500Z
    item.CopiedFrom = QStringLiteral("Terminal");
    item.Group = QStringLiteral("Work");
    item.ContentType = 4;
    item.Favorite = true;
    item.TimesUsed = 3;
    item.ApplicationName = QStringLiteral("xterm");
    item.ItemSize = 1.5;
    item.Notes = QStringLiteral("a \"note\"\twith\r\nbreaks and \x01 control");
    return item;
}

} // namespace

TEST(ListCommand, PrintsEveryItemAsJsonInTableOrder)
{
    QTemporaryDir home;
    WriteStore(home.filePath(QStringLiteral("data")),
               {SampleItem(QStringLiteral("https://example.org/Grüße")), SampleItem(QStringLiteral("second"))});

    const RunResult run = RunTuckin({QStringLiteral("--home"), home.path(), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &parseError);
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << run.out.toStdString();
    const QJsonArray rows = document.array();
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject first = rows[0].toObject();
    const QStringList expectedKeys{
        QStringLiteral("ID"), QStringLiteral("Caption"), QStringLiteral("TheContent"),
        QStringLiteral("LastUsed"), QStringLiteral("CopiedFrom"), QStringLiteral("Group"),
        QStringLiteral("ContentType"), QStringLiteral("Protected"), QStringLiteral("Favorite"),
        QStringLiteral("TimesUsed"), QStringLiteral("ApplicationName"), QStringLiteral("ReminderDate"),
        QStringLiteral("ItemSize"), QStringLiteral("WithReminder"), QStringLiteral("EventType"),
        QStringLiteral("Notes")};
    QStringList keys = first.keys();
    QStringList sortedExpected = expectedKeys;
    keys.sort();
    sortedExpected.sort();
    EXPECT_EQ(keys, sortedExpected);

    EXPECT_EQ(first[QStringLiteral("ID")].toInt(), 1);
    EXPECT_EQ(rows[1].toObject()[QStringLiteral("ID")].toInt(), 2);
    EXPECT_EQ(first[QStringLiteral("TheContent")].toString(), QStringLiteral("https://example.org/Grüße"));
    EXPECT_EQ(first[QStringLiteral("Notes")].toString(), SampleItem(QString()).Notes);
    EXPECT_EQ(first[QStringLiteral("LastUsed")].toString(), QStringLiteral("2025-12-15T01:04:05.500Z"));
    EXPECT_EQ(first[QStringLiteral("ReminderDate")].toString(), QStringLiteral("1899-12-30T00:00:00.000Z"));
    EXPECT_EQ(first[QStringLiteral("ContentType")].toInt(), 4);
    EXPECT_TRUE(first[QStringLiteral("Favorite")].toBool());
    EXPECT_FALSE(first[QStringLiteral("Protected")].toBool());
    EXPECT_EQ(first[QStringLiteral("TimesUsed")].toInt(), 3);
    EXPECT_DOUBLE_EQ(first[QStringLiteral("ItemSize")].toDouble(), 1.5);
    EXPECT_EQ(first[QStringLiteral("Group")].toString(), QStringLiteral("Work"));
}

TEST(ListCommand, EmptyHomeGivesAnEmptyArrayAndCreatesNothing)
{
    QTemporaryDir home;
    const RunResult run = RunTuckin({QStringLiteral("--home"), home.path(), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(run.out).isArray());
    EXPECT_TRUE(QJsonDocument::fromJson(run.out).array().isEmpty());
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(ListCommand, UnreadableStoreFailsWithAClearMessage)
{
    QTemporaryDir home;
    const QString dataFolder = home.filePath(QStringLiteral("data/VellumkeepSettings/"));
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    const QString storePath = dataFolder + QLatin1String(kStoreFileName);
    ASSERT_TRUE(WriteFileAtomically(storePath, "garbage that is no store"));

    const RunResult run = RunTuckin({QStringLiteral("--home"), home.path(), QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains("cannot read the item store")) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(storePath)) << "listing never moves or changes the store";
}

TEST(ListCommand, UsesTheInstallationsCipherKey)
{
    QTemporaryDir home;
    const StmKey key{0x1111, 0x2301, 0x4500};
    QFile vendor(home.filePath(QStringLiteral("vendor.ini")));
    ASSERT_TRUE(vendor.open(QIODevice::WriteOnly));
    vendor.write("[Cipher]\nStartKey=0x1111\nMultiplier=0x2301\nAddend=0x4500\n");
    vendor.close();
    SetActiveStmKey(key);
    WriteStore(home.filePath(QStringLiteral("data")), {SampleItem(QStringLiteral("keyed"))});
    SetActiveStmKey(kDefaultStmKey);

    const RunResult run = RunTuckin({QStringLiteral("--home"), home.path(), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.out).array()[0].toObject()[QStringLiteral("TheContent")].toString(),
              QStringLiteral("keyed"));
}

TEST(ListCommand, BadCommandLinesFailWithUsage)
{
    const QStringList cases[] = {
        {QStringLiteral("frobnicate")},
        {QStringLiteral("--home")},
        {QStringLiteral("list"), QStringLiteral("--yaml")},
    };
    for (const QStringList& arguments : cases) {
        const RunResult run = RunTuckin(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
}

TEST(ListCommand, FollowsTheBootstrapWorkingFolderOnlyWhenItHoldsData)
{
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    WriteStore(home.filePath(QStringLiteral("data")), {SampleItem(QStringLiteral("local"))});
    const QString bootstrapFolder = home.filePath(QStringLiteral("data/VellumkeepSettings/"));

    struct Case {
        const char* name;
        bool elsewhereHasData;
        QString expected;
    };
    const Case cases[] = {
        {"a working folder without a data folder is ignored", false, QStringLiteral("local")},
        {"a working folder with a data folder is used", true, QStringLiteral("moved")},
    };
    for (const Case& c : cases) {
        if (c.elsewhereHasData)
            WriteStore(elsewhere.path(), {SampleItem(QStringLiteral("moved"))});
        SettingsStore bootstrap;
        bootstrap.SetString(SettingKeys::CurrentWorkingFolder, elsewhere.path() + QStringLiteral("/"));
        ASSERT_TRUE(SaveSettings(bootstrapFolder, bootstrap));

        const RunResult run = RunTuckin({QStringLiteral("--home"), home.path(), QStringLiteral("list"), QStringLiteral("--json")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(run.out).array()[0].toObject()[QStringLiteral("TheContent")].toString(),
                  c.expected)
            << c.name;
    }
}

// The output is written row by row; a long history still comes out as one whole array (and one
// line per row without --json), every row in table order.
TEST(ListCommand, ALongHistoryComesOutWholeAndInOrder)
{
    QTemporaryDir home;
    constexpr int kItems = 2000;
    std::vector<ClipboardItem> items;
    for (int i = 0; i < kItems; ++i) {
        ClipboardItem item = SampleItem(QStringLiteral("item %1 \"quoted\" \\ Grüße\n").arg(i));
        item.Caption = QStringLiteral("caption %1").arg(i);
        item.TimesUsed = i;
        items.push_back(item);
    }
    WriteStore(home.filePath(QStringLiteral("data")), items);

    const RunResult json = RunTuckin({QStringLiteral("--home"), home.path(), QStringLiteral("list"), QStringLiteral("--json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    QJsonParseError parseError{};
    const QJsonArray rows = QJsonDocument::fromJson(json.out, &parseError).array();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << parseError.errorString().toStdString();
    ASSERT_EQ(rows.size(), kItems);
    for (int i = 0; i < kItems; ++i) {
        const QJsonObject row = rows[i].toObject();
        ASSERT_EQ(row[QStringLiteral("ID")].toInt(), i + 1) << "row " << i;
        ASSERT_EQ(row[QStringLiteral("TheContent")].toString(), items[static_cast<std::size_t>(i)].TheContent) << "row " << i;
        ASSERT_EQ(row[QStringLiteral("Caption")].toString(), items[static_cast<std::size_t>(i)].Caption) << "row " << i;
        ASSERT_EQ(row[QStringLiteral("TimesUsed")].toInt(), i) << "row " << i;
    }

    const RunResult plain = RunTuckin({QStringLiteral("--home"), home.path(), QStringLiteral("list")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    const QList<QByteArray> lines = plain.out.split('\n');
    ASSERT_EQ(lines.size(), kItems + 1); // the last line ends with a line break too
    EXPECT_TRUE(lines.last().isEmpty());
    for (int i = 0; i < kItems; ++i)
        ASSERT_EQ(QString::fromUtf8(lines[i]), QStringLiteral("%1\t4\tcaption %2").arg(i + 1).arg(i)) << "line " << i;
}
