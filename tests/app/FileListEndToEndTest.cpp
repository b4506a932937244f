#include "app/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// A file manager's copy of twenty thousand files: while the running program stores them it
// still answers the command line, and SIGTERM ends it at once, keeping what it stored.
TEST(FileListEndToEnd, AListOfThousandsLetsRequestsInAndEndsAtOnceOnSigterm)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir home;
    QTemporaryDir userData;
    QTemporaryDir place;
    constexpr int kFiles = 20000;
    QByteArray uriList;
    for (int i = 0; i < kFiles; ++i) {
        const QString path = place.path() + QStringLiteral("/file %1.txt").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content " + QByteArray::number(i));
        uriList += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    }
    auto xclip = std::make_unique<Xclip>();
    xclip->Copy(QByteArray());
    RunningProgram program(home.path(), userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();

    xclip->Copy(uriList, QStringLiteral("text/uri-list"));
    QJsonArray before;
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& items) { return items.size() >= 20; }, &before))
        << program.AllErrors().toStdString();
    // Asked while the list is stored: answered at once, stored right after the list.
    const CommandResult added =
        RunTuckin(home.path(), userData.path(), {QStringLiteral("add"), QStringLiteral("noted while copying")});
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    // The data check would change the rows and files under the list: it is told to wait.
    const CommandResult checked = RunTuckin(home.path(), userData.path(), {QStringLiteral("check")});
    EXPECT_NE(checked.exitCode, 0);
    EXPECT_TRUE(checked.err.contains(QStringLiteral("busy storing copied files"))) << checked.err.toStdString();

    ASSERT_TRUE(program.Stop(20000)) << "still running 20 s after SIGTERM";
    EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);

    const QJsonArray after = ListItems(home.path());
    EXPECT_FALSE(ItemWithContent(after, QStringLiteral("noted while copying\r\n")).isEmpty());
    // The items of the list's files (the added text is another).
    const auto fromList = [&place](const QJsonValue& value) {
        return value.toObject()[QStringLiteral("TheContent")].toString().startsWith(place.path() + u'/');
    };
    QSet<QString> captions;
    for (const QJsonValue& value : after) {
        if (!fromList(value))
            continue;
        const QJsonObject item = value.toObject();
        const QString caption = item[QStringLiteral("Caption")].toString();
        captions.insert(caption);
        // Every item kept has its stored copy, whole.
        QFile stored(home.path() + QStringLiteral("/data/") + caption);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << caption.toStdString();
        EXPECT_EQ(stored.readAll(), "content " + QByteArray::number(caption.mid(5, 5).toInt())) << caption.toStdString();
    }
    for (const QJsonValue& value : before) {
        if (!fromList(value))
            continue;
        const QString caption = value.toObject()[QStringLiteral("Caption")].toString();
        EXPECT_TRUE(captions.contains(caption)) << caption.toStdString() << " was stored before SIGTERM";
    }
}
