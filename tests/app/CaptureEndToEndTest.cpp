#include "app/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

TEST(CaptureEndToEnd, WhatOtherProgramsCopyEndsUpInTheStore)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir home;
    QTemporaryDir userData;
    QTemporaryDir recordings;
    // Whatever an earlier test left on the clipboard is replaced by an empty copy, which the
    // program's first look at the clipboard keeps nothing of.
    auto xclip = std::make_unique<Xclip>();
    xclip->Copy(QByteArray());
    RunningProgram program(home.path(), userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();

    QJsonArray items;
    const auto XclipCopy = [&xclip](const QByteArray& text) { xclip->Copy(text); };
    const QString word = QStringLiteral("tuckin-word\r\n");
    XclipCopy("tuckin-word");
    ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) { return !ItemWithContent(a, word).isEmpty(); }, &items));
    XclipCopy("tuckin-word");
    ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) {
        return ItemWithContent(a, word)[QStringLiteral("TimesUsed")].toInt() == 2;
    }, &items));
    XclipCopy("https://example.org/page");
    ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) { return !ItemWithContent(a, QStringLiteral("https://example.org/page\r\n")).isEmpty(); }, &items));
    XclipCopy("Ann <ann@example.org>");
    ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) { return !ItemWithContent(a, QStringLiteral("Ann <ann@example.org>\r\n")).isEmpty(); }, &items));

    {
        MultiFormatCopy browser(recordings.path() + QStringLiteral("/html"),
                                {{QStringLiteral("text/html"), "<meta charset=\"utf-8\"><p>Hello <b>HTML</b> world</p>"},
                                 {QStringLiteral("text/plain;charset=utf-8"), "Hello HTML world"},
                                 {QStringLiteral("text/x-moz-url-priv"), QByteArray("h\0t\0t\0p\0:\0/\0/\0s\0i\0t\0e\0/\0", 24)}});
        ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
            for (const QJsonValue& v : a)
                if (v.toObject()[QStringLiteral("ContentType")].toInt() == 5)
                    return true;
            return false;
        }, &items));
    }
    {
        MultiFormatCopy writer(recordings.path() + QStringLiteral("/rtf"),
                               {{QStringLiteral("text/plain;charset=utf-8"), "Rich words\nline two"},
                                {QStringLiteral("text/rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\b Rich\\b0  words\\par line two\\par}"}});
        ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
            for (const QJsonValue& v : a)
                if (v.toObject()[QStringLiteral("ContentType")].toInt() == 6)
                    return true;
            return false;
        }, &items));
    }
    {
        MultiFormatCopy secret(recordings.path() + QStringLiteral("/secret"),
                               {{QStringLiteral("text/plain;charset=utf-8"), "hunter2"},
                                {QStringLiteral("x-kde-passwordManagerHint"), "secret"}});
        QThread::msleep(300);
    }
    // A last copy proves the secret one was handled before it.
    XclipCopy("after the secret");
    ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) { return !ItemWithContent(a, QStringLiteral("after the secret\r\n")).isEmpty(); }, &items));

    struct Expected {
        int contentType;
        QString caption;
        int timesUsed;
    };
    const QList<Expected> expected{
        {0, QStringLiteral("tuckin-word"), 2},
        {4, QStringLiteral("https://tuck.in/faq.html"), 0}, // the seed item after the first capture
        {4, QStringLiteral("https://example.org/page"), 1},
        {4, QStringLiteral("Ann <ann@example.org>"), 1},
        {5, QStringLiteral("Hello HTML world"), 1},
        {6, QStringLiteral("Rich words"), 1},
        {0, QStringLiteral("after the secret"), 1},
    };
    ASSERT_EQ(items.size(), expected.size()) << QJsonDocument(items).toJson().toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QJsonObject item = items[i].toObject();
        EXPECT_EQ(item[QStringLiteral("ContentType")].toInt(), expected[i].contentType) << i;
        EXPECT_EQ(item[QStringLiteral("Caption")].toString(), expected[i].caption) << i;
        EXPECT_EQ(item[QStringLiteral("TimesUsed")].toInt(), expected[i].timesUsed) << i;
    }
    EXPECT_EQ(items[4].toObject()[QStringLiteral("CopiedFrom")].toString(), QStringLiteral("http://site/"));
    EXPECT_EQ(items[0].toObject()[QStringLiteral("ApplicationName")].toString(), QStringLiteral("xclip"));
    for (const QJsonValue& value : items)
        EXPECT_FALSE(value.toObject()[QStringLiteral("TheContent")].toString().contains(QStringLiteral("hunter2")));

    // The copying program exits: its copy stays pasteable, put back by the keeper.
    xclip.reset();
    QByteArray pasted;
    for (QElapsedTimer waited; !waited.isValid() || (pasted != "after the secret" && waited.elapsed() < 10000);) {
        if (!waited.isValid())
            waited.start();
        QProcess paste;
        paste.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        paste.waitForFinished(5000);
        pasted = paste.readAllStandardOutput();
        if (pasted != "after the secret")
            QThread::msleep(100);
    }
    EXPECT_EQ(pasted, QByteArray("after the secret"));
    const QJsonArray after = ListItems(home.path());
    EXPECT_EQ(after.size(), items.size()) << "putting it back is no new copy";
    EXPECT_EQ(ItemWithContent(after, QStringLiteral("after the secret\r\n"))[QStringLiteral("TimesUsed")].toInt(), 1);

    EXPECT_TRUE(program.Stop());
}
