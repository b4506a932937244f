#include "app/EndToEndSupport.h"

#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

QByteArray Paste(const QString& target)
{
    QProcess paste;
    paste.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), target});
    paste.waitForFinished(10000);
    return paste.readAllStandardOutput();
}

int CountOfType(const QJsonArray& items, int type)
{
    int count = 0;
    for (const QJsonValue& value : items)
        count += value.toObject()[QStringLiteral("ContentType")].toInt() == type;
    return count;
}

// The program running on a fresh home, the clipboard emptied by an xclip copy first.
class LargeAndMixedCopyEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
        xclip = std::make_unique<Xclip>();
        xclip->Copy(QByteArray());
        program = std::make_unique<RunningProgram>(home.path(), userData.path());
        ASSERT_TRUE(program->Ready()) << program->Errors().toStdString();
    }

    QTemporaryDir home;
    QTemporaryDir userData;
    std::unique_ptr<Xclip> xclip;
    std::unique_ptr<RunningProgram> program;
};

} // namespace

TEST_F(LargeAndMixedCopyEndToEnd, ALargeHtmlPageReachesThePreviewWhole)
{

    // About 2 MB with LF line ends: more than one X request holds, so it comes in pieces.
    QByteArray page = "<html>\n<head><meta charset=\"utf-8\"><title>Long page</title></head>\n<body>\n";
    int paragraph = 0;
    while (page.size() < 2 * 1024 * 1024)
        page += "<p>Paragraph " + QByteArray::number(++paragraph) + " of a long page, with some words to fill it.</p>\n";
    page += "<p>The very last paragraph</p>\n</body>\n</html>\n";
    xclip->Copy(page, QStringLiteral("text/html"));

    QJsonArray items;
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) { return CountOfType(a, 5) == 1; }, &items))
        << QJsonDocument(items).toJson().toStdString();
    // The window previews the newest item: its page holds the whole document.
    const QString pageFile = home.path() + QStringLiteral("/data/VellumkeepSettings/hItem.html");
    EXPECT_TRUE(WaitUntil([&] { return FileBytes(pageFile).contains("The very last paragraph"); }))
        << FileBytes(pageFile).right(200).toStdString();
    EXPECT_TRUE(program->Stop());
}

TEST_F(LargeAndMixedCopyEndToEnd, LargeTextsAreStoredWhole)
{

    for (const int megabytes : {2, 20}) {
        QByteArray text;
        text.reserve(megabytes * 1024 * 1024 + 64);
        for (int line = 0; text.size() < megabytes * 1024 * 1024; ++line)
            text += "line " + QByteArray::number(line) + " of a large copy\n";
        text += "end of " + QByteArray::number(megabytes) + " MB";
        xclip->Copy(text);
        QJsonArray items;
        const QString expectedEnd = QStringLiteral("end of %1 MB\r\n").arg(megabytes);
        ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) {
            for (const QJsonValue& v : a)
                if (v.toObject()[QStringLiteral("TheContent")].toString().endsWith(expectedEnd))
                    return true;
            return false;
        }, &items)) << megabytes << " MB";
        for (const QJsonValue& v : items) {
            const QString content = v.toObject()[QStringLiteral("TheContent")].toString();
            if (content.endsWith(expectedEnd)) {
                EXPECT_TRUE(content.startsWith(QStringLiteral("line 0 of a large copy\r\n"))) << megabytes;
                // Every LF became CR LF: one more character a line.
                EXPECT_EQ(content.size(), text.size() + text.count('\n') + 2) << megabytes;
            }
        }
    }
    EXPECT_TRUE(program->Stop());
}

TEST_F(LargeAndMixedCopyEndToEnd, EveryFormatOfTheLastCopyStaysWhenItsOwnerExits)
{
    xclip.reset();

    const QString recording = QStringLiteral(TUCKIN_FIXTURES_DIR "/clipboard/calc-cells");
    auto calc = std::make_unique<QProcess>();
    calc->start(QStringLiteral(TUCKIN_CLIPBOARD_REPLAY), {recording});
    ASSERT_TRUE(calc->waitForReadyRead(10000));
    QJsonArray items;
    // A cell copy is kept as an HTML item and a picture item.
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) { return CountOfType(a, 5) == 1 && a.size() >= 2; }, &items))
        << QJsonDocument(items).toJson().toStdString();

    calc->terminate();
    ASSERT_TRUE(calc->waitForFinished(5000));
    const QByteArray text = FileBytes(recording + QStringLiteral("/UTF8_STRING"));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return Paste(QStringLiteral("UTF8_STRING")) == text; }))
        << Paste(QStringLiteral("UTF8_STRING")).toStdString();
    EXPECT_TRUE(Paste(QStringLiteral("text/html")).contains("<table")) << "the HTML stays too";
    EXPECT_TRUE(Paste(QStringLiteral("image/png")).startsWith("\x89PNG")) << "and the picture";
    EXPECT_EQ(ListItems(home.path()).size(), items.size()) << "putting it back is no new copy";
    EXPECT_TRUE(program->Stop());
}

TEST_F(LargeAndMixedCopyEndToEnd, TwoCopiesMillisecondsApartAreStoredEachWithItsOwnFormats)
{
    QTemporaryDir recordings;
    // The second copy takes the clipboard the moment the first is asked for its HTML.
    QImage blue(6, 4, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 200));
    QByteArray bluePng;
    QBuffer buffer(&bluePng);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
    const QString second = recordings.path() + QStringLiteral("/second");
    WriteRecordingFolder(second, {{QStringLiteral("UTF8_STRING"), "second copy"},
                                  {QStringLiteral("text/html"), "<p>the <b>second</b> page</p>"},
                                  {QStringLiteral("image/png"), bluePng}});
    xclip.reset();
    QProcess calc;
    calc.start(QStringLiteral(TUCKIN_CLIPBOARD_REPLAY),
               {QStringLiteral(TUCKIN_FIXTURES_DIR "/clipboard/calc-cells"), QStringLiteral("--switch-on"),
                QStringLiteral("text/html"), second});
    ASSERT_TRUE(calc.waitForReadyRead(10000));

    QJsonArray items;
    const auto htmlWith = [](const QJsonArray& a, const QString& words) {
        for (const QJsonValue& v : a) {
            const QJsonObject item = v.toObject();
            if (item[QStringLiteral("ContentType")].toInt() == 5 && item[QStringLiteral("TheContent")].toString().contains(words))
                return item;
        }
        return QJsonObject();
    };
    ASSERT_TRUE(WaitForItems(home.path(), [&](const QJsonArray& a) {
        return !htmlWith(a, QStringLiteral("<table")).isEmpty() && !htmlWith(a, QStringLiteral("<b>second</b>")).isEmpty()
            && a.last().toObject()[QStringLiteral("ContentType")].toInt() != 5;
    }, &items)) << QJsonDocument(items).toJson().toStdString();
    // The blue picture is the second copy's alone: stored once, used once, and never taken
    // for the first copy's.
    int bluePictures = 0;
    for (const QJsonValue& v : items) {
        const QJsonObject item = v.toObject();
        const int type = item[QStringLiteral("ContentType")].toInt();
        if (type == 0 || type == 4 || type == 5 || type == 6)
            continue;
        const QImage stored(home.path() + QStringLiteral("/data/") + item[QStringLiteral("Caption")].toString());
        ASSERT_FALSE(stored.isNull()) << item[QStringLiteral("Caption")].toString().toStdString();
        EXPECT_EQ(item[QStringLiteral("TimesUsed")].toInt(), 1) << item[QStringLiteral("Caption")].toString().toStdString();
        if (stored.size() == blue.size() && stored.pixelColor(0, 0) == QColor(0, 0, 200)) {
            ++bluePictures;
            EXPECT_GT(item[QStringLiteral("ID")].toInt(), htmlWith(items, QStringLiteral("<b>second</b>"))[QStringLiteral("ID")].toInt())
                << "stored with the second copy, after its HTML";
        }
    }
    EXPECT_EQ(bluePictures, 1);
    EXPECT_EQ(htmlWith(items, QStringLiteral("<table"))[QStringLiteral("TimesUsed")].toInt(), 1);
    calc.terminate();
    calc.waitForFinished(5000);
    EXPECT_TRUE(program->Stop());
}

TEST_F(LargeAndMixedCopyEndToEnd, ACutOfFilesStaysACutWhenItsOwnerExits)
{
    xclip.reset();
    QTemporaryDir place;
    QFile file(place.filePath(QStringLiteral("cut me.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a file that was cut");
    file.close();
    const QByteArray url = QUrl::fromLocalFile(file.fileName()).toEncoded();
    const QByteArray copiedFiles = "cut\n" + url;
    const QByteArray uriList = url + "\r\n";
    QTemporaryDir recordings;
    const QString recording = recordings.filePath(QStringLiteral("cut"));
    WriteRecordingFolder(recording, {{QStringLiteral("x-special/gnome-copied-files"), copiedFiles},
                                     {QStringLiteral("text/uri-list"), uriList},
                                     {QStringLiteral("UTF8_STRING"), file.fileName().toUtf8()}});
    auto manager = std::make_unique<QProcess>();
    manager->start(QStringLiteral(TUCKIN_CLIPBOARD_REPLAY), {recording});
    ASSERT_TRUE(manager->waitForReadyRead(10000));
    QJsonArray items;
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
        return !ItemWithCaption(a, QStringLiteral("cut me.txt")).isEmpty();
    }, &items)) << QJsonDocument(items).toJson().toStdString();

    // The file manager exits: the cut is back on the clipboard in both forms, as it was.
    manager->terminate();
    ASSERT_TRUE(manager->waitForFinished(5000));
    EXPECT_TRUE(WaitUntil([&] { return Paste(QStringLiteral("x-special/gnome-copied-files")) == copiedFiles; }))
        << Paste(QStringLiteral("x-special/gnome-copied-files")).toStdString();
    EXPECT_EQ(Paste(QStringLiteral("text/uri-list")), uriList);
    EXPECT_EQ(ListItems(home.path()).size(), items.size()) << "putting it back is no new copy";
    EXPECT_TRUE(program->Stop());
}
