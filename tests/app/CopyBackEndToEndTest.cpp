#include "app/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

QByteArray Paste(const QString& target = QString())
{
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")};
    if (!target.isEmpty())
        arguments << QStringLiteral("-t") << target;
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), arguments);
    xclip.waitForFinished(5000);
    return xclip.readAllStandardOutput();
}

// Runs "tuckin --home HOME ARGS..."; the exit code, with what it said on standard error.
int RunTuckin(const QString& home, const QStringList& arguments, QByteArray* errors = nullptr)
{
    QProcess tuckin;
    tuckin.start(QStringLiteral(TUCKIN_EXECUTABLE), QStringList{QStringLiteral("--home"), home} + arguments);
    tuckin.waitForFinished(15000);
    if (errors)
        *errors = tuckin.readAllStandardError();
    return tuckin.exitCode();
}

// Waits until the clipboard offers the target.
bool Offers(const QString& target)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        if (Paste(QStringLiteral("TARGETS")).split('\n').contains(target.toUtf8()))
            return true;
        QThread::msleep(50);
    }
    return false;
}

int IdOf(const QJsonArray& items, int contentType)
{
    for (const QJsonValue& value : items) {
        if (value.toObject()[QStringLiteral("ContentType")].toInt() == contentType)
            return value.toObject()[QStringLiteral("ID")].toInt();
    }
    return 0;
}

int IdOfCaption(const QJsonArray& items, const QString& caption)
{
    for (const QJsonValue& value : items) {
        if (value.toObject()[QStringLiteral("Caption")].toString() == caption)
            return value.toObject()[QStringLiteral("ID")].toInt();
    }
    return 0;
}

} // namespace

TEST(CopyBackEndToEnd, StoredItemsGoBackToTheRealClipboard)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir home;
    QTemporaryDir userData;
    QTemporaryDir place;
    QTemporaryDir recordings;

    QByteArray errors;
    EXPECT_EQ(RunTuckin(home.path(), {QStringLiteral("copy"), QStringLiteral("1")}, &errors), 1);
    EXPECT_TRUE(errors.contains("not running")) << errors.toStdString();

    auto xclip = std::make_unique<Xclip>();
    xclip->Copy(QByteArray());
    RunningProgram program(home.path(), userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();

    // Items of every kind, captured as other programs copy them.
    QJsonArray items;
    xclip->Copy("plain words to copy back");
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) { return IdOf(a, 0) != 0; }, &items));
    {
        MultiFormatCopy browser(recordings.path() + QStringLiteral("/html"),
                                {{QStringLiteral("text/html"), "<p>Hello <b>bold</b> world</p>"},
                                 {QStringLiteral("text/plain;charset=utf-8"), "Hello bold world"}});
        ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) { return IdOf(a, 5) != 0; }, &items));
    }
    {
        MultiFormatCopy writer(recordings.path() + QStringLiteral("/rtf"),
                               {{QStringLiteral("text/plain;charset=utf-8"), "Rich words"},
                                {QStringLiteral("text/rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 \\b Rich\\b0  words\\par}"}});
        ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) { return IdOf(a, 6) != 0; }, &items));
    }
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    xclip->Copy(png, QStringLiteral("image/png"));
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) { return IdOfCaption(a, QStringLiteral("image1.png")) != 0; }, &items));
    QDir().mkpath(place.path() + QStringLiteral("/letters/old"));
    xclip->Copy(QUrl::fromLocalFile(place.path() + QStringLiteral("/letters")).toEncoded() + "\r\n",
                QStringLiteral("text/uri-list"));
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) { return IdOf(a, 2) != 0; }, &items));
    const qsizetype stored = items.size();
    const QString working = home.path() + QStringLiteral("/data/");

    // Text goes back as text.
    ASSERT_EQ(RunTuckin(home.path(), {QStringLiteral("copy"), QString::number(IdOf(items, 0))}, &errors), 0) << errors.toStdString();
    QElapsedTimer clock;
    clock.start();
    while (Paste() != "plain words to copy back" && clock.elapsed() < 10000)
        QThread::msleep(50);
    EXPECT_EQ(Paste(), QByteArray("plain words to copy back"));

    // HTML: the fragment as text/html, the block as "HTML Format", and its text.
    ASSERT_EQ(RunTuckin(home.path(), {QStringLiteral("copy"), QString::number(IdOf(items, 5))}), 0);
    ASSERT_TRUE(Offers(QStringLiteral("HTML Format")));
    EXPECT_TRUE(Paste(QStringLiteral("text/html")).contains("Hello <b>bold</b> world"));
    EXPECT_TRUE(Paste(QStringLiteral("HTML Format")).startsWith("Version:0.9\r\nStartHTML:00000097"));
    EXPECT_EQ(Paste(QStringLiteral("UTF8_STRING")), QByteArray("Hello bold world"));

    // Rich text with its plain text.
    ASSERT_EQ(RunTuckin(home.path(), {QStringLiteral("copy"), QString::number(IdOf(items, 6))}), 0);
    ASSERT_TRUE(Offers(QStringLiteral("text/rtf")));
    EXPECT_TRUE(Paste(QStringLiteral("text/rtf")).startsWith("{\\rtf1"));
    EXPECT_TRUE(Paste(QStringLiteral("UTF8_STRING")).startsWith("Rich words"));

    // A picture as a picture.
    ASSERT_EQ(RunTuckin(home.path(), {QStringLiteral("copy"), QString::number(IdOfCaption(items, QStringLiteral("image1.png")))}), 0);
    ASSERT_TRUE(Offers(QStringLiteral("image/png")));
    const QImage pasted = QImage::fromData(Paste(QStringLiteral("image/png")));
    EXPECT_EQ(pasted.size(), QSize(20, 10));
    EXPECT_EQ(pasted.pixelColor(5, 5), QColor(200, 40, 40));

    // The same picture as its file.
    ASSERT_EQ(RunTuckin(home.path(), {QStringLiteral("copy"), QString::number(IdOfCaption(items, QStringLiteral("image1.png"))),
                                      QStringLiteral("--as-file")}),
              0);
    ASSERT_TRUE(Offers(QStringLiteral("text/uri-list")));
    EXPECT_TRUE(Paste(QStringLiteral("text/uri-list")).contains(QUrl::fromLocalFile(working + QStringLiteral("image1.png")).toEncoded()));
    EXPECT_FALSE(Paste(QStringLiteral("TARGETS")).split('\n').contains("image/png"));

    // A folder as a file list naming its stored copy.
    ASSERT_EQ(RunTuckin(home.path(), {QStringLiteral("copy"), QString::number(IdOf(items, 2))}), 0);
    ASSERT_TRUE(Offers(QStringLiteral("text/uri-list")));
    EXPECT_TRUE(Paste(QStringLiteral("text/uri-list")).contains(QUrl::fromLocalFile(working + QStringLiteral("letters")).toEncoded()));

    // None of the program's own writes was stored again; an unknown ID is refused.
    QThread::msleep(500);
    EXPECT_EQ(ListItems(home.path()).size(), stored) << QJsonDocument(ListItems(home.path())).toJson().toStdString();
    EXPECT_EQ(RunTuckin(home.path(), {QStringLiteral("copy"), QStringLiteral("999")}, &errors), 1);
    EXPECT_TRUE(errors.contains("999")) << errors.toStdString();

    // Each copy back counts one use; only a text item is counted again, by the watcher that
    // sees its text arrive like any copied text.
    const QList<std::pair<int, int>> expectedUses = {
        {IdOf(items, 0), 3},
        {IdOf(items, 5), 2},
        {IdOf(items, 6), 2},
        {IdOfCaption(items, QStringLiteral("image1.png")), 3},
        {IdOf(items, 2), 2},
    };
    const auto usesAsExpected = [&](const QJsonArray& a) {
        for (const auto& [id, uses] : expectedUses) {
            for (const QJsonValue& value : a) {
                const QJsonObject item = value.toObject();
                if (item[QStringLiteral("ID")].toInt() == id && item[QStringLiteral("TimesUsed")].toInt() != uses)
                    return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(WaitForItems(home.path(), usesAsExpected, &items)) << QJsonDocument(items).toJson().toStdString();

    // "add" stores a text as if it had been copied.
    ASSERT_EQ(RunTuckin(home.path(), {QStringLiteral("add"), QStringLiteral("added"), QStringLiteral("from the shell")}), 0);
    EXPECT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) { return IdOfCaption(a, QStringLiteral("added from the shell")) != 0; }, &items));
    EXPECT_TRUE(usesAsExpected(items)) << "no use is counted late: " << QJsonDocument(items).toJson().toStdString();

    // A stored copy that is gone leaves the clipboard as it was, and the command says so.
    ASSERT_TRUE(QDir(working + QStringLiteral("letters")).removeRecursively());
    EXPECT_EQ(RunTuckin(home.path(), {QStringLiteral("copy"), QString::number(IdOf(items, 2))}, &errors), 1);
    EXPECT_TRUE(errors.contains("not there")) << errors.toStdString();
    EXPECT_TRUE(program.Stop());
}

// A page copied in a browser goes back with the text a browser shows of it, and a
// metafile, which the program cannot show, still goes back as its file.
TEST(CopyBackEndToEnd, PagesGoBackWithTheirTextAndMetafilesAsFiles)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir home;
    QTemporaryDir userData;
    QTemporaryDir place;
    auto xclip = std::make_unique<Xclip>();
    xclip->Copy(QByteArray());
    RunningProgram program(home.path(), userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();

    // The recorded copy, every target of it, offered again.
    QJsonArray items;
    {
        QProcess replay;
        replay.start(QStringLiteral(TUCKIN_CLIPBOARD_REPLAY),
                     {QStringLiteral(TUCKIN_FIXTURES_DIR "/clipboard/chromium-page-selection")});
        ASSERT_TRUE(replay.waitForReadyRead(10000));
        const bool stored = WaitForItems(home.path(), [](const QJsonArray& a) { return IdOf(a, 5) != 0; }, &items);
        replay.terminate();
        replay.waitForFinished(3000);
        ASSERT_TRUE(stored);
    }
    // Placeable-metafile header bytes: no picture reader of the program decodes them.
    QFile metafile(place.path() + QStringLiteral("/drawing.wmf"));
    ASSERT_TRUE(metafile.open(QIODevice::WriteOnly));
    metafile.write(QByteArray::fromHex("d7cdc69a0000000000002003e8030000000000004e6e"));
    metafile.close();
    xclip->Copy(QUrl::fromLocalFile(metafile.fileName()).toEncoded() + "\r\n", QStringLiteral("text/uri-list"));
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) { return IdOfCaption(a, QStringLiteral("drawing.wmf")) != 0; }, &items));

    QByteArray errors;
    ASSERT_EQ(RunTuckin(home.path(), {QStringLiteral("copy"), QString::number(IdOf(items, 5))}, &errors), 0) << errors.toStdString();
    ASSERT_TRUE(Offers(QStringLiteral("HTML Format")));
    // The page's text: entities decoded, one line per block, a blank line around the paragraph.
    EXPECT_EQ(QString::fromUtf8(Paste(QStringLiteral("UTF8_STRING"))),
              QString::fromUtf8("Heading\n\nThis paragraph follows the heading, with bold, an entity, caf\xC3\xA9 and 5 > 3.\n\n"
                                "First item\nSecond item"));

    ASSERT_EQ(RunTuckin(home.path(), {QStringLiteral("copy"), QString::number(IdOfCaption(items, QStringLiteral("drawing.wmf")))}, &errors), 0)
        << errors.toStdString();
    ASSERT_TRUE(Offers(QStringLiteral("text/uri-list")));
    const QString working = home.path() + QStringLiteral("/data/");
    EXPECT_TRUE(Paste(QStringLiteral("text/uri-list")).contains(QUrl::fromLocalFile(working + QStringLiteral("drawing.wmf")).toEncoded()));
    EXPECT_TRUE(program.Stop());
}
