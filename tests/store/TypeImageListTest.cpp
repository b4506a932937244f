/*
 * Exercises the list of type pictures, its file on disk, and the functions that fill it from
 * files, icons and stored copies. Most tests build a list in a temporary folder, save it, change
 * the file's bytes or the list, and load the result into a second list to compare pixels and saved
 * counts. In the tests, Append changes memory only, while WritePending, Rewrite, LoadTypeImages
 * and AddTypeImage bring the file up to date when the list has one. Damage is placed by walking
 * the records, which follow an 8-byte header. Icons come from a fake service that notes what it
 * was asked.
 */
#include "common/FileUtils.h"
#include "platform/fake/FakeShellIcons.h"
#include "store/AttachmentArchives.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace {

// The picture is not premultiplied, unlike the format the list stores, so even one of the default
// size has to be converted on its way in. The fill is needed because a QImage made from a size and
// format starts with uninitialised pixels.
QImage Solid(const QColor& colour, QSize size = QSize(TypeImageList::kSize, TypeImageList::kSize))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A failed ASSERT returns from this helper only; the calling test goes on unless it checks for
// fatal failures itself. The file is flushed and closed when the QFile goes out of scope, so the
// bytes can be read back after the call.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Uses EXPECT because ASSERT needs a function returning void. After a failed read the test
// continues with whatever bytes were obtained.
QByteArray ReadBytes(const QString& path)
{
    QByteArray bytes;
    EXPECT_TRUE(ReadWholeFile(path, &bytes)) << path.toStdString();
    return bytes;
}

// The format is named rather than taken from the suffix, so a PNG can be written under names such
// as "target.bin" as well.
void WritePng(const QString& path, const QImage& image)
{
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// Same length and, picture by picture, the same pixels.
void ExpectSameImages(const TypeImageList& actual, const TypeImageList& expected)
{
    // Stops here on a different length, so the loop does not ask the shorter list for pictures it
    // lacks.
    ASSERT_EQ(actual.Count(), expected.Count());
    for (int i = 0; i < expected.Count(); ++i) {
        const QImage a = actual.Image(i);
        const QImage e = expected.Image(i);
        // Size and format are compared apart from the pixels so that a failure tells which of them
        // differs.
        EXPECT_EQ(a.size(), e.size()) << "picture " << i;
        EXPECT_EQ(a.format(), e.format()) << "picture " << i;
        EXPECT_TRUE(a == e) << "picture " << i << " differs";
    }
}

// Tells the same file from one put in its place.
ino_t Inode(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_ino;
}

QRgb Middle(const QImage& image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

// A list kept in dir/Icons.stm holding the built-ins and one picture per colour, all saved.
void MakeSavedList(TypeImageList& list, const QTemporaryDir& dir, const QList<QColor>& colours)
{
    // With no file there yet, this call writes the built-ins at once. The colours appended next
    // exist in memory only until WritePending adds them to the file.
    LoadTypeImages(list, dir.filePath(QLatin1String(kIconsFileName)));
    for (const QColor& colour : colours)
        list.Append(Solid(colour));
    ASSERT_TRUE(list.WritePending());
    ASSERT_EQ(list.SavedCount(), list.Count());
}

// Three pictures take the indexes kBuiltInCount to kBuiltInCount + 2, in this order, so blue is
// the last record of a saved list.
const QList<QColor> kSomeColours = {Qt::red, Qt::green, Qt::blue};

// Saves a list of the colours into dir, damages its file and loads that into damaged.
void LoadDamagedCopy(TypeImageList& list, TypeImageList& damaged, const QTemporaryDir& dir, const QList<QColor>& colours,
                     const std::function<void(QByteArray&)>& damage)
{
    // Without the wrapper a failed ASSERT inside MakeSavedList would end only that helper, and the
    // damage would be done to an incomplete file.
    ASSERT_NO_FATAL_FAILURE(MakeSavedList(list, dir, colours));
    QByteArray bytes = ReadBytes(list.File());
    damage(bytes);
    WriteBytes(list.File(), bytes);
    // Both lists now name the same file: what damaged writes later lands in list.File(), while
    // list keeps the undamaged pictures in memory for comparison.
    damaged.SetFile(list.File());
    ASSERT_TRUE(damaged.LoadFromFile());
}

} // namespace

// A built-in needs a transparent corner and at least one fully opaque pixel, so neither an empty
// nor a completely filled square passes.
TEST(TypeImageList, BuiltInPicturesAreDistinctSquaresWithTransparency)
{
    const TypeImageList list;
    ASSERT_EQ(list.Count(), TypeImageList::kBuiltInCount);
    for (int i = 0; i < list.Count(); ++i) {
        const QImage image = list.Image(i);
        EXPECT_EQ(image.size(), QSize(TypeImageList::kSize, TypeImageList::kSize)) << i;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied) << i;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "corner of picture " << i;
        bool opaque = false;
        for (int y = 0; y < image.height() && !opaque; ++y) {
            for (int x = 0; x < image.width() && !opaque; ++x)
                opaque = qAlpha(image.pixel(x, y)) == 255;
        }
        EXPECT_TRUE(opaque) << "picture " << i << " has no solid part";
        // Comparing with the lower indexes only covers each pair once.
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(image == list.Image(j)) << "pictures " << j << " and " << i << " are the same";
    }
    // An index below zero or equal to Count() gives a null picture, so callers can test the result
    // instead of the range.
    EXPECT_TRUE(list.Image(-1).isNull());
    EXPECT_TRUE(list.Image(list.Count()).isNull());
}

TEST(TypeImageList, AppendStretchesIntoTheFixedSizeAndSignals)
{
    TypeImageList list;
    QSignalSpy appended(&list, &TypeImageList::imageAppended);
    // A null picture is refused with -1 and without a signal, so no index is used up for it.
    EXPECT_EQ(list.Append(QImage()), -1);
    EXPECT_EQ(appended.count(), 0);

    // Left half red, right half blue, far wider than high.
    QImage wide(64, 8, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int y = 0; y < wide.height(); ++y) {
        for (int x = wide.width() / 2; x < wide.width(); ++x)
            wide.setPixel(x, y, qRgb(0, 0, 255));
    }
    ASSERT_EQ(list.Append(wide), TypeImageList::kBuiltInCount);
    ASSERT_EQ(appended.count(), 1);
    EXPECT_EQ(appended.at(0).at(0).toInt(), TypeImageList::kBuiltInCount);
    const QImage stored = list.Image(TypeImageList::kBuiltInCount);
    EXPECT_EQ(stored.size(), QSize(TypeImageList::kSize, TypeImageList::kSize));
    EXPECT_EQ(stored.format(), QImage::Format_ARGB32_Premultiplied);
    // Red in both the top and the bottom row shows that the 64 by 8 picture was stretched over the
    // full height, not centred with empty bands. The sampled points keep away from the colour
    // border in the middle, where scaling may blend.
    EXPECT_EQ(stored.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(stored.pixel(1, TypeImageList::kSize - 1), qRgb(255, 0, 0));
    EXPECT_EQ(stored.pixel(TypeImageList::kSize - 2, TypeImageList::kSize / 2), qRgb(0, 0, 255));
    EXPECT_EQ(list.SavedCount(), 0) << "appending alone writes nothing";
}

TEST(TypeImageList, FirstStartWritesTheBuiltInsAndTheyReloadEqual)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(kIconsFileName));
    TypeImageList list;
    // The file does not exist yet. The saved count checked below shows that loading has already
    // written the built-ins, without a separate call to WritePending.
    LoadTypeImages(list, path);
    EXPECT_EQ(list.File(), path);
    EXPECT_EQ(list.SavedCount(), TypeImageList::kBuiltInCount);
    const QByteArray written = ReadBytes(path);
    // The header is four letters and a big-endian 1. The length 8 must be given because the
    // literal holds zero bytes, and a plain C string would end after "TKIC".
    EXPECT_TRUE(written.startsWith(QByteArray("TKIC\0\0\0\1", 8)));

    TypeImageList reloaded;
    QSignalSpy reset(&reloaded, &TypeImageList::imagesReset);
    reloaded.SetFile(path);
    ASSERT_TRUE(reloaded.LoadFromFile());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(reloaded.SavedCount(), TypeImageList::kBuiltInCount);
    ExpectSameImages(reloaded, TypeImageList());

    // The next start reads the file and leaves it as it is.
    TypeImageList again;
    LoadTypeImages(again, path);
    ExpectSameImages(again, TypeImageList());
    EXPECT_EQ(ReadBytes(path), written);
    // With nothing pending, WritePending still reports success and leaves the bytes alone.
    EXPECT_TRUE(again.WritePending());
    EXPECT_EQ(ReadBytes(path), written);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("Icons-unreadable*")}, QDir::Files).isEmpty());
}

// PNG can carry text and a resolution next to the pixels. Two sources that differ only in these
// must give byte-identical files, so the extras may not reach what is stored.
TEST(TypeImageList, EqualPicturesGiveEqualFilesWhateverTheirSourceCarries)
{
    QTemporaryDir dir;
    QImage plain = Solid(QColor(10, 120, 200, 128), QSize(40, 40));
    QImage dressed = plain.copy();
    dressed.setText(QStringLiteral("Comment"), QStringLiteral("made elsewhere"));
    dressed.setDotsPerMeterX(5000);
    dressed.setDotsPerMeterY(7000);

    QByteArray files[2];
    const QImage sources[2] = {plain, dressed};
    for (int i = 0; i < 2; ++i) {
        TypeImageList list;
        list.SetFile(dir.filePath(QStringLiteral("Icons%1.stm").arg(i)));
        list.Append(sources[i]);
        // Rewrite writes the whole list, built-ins included, so no earlier load or save is needed
        // to create the file.
        ASSERT_TRUE(list.Rewrite());
        files[i] = ReadBytes(list.File());
    }
    // Two empty results would also be equal, so this rules them out.
    EXPECT_FALSE(files[0].isEmpty());
    EXPECT_EQ(files[0], files[1]);
}

namespace {

// What MakeFile puts at the path. None leaves the path missing, Garbage starts like a PNG but
// cannot be decoded, and LinkToPng makes a symbolic link to a real picture stored under another
// name.
enum class FileKind { None, Png, Garbage, Empty, Folder, LinkToPng };

// One call of AddTypeImage with its expected result and the questions it may put to the icon
// service. expectedColour is read only when expectedResult is kNewPicture, so the other rows leave
// it 0. For askedExtension, "" means that the empty extension was asked, which differs from
// nullptr, where none was asked.
struct AddCase {
    const char* name;
    const char* fileName; // "" for an empty path
    FileKind kind;
    bool withIcons;
    int expectedResult; // kNewPicture: the index of a picture appended
    QRgb expectedColour; // the appended picture's middle
    bool asksFileIcon;
    const char* askedExtension; // nullptr: no extension asked
};

// Marks a table row only and is not the expected return value, which is kBuiltInCount for such
// rows. Being negative, it cannot clash with the index of a built-in.
constexpr int kNewPicture = -1;
// Each source has a colour of its own, so the middle pixel of the added picture tells where it
// came from.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kFileIconColour = qRgb(0, 160, 0);
const QRgb kTxtColour = qRgb(0, 0, 200);
const QRgb kPdfColour = qRgb(200, 0, 200);
const QRgb kNoExtensionColour = qRgb(90, 90, 90);
const QRgb kUpperPngColour = qRgb(0, 200, 200);

// The rows spell out the order of choice. An existing file with a lower-case picture extension is
// decoded, and gives built-in 3 if that fails, without asking for icons. Other existing files ask
// for the file's icon, then for the extension's, then fall back to built-in 1. Missing files and
// folders skip the first question. For example, "other.PNG" is not decoded: it has no file icon,
// so ".PNG" is asked and its colour is taken.
const AddCase kAddCases[] = {
    {"picture thumbnail", "photo.png", FileKind::Png, true, kNewPicture, kRed, false, nullptr},
    {"picture without icons", "photo.png", FileKind::Png, false, kNewPicture, kRed, false, nullptr},
    {"link to a picture", "link.png", FileKind::LinkToPng, true, kNewPicture, kRed, false, nullptr},
    {"upper-case picture extension", "shout.PNG", FileKind::Png, true, kNewPicture, kFileIconColour, true, nullptr},
    {"upper-case extension without file icon", "other.PNG", FileKind::Png, true, kNewPicture, kUpperPngColour, true, ".PNG"},
    {"unreadable picture", "broken.png", FileKind::Garbage, true, 3, 0, false, nullptr},
    {"empty picture file", "empty.jpg", FileKind::Empty, true, 3, 0, false, nullptr},
    {"file with its own icon", "program", FileKind::Garbage, true, kNewPicture, kFileIconColour, true, nullptr},
    {"file without icon takes the extension's", "notes.txt", FileKind::Garbage, true, kNewPicture, kTxtColour, true, ".txt"},
    {"no icon at all", "data.xyz", FileKind::Garbage, true, 1, 0, true, ".xyz"},
    {"no icon service", "notes.txt", FileKind::Garbage, false, 1, 0, false, nullptr},
    {"missing file takes the extension's icon", "gone.pdf", FileKind::None, true, kNewPicture, kPdfColour, false, ".pdf"},
    {"missing file without extension", "gone", FileKind::None, true, kNewPicture, kNoExtensionColour, false, ""},
    {"missing picture is not read", "gone.png", FileKind::None, true, 1, 0, false, ".png"},
    {"folder takes the extension's icon", "folder.pdf", FileKind::Folder, true, kNewPicture, kPdfColour, false, ".pdf"},
    {"empty path", "", FileKind::None, true, 0, 0, false, nullptr},
};

void MakeFile(const QTemporaryDir& dir, const QString& path, FileKind kind)
{
    switch (kind) {
    case FileKind::None:
        break;
    case FileKind::Png:
        // Neither square nor of the list's size, so the size check on the added picture shows that
        // it was scaled.
        WritePng(path, Solid(Qt::red, QSize(37, 53)));
        break;
    case FileKind::Garbage:
        WriteBytes(path, QByteArray("\x89PNG not really, just bytes"));
        break;
    case FileKind::Empty:
        WriteBytes(path, QByteArray());
        break;
    case FileKind::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    case FileKind::LinkToPng: {
        // The target's name has no picture extension, so the case passes only if the choice goes
        // by the link's own name while the content is read through the link.
        const QString target = dir.filePath(QStringLiteral("target.bin"));
        WritePng(target, Solid(Qt::red, QSize(37, 53)));
        ASSERT_TRUE(QFile::link(target, path));
        break;
    }
    }
}

} // namespace

TEST(AddTypeImage, PicksThumbnailFileIconOrExtensionIcon)
{
    for (const AddCase& c : kAddCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = *c.fileName ? dir.filePath(QString::fromUtf8(c.fileName)) : QString();
        MakeFile(dir, path, c.kind);

        FakeShellIcons icons;
        // File icons are keyed by full path and extension icons by the extension with its dot and
        // exact case. "other.PNG", "notes.txt" and "data.xyz" get no file icon on purpose, which
        // forces the second question.
        icons.fileIcons.insert(dir.filePath(QStringLiteral("shout.PNG")), Solid(kFileIconColour));
        icons.fileIcons.insert(dir.filePath(QStringLiteral("program")), Solid(kFileIconColour));
        icons.extensionIcons.insert(QStringLiteral(".txt"), Solid(kTxtColour));
        icons.extensionIcons.insert(QStringLiteral(".pdf"), Solid(kPdfColour));
        icons.extensionIcons.insert(QStringLiteral(".PNG"), Solid(kUpperPngColour));
        icons.extensionIcons.insert(QString(), Solid(kNoExtensionColour));

        TypeImageList list;
        // Gives the list a file that already holds the built-ins, so the saved count can show
        // whether AddTypeImage wrote the new picture itself.
        LoadTypeImages(list, dir.filePath(QLatin1String(kIconsFileName)));
        const int result = AddTypeImage(path, list, c.withIcons ? &icons : nullptr);

        if (c.expectedResult == kNewPicture) {
            EXPECT_EQ(result, TypeImageList::kBuiltInCount);
            ASSERT_EQ(list.Count(), TypeImageList::kBuiltInCount + 1);
            const QImage added = list.Image(result);
            EXPECT_EQ(added.size(), QSize(TypeImageList::kSize, TypeImageList::kSize));
            EXPECT_EQ(Middle(added), c.expectedColour);
        } else {
            EXPECT_EQ(result, c.expectedResult);
            EXPECT_EQ(list.Count(), TypeImageList::kBuiltInCount) << "nothing is appended";
        }
        EXPECT_EQ(list.SavedCount(), list.Count()) << "the file gets what it lacks";
        // Comparing the whole lists also catches a repeated question or one put needlessly, not
        // just a missing one.
        EXPECT_EQ(icons.askedFiles, c.asksFileIcon ? QStringList{path} : QStringList{});
        EXPECT_EQ(icons.askedExtensions,
                  c.askedExtension ? QStringList{QString::fromUtf8(c.askedExtension)} : QStringList{});
    }
}

TEST(AddTypeImage, LargePictureBecomesAThumbnailOfItsColours)
{
    QTemporaryDir dir;
    // Top half green, bottom half blue, read at reduced size.
    QImage big(2000, 1500, QImage::Format_RGB32);
    // The colours meet at row 750 of 1500, so in the thumbnail they must meet at half its height.
    // Row 2 is then well inside the green and row 21 inside the blue.
    big.fill(Qt::green);
    for (int y = big.height() / 2; y < big.height(); ++y) {
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb(0, 0, 255));
    }
    const QString path = dir.filePath(QStringLiteral("big.png"));
    WritePng(path, big);
    TypeImageList list;
    const int index = AddTypeImage(path, list, nullptr);
    ASSERT_EQ(index, TypeImageList::kBuiltInCount);
    EXPECT_EQ(list.Image(index).pixel(3, 2), qRgb(0, 255, 0));
    EXPECT_EQ(list.Image(index).pixel(20, 21), qRgb(0, 0, 255));
    EXPECT_EQ(list.SavedCount(), 0) << "a list without a file writes nothing";
}

TEST(TypeImageList, AppendingKeepsTheFileStartAndReloadsInOrder)
{
    QTemporaryDir dir;
    TypeImageList list;
    MakeSavedList(list, dir, kSomeColours);
    const QByteArray before = ReadBytes(list.File());
    // Replacing the file by renaming a new one over it would give the path another inode, even if
    // the content began with the same bytes. Comparing inodes therefore tells an append from a
    // replacement.
    const ino_t inode = Inode(list.File());

    const QString png = dir.filePath(QStringLiteral("new.png"));
    WritePng(png, Solid(Qt::yellow, QSize(10, 10)));
    QSignalSpy appended(&list, &TypeImageList::imageAppended);
    const int index = AddTypeImage(png, list, nullptr);
    // The built-ins and the three colours fill the indexes below this one, so the new picture
    // comes directly after blue.
    ASSERT_EQ(index, TypeImageList::kBuiltInCount + static_cast<int>(kSomeColours.size()));
    ASSERT_EQ(appended.count(), 1);
    EXPECT_EQ(appended.at(0).at(0).toInt(), index);
    EXPECT_EQ(list.SavedCount(), index + 1);

    const QByteArray after = ReadBytes(list.File());
    EXPECT_GT(after.size(), before.size());
    EXPECT_TRUE(after.startsWith(before)) << "the saved pictures' bytes were rewritten";
    EXPECT_EQ(Inode(list.File()), inode) << "the file was replaced, not appended to";

    TypeImageList reloaded;
    reloaded.SetFile(list.File());
    ASSERT_TRUE(reloaded.LoadFromFile());
    ExpectSameImages(reloaded, list);
    // Yellow at the new index and blue just before it show that the appended record was read last,
    // in the order of writing.
    EXPECT_EQ(Middle(reloaded.Image(index)), qRgb(255, 255, 0));
    EXPECT_EQ(Middle(reloaded.Image(index - 1)), qRgb(0, 0, 255));
}

TEST(TypeImageList, DamagedTailKeepsEarlierPicturesAndNextWriteRewrites)
{
    // Where the damage is (as an offset from the end, or a record's index), and how many
    // pictures of the file survive it.
    struct DamageCase {
        const char* name;
        std::function<void(QByteArray&)> damage;
        int keptFromFile;
    };
    const int saved = TypeImageList::kBuiltInCount + static_cast<int>(kSomeColours.size());
    // Where record `index` starts (its length field).
    const auto recordStart = [](const QByteArray& bytes, int index) {
        // Skips the 8-byte header, then for each record a 4-byte big-endian length, four more
        // bytes and the picture data. If record 0 has length 100, record 1 starts at 8 + 8 + 100 =
        // 116. This works only while the lengths passed over are intact.
        qsizetype offset = 8;
        for (int i = 0; i < index; ++i)
            offset += 8 + qFromBigEndian<quint32>(bytes.constData() + offset);
        return offset;
    };
    // Offset 20 in a record is 12 bytes into its picture data, behind the 8-byte head. The torn
    // head has 3 of those 8 bytes, and the last record but one claims 0x7fffffff bytes with only 3
    // following, so neither adds a picture. Literals with zero bytes need their length given.
    const DamageCase cases[] = {
        {"cut by a few bytes", [](QByteArray& b) { b.chop(5); }, saved - 1},
        {"byte flipped in the last picture",
         [&](QByteArray& b) { b[recordStart(b, saved - 1) + 20] = static_cast<char>(b[recordStart(b, saved - 1) + 20] ^ 0x40); },
         saved - 1},
        {"torn head of a further record", [](QByteArray& b) { b.append("\0\0\x01", 3); }, saved},
        {"length beyond the end", [](QByteArray& b) { b.append(QByteArray("\x7f\xff\xff\xff\0\0\0\0xyz", 11)); }, saved},
        // A damaged built-in in the middle comes back from the program; every later picture stays.
        {"damage among the built-ins",
         [&](QByteArray& b) { b[recordStart(b, 4) + 12] = static_cast<char>(b[recordStart(b, 4) + 12] ^ 0x01); }, saved},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TypeImageList list;
        TypeImageList damaged;
        ASSERT_NO_FATAL_FAILURE(LoadDamagedCopy(list, damaged, dir, kSomeColours, c.damage));
        EXPECT_EQ(damaged.SavedCount(), c.keptFromFile);
        // Lost built-ins come back from the program; lost captured pictures stay lost.
        const int expectedCount = std::max(c.keptFromFile, int{TypeImageList::kBuiltInCount});
        // These cases keep at least saved - 1 pictures, which is above kBuiltInCount, so the
        // maximum matters only for a case that loses more.
        ASSERT_EQ(damaged.Count(), expectedCount);
        for (int i = 0; i < expectedCount; ++i)
            EXPECT_TRUE(damaged.Image(i) == list.Image(i)) << "picture " << i;

        // With nothing new to write the damage still goes: the file becomes what a whole write
        // of the list gives.
        ASSERT_TRUE(damaged.WritePending());
        // Taken before the file name is switched: the same list is then written in full to a
        // second file, which serves as the reference for the repaired bytes.
        const QByteArray repaired = ReadBytes(list.File());
        damaged.SetFile(dir.filePath(QStringLiteral("Whole.stm")));
        ASSERT_TRUE(damaged.Rewrite());
        EXPECT_EQ(repaired, ReadBytes(damaged.File()));
        // Back to the first file, so that the picture appended next is saved there and not in the
        // reference copy.
        damaged.SetFile(list.File());

        damaged.Append(Solid(Qt::magenta));
        ASSERT_TRUE(damaged.WritePending());
        TypeImageList reloaded;
        reloaded.SetFile(list.File());
        ASSERT_TRUE(reloaded.LoadFromFile());
        ExpectSameImages(reloaded, damaged);
        EXPECT_EQ(reloaded.SavedCount(), reloaded.Count()) << "the rewritten file has no damaged tail";
    }
}

TEST(TypeImageList, FileChangedBehindTheListIsRewrittenWhole)
{
    QTemporaryDir dir;
    TypeImageList list;
    MakeSavedList(list, dir, kSomeColours);
    // Someone else added bytes the list does not know of: appending behind them would hide the
    // new picture from the reader.
    QFile file(list.File());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("stray bytes");
    // Closing flushes the buffered bytes, so the file has really grown before WritePending looks
    // at it.
    file.close();

    list.Append(Solid(Qt::cyan));
    ASSERT_TRUE(list.WritePending());
    TypeImageList reloaded;
    reloaded.SetFile(list.File());
    ASSERT_TRUE(reloaded.LoadFromFile());
    ExpectSameImages(reloaded, list);
    EXPECT_EQ(reloaded.SavedCount(), list.Count());
}

TEST(TypeImageList, UnusableFileLeavesTheListUnchanged)
{
    struct FileCase {
        const char* name;
        bool exists;
        QByteArray bytes;
    };
    // A header without records counts as unusable too. The torn record announces 0x40 = 64 bytes
    // of picture data but only 4 follow: 8 for the header, 8 for the record's head and 4 of data
    // make the 20 given.
    const FileCase cases[] = {
        {"missing", false, {}},
        {"empty", true, {}},
        {"foreign", true, QByteArray("PK\3\4 some archive, not ours")},
        {"other version", true, QByteArray("TKIC\0\0\0\2", 8)},
        {"header only", true, QByteArray("TKIC\0\0\0\1", 8)},
        {"first record torn", true, QByteArray("TKIC\0\0\0\1\0\0\0\x40\1\2\3\4\x89PNG", 20)},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kIconsFileName));
        if (c.exists)
            WriteBytes(path, c.bytes);
        TypeImageList list;
        // An extra picture makes an unwanted reset visible: a list put back to its built-ins would
        // lose it and fail the count below.
        list.Append(Solid(Qt::red));
        QSignalSpy reset(&list, &TypeImageList::imagesReset);
        list.SetFile(path);
        EXPECT_FALSE(list.LoadFromFile());
        EXPECT_EQ(reset.count(), 0);
        ASSERT_EQ(list.Count(), TypeImageList::kBuiltInCount + 1);
        EXPECT_EQ(Middle(list.Image(TypeImageList::kBuiltInCount)), qRgb(255, 0, 0));
        // After a failed load none of the pictures counts as saved, although a file name is set.
        EXPECT_EQ(list.SavedCount(), 0);
    }
}

TEST(LoadTypeImages, UnreadableFileIsSetAsideAndTheBuiltInsWritten)
{
    // LoadFromFile only refuses such files, while LoadTypeImages also moves them away and starts
    // afresh. An empty file is treated like the others and is kept as well.
    const QByteArray cases[] = {
        QByteArray("not a picture list at all"),
        QByteArray("TKIC\0\0\0\x09 later version", 22),
        QByteArray(),
    };
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kIconsFileName));
        const QString older = dir.filePath(QStringLiteral("Icons-unreadable.stm"));
        WriteBytes(path, content);
        // Occupies the plain name beforehand, to show that setting a file aside does not overwrite
        // one from an earlier start.
        WriteBytes(older, "an older one");

        TypeImageList list;
        list.Append(Solid(Qt::red));
        QSignalSpy reset(&list, &TypeImageList::imagesReset);
        LoadTypeImages(list, path);
        // The red picture appended before must go: the list returns to the built-ins and announces
        // it with a single reset, unlike a bare LoadFromFile, which leaves the list as it was.
        EXPECT_EQ(reset.count(), 1);
        ExpectSameImages(list, TypeImageList());
        EXPECT_EQ(list.SavedCount(), TypeImageList::kBuiltInCount);
        EXPECT_EQ(ReadBytes(older), QByteArray("an older one")) << "a file set aside before stays";
        const QStringList aside =
            QDir(dir.path()).entryList({QStringLiteral("Icons-unreadable-*.stm")}, QDir::Files, QDir::Name);
        // The hyphen before the star keeps the older file out of the pattern, so exactly one match
        // is the file just set aside.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(ReadBytes(dir.filePath(aside.first())), content);

        TypeImageList reloaded;
        reloaded.SetFile(path);
        ASSERT_TRUE(reloaded.LoadFromFile());
        ExpectSameImages(reloaded, TypeImageList());
    }
}

TEST(LoadTypeImages, EveryUnreadableFileIsKeptUnderANameOfItsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(kIconsFileName));
    const QList<QByteArray> damaged = {QByteArray("first damaged file"), QByteArray("second damaged file"),
                                       QByteArray("third damaged file")};
    for (const QByteArray& content : damaged) {
        // Overwrites the good file that the previous round left behind, so each load meets an
        // unreadable one under the same path.
        WriteBytes(path, content);
        TypeImageList list;
        LoadTypeImages(list, path);
        EXPECT_EQ(list.SavedCount(), TypeImageList::kBuiltInCount);
    }
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("Icons-unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), damaged.size()) << "within one second too, none replaced another";
    QList<QByteArray> kept;
    for (const QString& name : aside) {
        EXPECT_TRUE(name.endsWith(QLatin1String(".stm"))) << name.toStdString();
        kept << ReadBytes(dir.filePath(name));
    }
    // Looks the contents up in whatever order the folder lists them, since the names need not sort
    // by age.
    for (const QByteArray& content : damaged)
        EXPECT_TRUE(kept.contains(content)) << content.toStdString();
}

TEST(TypeImageList, DamagedRecordsInTheMiddleKeepTheLaterPicturesAtTheirIndexes)
{
    // Four colours leave an intact picture behind the damage even when two records in a row are
    // hit: yellow at first + 3 must survive.
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    const int first = TypeImageList::kBuiltInCount;
    const auto recordStart = [](const QByteArray& bytes, int index) {
        qsizetype offset = 8;
        for (int i = 0; i < index; ++i)
            offset += 8 + qFromBigEndian<quint32>(bytes.constData() + offset);
        return offset;
    };
    // Changes a byte 12 bytes into the picture data and leaves the record's length alone, so the
    // start of the next record can still be computed.
    const auto flipPicture = [&](QByteArray& b, int index) {
        const qsizetype at = recordStart(b, index) + 20;
        b[at] = static_cast<char>(b[at] ^ 0x40);
    };
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
        QList<int> standIns; // indexes that get the stand-in picture
    };
    // The last two cases damage the length itself. 0x00ffffff points far beyond the end of the
    // file, and 10 would place the next record inside this picture. Adding up lengths therefore
    // does not lead to the later pictures, yet they must be found and keep their indexes.
    const Case cases[] = {
        {"one picture changed", [&](QByteArray& b) { flipPicture(b, first + 1); }, {first + 1}},
        {"two pictures in a row changed",
         [&](QByteArray& b) {
             // The first flip keeps the lengths whole, so recordStart still finds the second
             // record correctly.
             flipPicture(b, first + 1);
             flipPicture(b, first + 2);
         },
         {first + 1, first + 2}},
        {"a length changed",
         [&](QByteArray& b) { qToBigEndian<quint32>(0x00ffffffu, b.data() + recordStart(b, first + 1)); },
         {first + 1}},
        {"a length shortened",
         [&](QByteArray& b) { qToBigEndian<quint32>(10u, b.data() + recordStart(b, first + 1)); }, {first + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        TypeImageList list;
        TypeImageList damaged;
        ASSERT_NO_FATAL_FAILURE(LoadDamagedCopy(list, damaged, dir, colours, c.damage));
        ASSERT_EQ(damaged.Count(), list.Count()) << "every index stays";
        EXPECT_EQ(damaged.SavedCount(), list.Count());
        const QImage standIn = TypeImageList().Image(ContentTypes::File);
        for (int i = 0; i < list.Count(); ++i) {
            if (c.standIns.contains(i))
                EXPECT_TRUE(damaged.Image(i) == standIn) << "picture " << i << " is the document picture";
            else
                EXPECT_TRUE(damaged.Image(i) == list.Image(i)) << "picture " << i;
        }

        // The file is written whole again and reads back as the list now is.
        ASSERT_TRUE(damaged.WritePending());
        TypeImageList reloaded;
        reloaded.SetFile(list.File());
        ASSERT_TRUE(reloaded.LoadFromFile());
        ExpectSameImages(reloaded, damaged);
        EXPECT_EQ(reloaded.SavedCount(), reloaded.Count());
    }
}

TEST(TypeImageList, TruncateDropsPicturesAndTheNextWriteRewrites)
{
    QTemporaryDir dir;
    TypeImageList list;
    MakeSavedList(list, dir, kSomeColours);
    QSignalSpy reset(&list, &TypeImageList::imagesReset);

    // Keeps one appended picture, red, and drops green and blue.
    list.TruncateTo(TypeImageList::kBuiltInCount + 1);
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(list.Count(), TypeImageList::kBuiltInCount + 1);
    EXPECT_EQ(Middle(list.Image(TypeImageList::kBuiltInCount)), qRgb(255, 0, 0));
    ASSERT_TRUE(list.WritePending());
    // The file held more pictures than the list now has, so the write has to shorten it. The
    // reload below would otherwise bring the dropped ones back.
    EXPECT_EQ(list.SavedCount(), list.Count());
    {
        TypeImageList reloaded;
        reloaded.SetFile(list.File());
        ASSERT_TRUE(reloaded.LoadFromFile());
        ExpectSameImages(reloaded, list);
    }

    // Never below the built-ins, and nothing to drop is no change.
    list.TruncateTo(2);
    // Asked for 2, the list stops at the built-ins and loses only the red picture.
    ASSERT_EQ(list.Count(), TypeImageList::kBuiltInCount);
    list.TruncateTo(TypeImageList::kBuiltInCount);
    // One reset came from dropping two colours and one from dropping red. The third call had
    // nothing to drop and sent none.
    EXPECT_EQ(reset.count(), 2);
    ASSERT_TRUE(list.WritePending());
    TypeImageList reloaded;
    reloaded.SetFile(list.File());
    ASSERT_TRUE(reloaded.LoadFromFile());
    ExpectSameImages(reloaded, TypeImageList());
}

// "Icons.stm" lost its appended pictures (set aside as unreadable, cut after the built-ins, torn
// in its first appended record): items whose codes point past the list get their pictures made
// again from their stored copies, plain or zipped, else their kind's fallback.
TEST(RestoreLostTypeImages, ItemsPastTheListGetTheirPicturesBackOrTheirKindsFallback)
{
    struct Damage {
        const char* name;
        std::function<void(QByteArray& bytes, qint64 builtInsEnd)> damage;
    };
    // The second argument is the file's size with only the built-ins in it. Cutting there leaves a
    // sound but shorter file, while 20 bytes more leave the first appended record with its 8-byte
    // head and 12 bytes of picture data.
    const Damage damages[] = {
        {"unreadable", [](QByteArray& bytes, qint64) { bytes = "not a picture list"; }},
        {"cut after the built-ins", [](QByteArray& bytes, qint64 end) { bytes.truncate(end); }},
        {"torn first record", [](QByteArray& bytes, qint64 end) { bytes.truncate(end + 20); }},
    };
    struct Row {
        const char* caption;
        int contentType;
    };
    // Codes 7 and up all pointed to pictures the file held before the damage.
    const Row rows[] = {
        {"shot.png", 7},   {"notes.txt", 8}, {"photo.png", 9}, {"report.odt", 10}, {"gone.png", 11},
        {"gone.txt", 12},  {"link.png", 13}, {"Docs", 2},      {"a note", 0},      {"ann@example.org", 4},
    };
    for (const Damage& damage : damages) {
        // Without an icon service only pictures can be made again from their copies, so other
        // files have to take the fallback.
        for (const bool withIcons : {true, false}) {
            SCOPED_TRACE(std::string(damage.name) + (withIcons ? ", desktop icons" : ", no icons"));
            QTemporaryDir dir;
            const QString working = dir.filePath(QStringLiteral("data/"));
            const QString data = working + QStringLiteral("VellumkeepSettings/");
            ASSERT_TRUE(QDir().mkpath(data));
            ASSERT_TRUE(QDir().mkpath(working + QStringLiteral("Docs")));
            WritePng(working + QStringLiteral("shot.png"), Solid(Qt::red, QSize(60, 40)));
            WriteBytes(working + QStringLiteral("notes.txt"), "some notes");
            const QString scratch = dir.filePath(QStringLiteral("scratch/"));
            ASSERT_TRUE(QDir().mkpath(scratch));
            WritePng(scratch + QStringLiteral("photo.png"), Solid(Qt::blue, QSize(30, 30)));
            // The original stays in the scratch folder, outside the working folder, so the archive
            // is the only copy there. Its name is the item's caption with "-File.zip" added.
            ASSERT_TRUE(ZipFileAs(scratch + QStringLiteral("photo.png"), QStringLiteral("photo.png"),
                                  working + QStringLiteral("photo.png-File.zip")));
            WriteBytes(scratch + QStringLiteral("report.odt"), "a report");
            ASSERT_TRUE(ZipFileAs(scratch + QStringLiteral("report.odt"), QStringLiteral("report.odt"),
                                  working + QStringLiteral("report.odt-File.zip")));
            // A link is no stored copy: what it points to is not looked at.
            WritePng(scratch + QStringLiteral("elsewhere.png"), Solid(Qt::magenta));
            ASSERT_TRUE(QFile::link(scratch + QStringLiteral("elsewhere.png"), working + QStringLiteral("link.png")));

            TypeImageList saved;
            const QString iconsFile = data + QLatin1String(kIconsFileName);
            LoadTypeImages(saved, iconsFile);
            // Measured before anything is appended, because afterwards the file's size no longer
            // shows where the built-ins end.
            const qint64 builtInsEnd = QFileInfo(iconsFile).size();
            // Seven pictures for the seven rows with codes 7 to 13. Gray is none of the colours
            // expected below, so a picture that survived the damage could not pass for a restored
            // one.
            for (int i = 0; i < 7; ++i)
                saved.Append(Solid(Qt::gray));
            ASSERT_TRUE(saved.WritePending());
            QByteArray bytes = ReadBytes(iconsFile);
            damage.damage(bytes, builtInsEnd);
            WriteBytes(iconsFile, bytes);

            ItemTable table;
            // Rows are appended in the order of the array, so the row numbers checked below are
            // the positions in it.
            for (const Row& row : rows) {
                ClipboardItem item;
                item.Caption = QString::fromUtf8(row.caption);
                item.TheContent = item.Caption;
                item.ContentType = row.contentType;
                table.Append(item);
            }
            FakeShellIcons icons;
            // The icon of "notes.txt" is known by its path in the working folder. "report.odt"
            // exists there only inside its archive, so its icon is registered by extension.
            icons.fileIcons.insert(working + QStringLiteral("notes.txt"), Solid(Qt::green));
            icons.extensionIcons.insert(QStringLiteral(".odt"), Solid(Qt::yellow));
            // Hidden entries are included, so a temporary file with a leading dot would be noticed
            // in the comparison after the restore.
            const QStringList entriesBefore = QDir(working).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

            TypeImageList list;
            LoadTypeImages(list, iconsFile);
            ASSERT_EQ(list.Count(), TypeImageList::kBuiltInCount) << "the damage took the appended pictures";
            // The result counts the items whose codes were past the list, including those that
            // only got a fallback: rows 0 to 6, not the three with codes 2, 0 and 4.
            EXPECT_EQ(RestoreLostTypeImages(table, list, working, withIcons ? &icons : nullptr), 7);

            for (int row = 0; row < table.RowCount(); ++row) {
                EXPECT_GE(table.Row(row).ContentType, 0) << table.Row(row).Caption.toStdString();
                EXPECT_LT(table.Row(row).ContentType, list.Count()) << table.Row(row).Caption.toStdString();
            }
            // Goes through the code stored in the table, so a picture that was made again but not
            // assigned to its item fails the check.
            const auto picture = [&](int row) { return Middle(list.Image(table.Row(row).ContentType)); };
            // Being past the built-ins shows that the item got a picture of its own, not a
            // fallback.
            EXPECT_GE(table.Row(0).ContentType, TypeImageList::kBuiltInCount);
            EXPECT_EQ(picture(0), qRgb(255, 0, 0)) << "the plain copy's thumbnail";
            EXPECT_EQ(picture(2), qRgb(0, 0, 255)) << "the thumbnail of the picture in its archive";
            if (withIcons) {
                EXPECT_EQ(picture(1), qRgb(0, 255, 0)) << "the plain file's icon";
                EXPECT_EQ(picture(3), qRgb(255, 255, 0)) << "the icon of the file in its archive";
            } else {
                EXPECT_EQ(table.Row(1).ContentType, ContentTypes::File);
                EXPECT_EQ(table.Row(3).ContentType, ContentTypes::File);
            }
            // With no copy to read, the caption's extension decides the fallback: "gone.png"
            // becomes a picture and "gone.txt" a file.
            EXPECT_EQ(table.Row(4).ContentType, ContentTypes::Picture) << "a picture without its copy";
            EXPECT_EQ(table.Row(5).ContentType, ContentTypes::File) << "a file without its copy";
            EXPECT_EQ(table.Row(6).ContentType, ContentTypes::Picture) << "a link is no copy";
            EXPECT_EQ(table.Row(7).ContentType, ContentTypes::Folder);
            EXPECT_EQ(table.Row(8).ContentType, ContentTypes::Text);
            EXPECT_EQ(table.Row(9).ContentType, ContentTypes::Link);

            // Nothing was left behind in the working folder, and the file holds the new pictures.
            EXPECT_EQ(QDir(working).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
            // The restored pictures have to be on disk already, since the table now refers to
            // their indexes and the next start would otherwise find those codes past the list
            // again.
            TypeImageList reloaded;
            reloaded.SetFile(iconsFile);
            ASSERT_TRUE(reloaded.LoadFromFile());
            ExpectSameImages(reloaded, list);

            // Codes inside the list are left as they are.
            EXPECT_EQ(RestoreLostTypeImages(table, list, working, withIcons ? &icons : nullptr), 0);
        }
    }
}
