#include "app/AppTestSupport.h"
#include "app/EndToEndSupport.h"
#include "app/fMain.h"
#include "settings/ConfigCommand.h"

#include "common/AppFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>

namespace {

// The settings file as the program keeps it, read without the user key.
QStringList SettingsFileLines(const QString& home)
{
    return LoadSettingsText(AppFolders::ForHome(home).dataFolder + QLatin1String(kSettingsFileName));
}

QString StoredValue(const QString& home, const QString& section, const QString& key)
{
    SettingsStore store;
    store.SetFromLines(SettingsFileLines(home));
    return store.ReadString(section, key, QStringLiteral("(missing)"));
}

const QString kLastUsedCount = QStringLiteral("General Settings/LastUsedCount");

} // namespace

TEST(ConfigCommandEndToEnd, AChangeReachesTheRunningProgramAndItsFile)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir home;
    QTemporaryDir userData;
    RunningProgram program(home.path(), userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();

    CommandResult result = RunTuckin(home.path(), userData.path(), {QStringLiteral("config"), kLastUsedCount, QStringLiteral("7")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "General Settings/LastUsedCount=7\n");
    EXPECT_EQ(StoredValue(home.path(), "General Settings", "LastUsedCount"), "7");

    result = RunTuckin(home.path(), userData.path(), {QStringLiteral("config"), kLastUsedCount, QStringLiteral("30")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains("1 to 25")) << result.err.toStdString();
    EXPECT_EQ(StoredValue(home.path(), "General Settings", "LastUsedCount"), "7");

    // A secret comes on standard input and is stored protected.
    result = RunTuckin(home.path(), userData.path(), {QStringLiteral("config"), QStringLiteral("Email/Pass"), QStringLiteral("-")},
                       "pass word 42\n");
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "Email/Pass=(protected)\n");
    EXPECT_FALSE(SettingsFileLines(home.path()).join('\n').contains("pass word 42"));
    EXPECT_TRUE(StoredValue(home.path(), "Email", "Pass").startsWith("dp1:"));

    result = RunTuckin(home.path(), userData.path(), {QStringLiteral("config")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains("\nGeneral Settings/LastUsedCount=7\n"));
    EXPECT_TRUE(result.out.contains("\nEmail/Pass=(protected)\n"));
    EXPECT_FALSE(result.out.contains("pass word 42"));

    // The program held the new value itself: what it writes when it ends keeps it.
    ASSERT_TRUE(program.Stop());
    EXPECT_EQ(StoredValue(home.path(), "General Settings", "LastUsedCount"), "7");
    EXPECT_TRUE(StoredValue(home.path(), "Email", "Pass").startsWith("dp1:"));
}

// A script reads one setting as "$(tuckin config SECTION/KEY)": the value alone, the same whether
// the running program answers or the files do; the full listing names every key.
TEST(ConfigCommandEndToEnd, OneSettingPrintsItsValueAloneAndTheListingNamesEachKey)
{
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "through the running program" : "on the files");
        if (running && qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        QTemporaryDir home;
        QTemporaryDir userData;
        std::optional<RunningProgram> program;
        if (running) {
            program.emplace(home.path(), userData.path());
            ASSERT_TRUE(program->Ready()) << program->Errors().toStdString();
        }
        const auto config = [&](const QStringList& arguments, const QByteArray& input = {}) {
            return RunTuckin(home.path(), userData.path(), QStringList{QStringLiteral("config")} + arguments, input,
                             !running);
        };
        ASSERT_EQ(config({kLastUsedCount, QStringLiteral("7")}).exitCode, 0);
        ASSERT_EQ(config({QStringLiteral("Email/Pass"), QStringLiteral("-")}, "pass word 42\n").exitCode, 0);
        const QString loadWebPages = QStringLiteral("General Settings/LoadWebPages");
        EXPECT_EQ(config({loadWebPages}).out, QStringLiteral("0\n")) << "off unless asked for";
        ASSERT_EQ(config({QStringLiteral("General Settings/UserName"), QStringLiteral("Ann = Lee")}).exitCode, 0);
        ASSERT_EQ(config({loadWebPages, QStringLiteral("1")}).exitCode, 0);

        const struct {
            QString path;
            const char* out;
        } gets[] = {
            {kLastUsedCount, "7\n"},
            {QStringLiteral("general settings/lastusedcount"), "7\n"},
            {QStringLiteral("General Settings/MostUsedCount"), "10\n"}, // never set: its default
            {QStringLiteral("General Settings/UserName"), "Ann = Lee\n"},
            {QStringLiteral("General Settings/LoadWebPages"), "1\n"},
            {QStringLiteral("Email/Pass"), "(protected)\n"},
        };
        for (const auto& get : gets) {
            const CommandResult result = config({get.path});
            EXPECT_EQ(result.exitCode, 0) << get.path.toStdString() << ": " << result.err.toStdString();
            EXPECT_EQ(result.out, QString::fromUtf8(get.out)) << get.path.toStdString();
            EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
        }

        const CommandResult listing = config({});
        EXPECT_EQ(listing.exitCode, 0) << listing.err.toStdString();
        for (const char* line : {"\nGeneral Settings/LastUsedCount=7\n", "\nGeneral Settings/MostUsedCount=10\n",
                                 "\nGeneral Settings/UserName=Ann = Lee\n", "\nEmail/Pass=(protected)\n"})
            EXPECT_TRUE(listing.out.contains(QString::fromUtf8(line))) << line << listing.out.toStdString();
        EXPECT_FALSE(listing.out.contains("pass word 42"));
        if (program) {
            EXPECT_TRUE(program->Stop());
        }
    }
}

TEST(ConfigCommandEndToEnd, WithoutAProgramTheCommandWorksOnTheFiles)
{
    QTemporaryDir home;
    QTemporaryDir userData;
    CommandResult result =
        RunTuckin(home.path(), userData.path(), {QStringLiteral("config"), kLastUsedCount, QStringLiteral("7")}, {}, true);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(StoredValue(home.path(), "General Settings", "LastUsedCount"), "7");

    result = RunTuckin(home.path(), userData.path(), {QStringLiteral("config"), kLastUsedCount}, {}, true);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "7\n");

    const struct {
        QStringList arguments;
        const char* reason;
    } refused[] = {
        {{QStringLiteral("config"), kLastUsedCount, QStringLiteral("0")}, "1 to 25"},
        {{QStringLiteral("config"), QStringLiteral("General Settings/ZipFolder"), QStringLiteral("1")}, "settings dialog"},
        {{QStringLiteral("config"), QStringLiteral("Email/Pass"), QStringLiteral("secret")}, "standard input"},
        {{QStringLiteral("config"), QStringLiteral("No Such/Key")}, "unknown key"},
    };
    for (const auto& entry : refused) {
        result = RunTuckin(home.path(), userData.path(), entry.arguments, {}, true);
        EXPECT_NE(result.exitCode, 0) << entry.reason;
        EXPECT_TRUE(result.err.contains(entry.reason)) << result.err.toStdString();
        EXPECT_EQ(result.err.count(u'\n'), 1) << "one clear line: " << result.err.toStdString();
    }
    EXPECT_EQ(StoredValue(home.path(), "General Settings", "LastUsedCount"), "7");
    EXPECT_EQ(StoredValue(home.path(), "General Settings", "ZipFolder"), "(missing)");
    EXPECT_EQ(StoredValue(home.path(), "Email", "Pass"), "(missing)");

    // Only a running program has a settings dialog to open.
    result = RunTuckin(home.path(), userData.path(), {QStringLiteral("settings")}, {}, true);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains("not running")) << result.err.toStdString();
}

TEST(ConfigCommandEndToEnd, TheWindowAppliesAChangeButNotWhileItsDialogIsOpen)
{
    AppTestHome test;
    TfrmMain window(test.Path(), test.Executable(), test.Services());
    ASSERT_TRUE(window.FormCreate());
    const QString setSeven = QStringLiteral("config ")
        + EncodeConfigRequest({ConfigRequest::Verb::Set, kLastUsedCount, QStringLiteral("7"), false});

    // Without hooks a change is still made and saved.
    window.m_applySettings = {};
    window.m_settingsDialogOpen = {};
    window.m_openSettings = {};
    ConfigReply reply = DecodeConfigReply(window.HandleRequest(setSeven));
    EXPECT_TRUE(reply.ok) << reply.text.toStdString();
    EXPECT_EQ(window.Settings().Integer(SettingKeys::LastUsedCount), 7);
    EXPECT_FALSE(window.HandleRequest(QStringLiteral("settings")).startsWith(QStringLiteral("ok")));

    int applied = 0;
    int opened = 0;
    bool dialogOpen = true;
    window.m_applySettings = [&applied] { ++applied; };
    window.m_settingsDialogOpen = [&dialogOpen] { return dialogOpen; };
    window.m_openSettings = [&opened] { ++opened; };
    const QString setNine = QStringLiteral("config ")
        + EncodeConfigRequest({ConfigRequest::Verb::Set, kLastUsedCount, QStringLiteral("9"), false});
    reply = DecodeConfigReply(window.HandleRequest(setNine));
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.text.contains(QStringLiteral("dialog is open"))) << reply.text.toStdString();
    EXPECT_EQ(window.Settings().Integer(SettingKeys::LastUsedCount), 7);
    EXPECT_EQ(applied, 0);
    // Reading is harmless while the dialog is open.
    reply = DecodeConfigReply(window.HandleRequest(
        QStringLiteral("config ") + EncodeConfigRequest({ConfigRequest::Verb::Get, kLastUsedCount, {}, false})));
    EXPECT_EQ(reply.text, QStringLiteral("7"));

    dialogOpen = false;
    reply = DecodeConfigReply(window.HandleRequest(setNine));
    EXPECT_TRUE(reply.ok) << reply.text.toStdString();
    EXPECT_EQ(window.Settings().Integer(SettingKeys::LastUsedCount), 9);
    EXPECT_EQ(StoredValue(test.Path(), "General Settings", "LastUsedCount"), "9");
    EXPECT_EQ(applied, 1);

    EXPECT_EQ(window.HandleRequest(QStringLiteral("settings")), QStringLiteral("ok"));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(window.HandleRequest(QStringLiteral("config nonsense")), QStringLiteral("unknown request"));
}

TEST(ConfigCommandEndToEnd, SettingsOpensTheRunningProgramsDialogAndChangesWaitForIt)
{
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.Ready());
    QTemporaryDir home;
    QTemporaryDir userData;
    RunningProgram program(home.path(), userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();
    const QString pid = QString::number(program.Process().processId());
    const auto dialogWindow = [&pid] {
        return Output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid,
                                                  QStringLiteral("--name"), QStringLiteral("^Settings$")})
            .trimmed();
    };
    ASSERT_TRUE(dialogWindow().isEmpty()) << dialogWindow().toStdString();

    CommandResult result = RunTuckin(home.path(), userData.path(), {QStringLiteral("settings")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !dialogWindow().isEmpty(); })) << "the dialog is shown";

    // Asked again, the open dialog is raised: still one.
    result = RunTuckin(home.path(), userData.path(), {QStringLiteral("settings")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(dialogWindow().split('\n').size(), 1);

    // While it is open, its OK would overwrite a change: the change is refused.
    result = RunTuckin(home.path(), userData.path(), {QStringLiteral("config"), kLastUsedCount, QStringLiteral("5")});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(result.err.trimmed().isEmpty());
    EXPECT_NE(StoredValue(home.path(), "General Settings", "LastUsedCount"), "5");
    EXPECT_TRUE(program.Stop()) << "the program ends with its dialog open";
}
