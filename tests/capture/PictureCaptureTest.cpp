/*
 * Feeds small generated pictures to the watcher's picture capture and checks what ends up in the
 * item table and the working folder. The first tests pin down EncodePng, because equal pixels have
 * to give equal bytes for a repeated picture to be recognised. The others build a fresh
 * WatcherHarness, add pictures in a set order and look at row count, current row, captions and
 * file names. Several repeat the work with ZipFolder on, where a picture is stored as an archive
 * instead of a plain PNG.
 */
#include "capture/CaptureTestSupport.h"

#include "common/FileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <sys/stat.h>

namespace {

// A small picture that differs by its seed.
QImage Picture(int seed)
{
    QImage picture(40, 30, QImage::Format_ARGB32);
    // Seeds from 0 to 200 keep the channels in range, and the blue value alone makes two such
    // seeds differ: seed 3 fills with (120, 90, 197) and puts the yellow square at x = 3. QColor
    // defaults to full alpha, so the picture is opaque everywhere, which the alpha tests rely on.
    picture.fill(QColor(seed * 40 % 256, 90, 200 - seed));
    QPainter painter(&picture);
    painter.fillRect(seed % 20, 5, 10, 10, Qt::yellow);
    return picture;
}

// Sorted by name so that tests can compare the whole list. Directories and hidden files are not
// listed.
QStringList WorkingFiles(const AppFolders& folders)
{
    return QDir(folders.workingFolder).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(PictureCapture, EncodingIsDeterministic)
{
    // Same pixels as Picture(1), but with a text entry and a resolution, both of which a PNG can
    // carry. The encoder has to leave them out, or the same picture copied from two programs would
    // be stored twice.
    QImage withText = Picture(1);
    withText.setText(QStringLiteral("Software"), QStringLiteral("some editor"));
    withText.setDotsPerMeterX(5000);
    EXPECT_EQ(EncodePng(Picture(1)), EncodePng(Picture(1)));
    EXPECT_EQ(EncodePng(withText), EncodePng(Picture(1))) << "metadata does not make a picture new";
    EXPECT_NE(EncodePng(Picture(1)), EncodePng(Picture(2)));
    // A null image has no PNG form, and empty bytes are how the encoder reports that.
    EXPECT_TRUE(EncodePng(QImage()).isEmpty());
}

// One program offers a picture with an alpha channel, another the same pixels without one.
TEST(PictureCapture, EqualPixelsGiveEqualBytesWithOrWithoutAnOpaqueAlphaChannel)
{
    const QImage plain = Picture(3).convertToFormat(QImage::Format_RGB32);
    const QByteArray expected = EncodePng(plain);
    // Without this check an encoder that failed on all formats would pass, since empty results
    // equal each other.
    ASSERT_FALSE(expected.isEmpty());
    // The list mixes formats with and without alpha, premultiplied ones, other byte orders and
    // 16-bit channels. Each can hold opaque 8-bit colours without loss, so a difference in the
    // bytes comes from the encoder and not from the conversion.
    for (const QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888,
          QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGBX8888, QImage::Format_RGB888,
          QImage::Format_RGBA64}) {
        const QImage copy = plain.convertToFormat(format);
        EXPECT_EQ(EncodePng(copy), expected) << "format " << format << (copy.hasAlphaChannel() ? " with alpha" : "");
    }

    // One pixel that lets the background through keeps the channel, and its alpha.
    QImage translucent = plain.convertToFormat(QImage::Format_ARGB32);
    translucent.setPixelColor(0, 0, QColor(10, 20, 30, 128));
    const QByteArray withAlpha = EncodePng(translucent);
    EXPECT_NE(withAlpha, expected);
    const QImage decoded = QImage::fromData(withAlpha, "PNG");
    EXPECT_TRUE(decoded.hasAlphaChannel());
    EXPECT_EQ(qAlpha(decoded.pixel(0, 0)), 128);
    // Pixel (5, 5) lies in the yellow square, which spans x 3 to 12 and y 5 to 14 for seed 3. It
    // shows that an opaque pixel is unchanged when the channel is kept for another one.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32).pixel(5, 5), translucent.pixel(5, 5));
}

TEST(PictureCapture, OpaquePictureFromAnotherProgramIsFoundAsStored)
{
    for (const bool zipFolder : {false, true}) {
        WatcherHarness h;
        h.settings.SetBool(SettingKeys::ZipFolder, zipFolder);
        auto& pictures = h.watcher->Pictures();
        // The first program's copy has an alpha channel, opaque everywhere.
        ASSERT_TRUE(pictures.AddPictureItem(Picture(4).convertToFormat(QImage::Format_ARGB32)));
        pictures.AddPictureItem(Picture(5));
        ASSERT_EQ(h.table.RowCount(), 2);
        // Moves the current row away from the first picture, so that finding row 0 current
        // afterwards proves the repeat selected it.
        h.table.SetCurrentRow(1);

        // A repeat also returns true: the picture is in the table, although no row or file was
        // added.
        ASSERT_TRUE(pictures.AddPictureItem(Picture(4).convertToFormat(QImage::Format_RGB32)));
        EXPECT_EQ(h.table.RowCount(), 2) << "zipped " << zipFolder;
        EXPECT_EQ(h.table.CurrentRow(), 0) << "zipped " << zipFolder;
        EXPECT_EQ(WorkingFiles(h.folders).size(), 2) << "zipped " << zipFolder;
        // Only the plain file can be loaded directly as an image; with ZipFolder on the PNG sits
        // inside an archive.
        if (!zipFolder) {
            const QImage stored(h.folders.workingFolder + QStringLiteral("image1.png"));
            EXPECT_FALSE(stored.hasAlphaChannel());
            // Both sides are brought to the same format, so that the comparison is about pixels
            // and not about how the PNG reader lays them out.
            EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), Picture(4).convertToFormat(QImage::Format_RGB32));
        }
    }
}

TEST(PictureCapture, SamePictureTwiceIsOneItem)
{
    WatcherHarness h;
    h.watcher->Pictures().AddPictureItem(Picture(1));
    ASSERT_EQ(h.table.RowCount(), 1);
    const ClipboardItem item = h.table.Row(0);
    EXPECT_EQ(item.Caption, QStringLiteral("image1.png"));
    EXPECT_EQ(item.TheContent, QStringLiteral("image1.png"));
    EXPECT_EQ(item.CopiedFrom, QStringLiteral("Editor - notes.txt"));
    // Type image indexes start at 0, so the first thumbnail added after the built-in ones gets the
    // index kBuiltInCount, and the list grows by one.
    EXPECT_EQ(item.ContentType, TypeImageList::kBuiltInCount) << "its thumbnail was appended";
    EXPECT_EQ(item.ItemSize, static_cast<double>(FileSizeKB(h.folders.workingFolder + item.Caption)));
    EXPECT_EQ(h.typeImages.Count(), TypeImageList::kBuiltInCount + 1);

    h.watcher->Pictures().AddPictureItem(Picture(2));
    h.table.SetCurrentRow(1);
    h.watcher->Pictures().AddPictureItem(Picture(1));
    EXPECT_EQ(h.table.RowCount(), 2);
    EXPECT_EQ(h.table.CurrentRow(), 0) << "the stored picture's item is current";
    // The repeat of picture 1 wrote no image3.png.
    EXPECT_EQ(WorkingFiles(h.folders), (QStringList{QStringLiteral("image1.png"), QStringLiteral("image2.png")}));
}

TEST(PictureCapture, FreedNumbersComeBackButHeldOnesNever)
{
    // The numbers run as follows: pictures 1 and 2 take 1 and 2, picture 3 reuses the freed 1,
    // picture 4 takes 3 as an archive, and picture 5 takes 4 as a plain file.
    WatcherHarness h;
    auto& pictures = h.watcher->Pictures();
    pictures.AddPictureItem(Picture(1));
    pictures.AddPictureItem(Picture(2));
    // Picture 1 deleted with its item: its number is free again.
    ASSERT_TRUE(QFile::remove(h.folders.workingFolder + QStringLiteral("image1.png")));
    // The item has to go as well as the file, because an item left in the table still holds its
    // name.
    h.table.Delete(0);
    pictures.AddPictureItem(Picture(3));
    EXPECT_EQ(h.table.Current()->Caption, QStringLiteral("image1.png"));

    // Switching ZipFolder between captures: archives hold their numbers too.
    h.settings.SetBool(SettingKeys::ZipFolder, true);
    pictures.AddPictureItem(Picture(4));
    EXPECT_EQ(h.table.Current()->Caption, QStringLiteral("image3.png"));
    h.settings.SetBool(SettingKeys::ZipFolder, false);
    pictures.AddPictureItem(Picture(5));
    // No plain image3.png exists at this point; number 3 is taken by image3.png-File.zip alone.
    EXPECT_EQ(h.table.Current()->Caption, QStringLiteral("image4.png"));
    EXPECT_EQ(WorkingFiles(h.folders),
              (QStringList{QStringLiteral("image1.png"), QStringLiteral("image2.png"),
                           QStringLiteral("image3.png-File.zip"), QStringLiteral("image4.png")}));
}

TEST(PictureCapture, ZippedPicturesAreFoundThroughTheirArchives)
{
    WatcherHarness h;
    h.settings.SetBool(SettingKeys::ZipFolder, true);
    auto& pictures = h.watcher->Pictures();
    pictures.AddPictureItem(Picture(1));
    pictures.AddPictureItem(Picture(2));
    EXPECT_EQ(WorkingFiles(h.folders),
              (QStringList{QStringLiteral("image1.png-File.zip"), QStringLiteral("image2.png-File.zip")}));
    h.table.SetCurrentRow(1);
    // The folder holds no plain PNG to compare with, so the match has to come from the archived
    // picture.
    pictures.AddPictureItem(Picture(1));
    EXPECT_EQ(h.table.RowCount(), 2);
    EXPECT_EQ(h.table.CurrentRow(), 0);
    // The stored path of a zipped picture is its copy in the temporary folder: the size is read there.
    EXPECT_GT(h.table.Row(0).ItemSize, -1.0);
}

TEST(PictureCapture, PngKeptAsAFileItemCountsAsStored)
{
    WatcherHarness h;
    QTemporaryDir place;
    const QString path = place.path() + QStringLiteral("/screenshot.png");
    // The file holds exactly the bytes the encoder gives for picture 7, under a name outside the
    // imageN.png pattern. A match therefore rests on the content and not on the name.
    ASSERT_TRUE(WriteFileAtomically(path, EncodePng(Picture(7))));
    ASSERT_TRUE(h.watcher->Files().CaptureFileOrFolder(path, false));
    // Makes another item current first, so the last check can tell that screenshot.png was
    // selected by the repeat.
    h.watcher->Pictures().AddPictureItem(Picture(1));
    ASSERT_EQ(h.table.RowCount(), 2);

    h.watcher->Pictures().AddPictureItem(Picture(7));
    EXPECT_EQ(h.table.RowCount(), 2);
    EXPECT_EQ(h.table.Current()->Caption, QStringLiteral("screenshot.png"));
}

TEST(PictureCapture, NumbersHeldByOtherItemsInAnyFormAreSkipped)
{
    // Number 1 is held by the archive image1.png-Folder.zip and number 2 by a table item without a
    // file, so the new picture has to become image3.png. Looking for plain PNG files alone would
    // give it 1, and looking at the folder alone would give it 2.
    WatcherHarness h;
    h.settings.SetBool(SettingKeys::ZipFolder, true);
    QTemporaryDir place;
    // A folder called image1.png, kept as its folder archive; a file item image2.png whose
    // archive was removed by hand, so only the item holds the name.
    const QString folder = place.path() + QStringLiteral("/image1.png");
    QDir().mkpath(folder);
    ASSERT_TRUE(WriteFileAtomically(folder + QStringLiteral("/inside.txt"), "folder content"));
    ASSERT_TRUE(h.watcher->Files().CaptureFileOrFolder(folder, false));
    const QString file = place.path() + QStringLiteral("/image2.png");
    ASSERT_TRUE(WriteFileAtomically(file, EncodePng(Picture(9))));
    ASSERT_TRUE(h.watcher->Files().CaptureFileOrFolder(file, false));
    ASSERT_TRUE(QFile::remove(h.folders.workingFolder + QStringLiteral("image2.png-File.zip")));
    const QString folderArchive = h.folders.workingFolder + QStringLiteral("image1.png-Folder.zip");
    // Comparing the archive's bytes before and after shows that storing the picture did not write
    // over the captured folder.
    QByteArray archiveBefore;
    ASSERT_TRUE(ReadWholeFile(folderArchive, &archiveBefore));

    ASSERT_TRUE(h.watcher->Pictures().AddPictureItem(Picture(1)));
    ASSERT_EQ(h.table.RowCount(), 3);
    EXPECT_EQ(h.table.Current()->Caption, QStringLiteral("image3.png"));
    QByteArray archiveAfter;
    ASSERT_TRUE(ReadWholeFile(folderArchive, &archiveAfter));
    EXPECT_EQ(archiveAfter, archiveBefore);
    // Ignores case, so a name that differs only in case would count as a second holder.
    int sameCaption = 0;
    for (const ClipboardItem& item : h.table.Rows())
        sameCaption += item.Caption.compare(QStringLiteral("image3.png"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    EXPECT_EQ(sameCaption, 1) << "no two items share the picture's name";
}

TEST(PictureCapture, StoredPicturesArePrivate)
{
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "zipped" : "plain");
        WatcherHarness h;
        h.settings.SetBool(SettingKeys::ZipFolder, zip);
        ASSERT_TRUE(h.watcher->Pictures().AddPictureItem(Picture(1)));
        const QString stored = h.folders.workingFolder + QStringLiteral("image1.png") + (zip ? QStringLiteral("-File.zip") : QString());
        struct stat info {};
        // Reads the entry itself; stat would follow a symbolic link and report the mode of its
        // target.
        ASSERT_EQ(::lstat(QFile::encodeName(stored).constData(), &info), 0);
        // The mask keeps the set-user-ID, set-group-ID and sticky bits too, so the mode must be
        // exactly read and write for the owner.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
}
