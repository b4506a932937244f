#include "app/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

QByteArray PngBytes()
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(30, 110, 200));
    QPainter(&picture).fillRect(10, 10, 20, 20, Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(CaptureEndToEnd, PicturesFilesAndFoldersAreKeptInTheWorkingFolder)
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

    // The same picture copied twice is one item used twice.
    const QByteArray png = PngBytes();
    xclip->Copy(png, QStringLiteral("image/png"));
    QJsonArray items;
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
        return !ItemWithCaption(a, QStringLiteral("image1.png")).isEmpty();
    }, &items));
    xclip->Copy(png, QStringLiteral("image/png"));
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
        return ItemWithCaption(a, QStringLiteral("image1.png"))[QStringLiteral("TimesUsed")].toInt() == 2;
    }, &items));

    // A file manager's copy of a file and a folder.
    const QString file = place.path() + QStringLiteral("/quarterly report.txt");
    const QString folder = place.path() + QStringLiteral("/holiday photos");
    QDir().mkpath(folder + QStringLiteral("/day one"));
    for (const auto& [path, bytes] : {std::pair{file, QByteArray("numbers\n")},
                                      std::pair{folder + QStringLiteral("/day one/beach.txt"), QByteArray("sand")}}) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const QByteArray uriList = QUrl::fromLocalFile(file).toEncoded() + "\r\n" + QUrl::fromLocalFile(folder).toEncoded() + "\r\n";
    xclip->Copy(uriList, QStringLiteral("text/uri-list"));
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
        return !ItemWithCaption(a, QStringLiteral("holiday photos")).isEmpty();
    }, &items)) << QJsonDocument(items).toJson().toStdString();

    const QJsonObject picture = ItemWithCaption(items, QStringLiteral("image1.png"));
    EXPECT_EQ(picture[QStringLiteral("TheContent")].toString(), QStringLiteral("image1.png"));
    EXPECT_GE(picture[QStringLiteral("ContentType")].toInt(), 7) << "its thumbnail was appended";
    const QJsonObject fileItem = ItemWithCaption(items, QStringLiteral("quarterly report.txt"));
    EXPECT_EQ(fileItem[QStringLiteral("TheContent")].toString(), file);
    EXPECT_EQ(fileItem[QStringLiteral("CopiedFrom")].toString(), place.path() + u'/');
    const QJsonObject folderItem = ItemWithCaption(items, QStringLiteral("holiday photos"));
    EXPECT_EQ(folderItem[QStringLiteral("ContentType")].toInt(), 2);
    EXPECT_EQ(folderItem[QStringLiteral("TheContent")].toString(), folder);

    const QString working = home.path() + QStringLiteral("/data/");
    QFile stored(working + QStringLiteral("image1.png"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(QImage::fromData(stored.readAll()).pixelColor(20, 20), QColor(Qt::white));
    QFile storedFile(working + QStringLiteral("quarterly report.txt"));
    ASSERT_TRUE(storedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(storedFile.readAll(), QByteArray("numbers\n"));
    QFile storedInner(working + QStringLiteral("holiday photos/day one/beach.txt"));
    ASSERT_TRUE(storedInner.open(QIODevice::ReadOnly));
    EXPECT_EQ(storedInner.readAll(), QByteArray("sand"));
    EXPECT_TRUE(QFile::exists(working + QStringLiteral("VellumkeepSettings/Icons.stm")));
    EXPECT_TRUE(program.Stop());
}
