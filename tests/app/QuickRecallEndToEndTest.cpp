// The real program under the test's X server: the global hotkey opens the quick menu while
// another application has the keyboard, and choosing an entry pastes the item there.
#include "app/EndToEndSupport.h"
#include "common/AppFolders.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// Windows the program shows now (its main window, an open menu and its submenu).
QList<QByteArray> ShownWindowIds(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    search.waitForFinished(10000);
    QList<QByteArray> ids = search.readAllStandardOutput().split('\n');
    ids.removeAll(QByteArray());
    return ids;
}

void Keys(const QString& keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    xdotool.waitForFinished(10000);
}

int RunTuckin(const QString& home, const QStringList& arguments, QByteArray* errors)
{
    QProcess tuckin;
    tuckin.start(QStringLiteral(TUCKIN_EXECUTABLE), QStringList{QStringLiteral("--home"), home} + arguments);
    tuckin.waitForFinished(15000);
    *errors = tuckin.readAllStandardError();
    return tuckin.exitCode();
}

// The application in front: records what Ctrl+V pastes into it, a line per paste.
class PasteRecorder {
public:
    explicit PasteRecorder(const QString& output)
        : m_output(output)
    {
        m_process.start(QStringLiteral(TUCKIN_PASTE_RECORDER), {output});
        m_process.waitForStarted(10000);
        WaitUntil([this] {
            m_process.waitForReadyRead(100);
            m_said += m_process.readAllStandardOutput();
            return m_said.contains("ready");
        });
    }
    ~PasteRecorder()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool Ready() const { return m_said.contains("ready"); }
    QByteArray Pasted() const
    {
        QFile file(m_output);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString m_output;
    QProcess m_process;
    QByteArray m_said;
};

} // namespace

TEST(QuickRecallEndToEnd, TheHotKeyMenuPastesTheChosenItemIntoTheApplicationInFront)
{
    // Keys, focus and drops on a server of this test alone: no other test's window can take them.
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.Ready());
    QTemporaryDir home;
    QTemporaryDir userData;
    QTemporaryDir scratch;

    QByteArray errors;
    EXPECT_NE(RunTuckin(home.path(), {QStringLiteral("menu")}, &errors), 0);
    EXPECT_TRUE(errors.contains("not running")) << errors.toStdString();

    // Ctrl+Alt+F keys switch terminals on X and never reach a grab.
    const AppFolders folders = AppFolders::ForHome(home.path());
    ASSERT_TRUE(QDir().mkpath(folders.dataFolder));
    SettingsStore settings;
    settings.SetString(SettingKeys::HotKey, QStringLiteral("CTRL+SHIFT+V"));
    ASSERT_TRUE(SaveSettings(folders.dataFolder, settings));

    auto xclip = std::make_unique<Xclip>();
    RunningProgram program(home.path(), userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();
    QJsonArray items;
    // The first capture also brings the help address along; the two after it are the newest.
    for (const char* text : {"first words copied", "older words to paste", "newest words on the clipboard"}) {
        xclip->Copy(text);
        ASSERT_TRUE(WaitForItems(home.path(), [text](const QJsonArray& a) { return !ItemWithCaption(a, QString::fromUtf8(text)).isEmpty(); }, &items))
            << text;
    }

    PasteRecorder recorder(scratch.filePath(QStringLiteral("pasted.txt")));
    ASSERT_TRUE(recorder.Ready());
    const qint64 pid = program.Process().processId();
    const qsizetype windows = ShownWindowIds(pid).size();

    // The menu opens at the pointer; its first list is "Last Used", newest first: the second
    // entry is the item that is not on the clipboard now.
    Keys(QStringLiteral("ctrl+shift+v"));
    ASSERT_TRUE(WaitUntil([&] { return ShownWindowIds(pid).size() > windows; }, 15000)) << "the quick menu opened";
    Keys(QStringLiteral("Down"));
    Keys(QStringLiteral("Right"));
    ASSERT_TRUE(WaitUntil([&] { return ShownWindowIds(pid).size() > windows + 1; }, 15000)) << "the list opened";
    Keys(QStringLiteral("Down"));
    Keys(QStringLiteral("Return"));
    EXPECT_TRUE(WaitUntil([&] { return recorder.Pasted() == "older words to paste\n"; }, 15000))
        << "pasted: " << recorder.Pasted().toStdString() << "\n" << program.AllErrors().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return ShownWindowIds(pid).size() == windows; }, 15000)) << "the menu closed";

    // The menu verb opens the same menu; Escape closes it and nothing is pasted.
    EXPECT_EQ(RunTuckin(home.path(), {QStringLiteral("menu")}, &errors), 0) << errors.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return ShownWindowIds(pid).size() > windows; }, 15000)) << "tuckin menu opened it";
    Keys(QStringLiteral("Escape"));
    EXPECT_TRUE(WaitUntil([&] { return ShownWindowIds(pid).size() == windows; }, 15000));
    EXPECT_EQ(recorder.Pasted(), "older words to paste\n");
}
