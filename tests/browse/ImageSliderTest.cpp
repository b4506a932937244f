#include "browse/gallery/GalleryPictures.h"
#include "browse/gallery/GalleryView.h"
#include "browse/gallery/TfrmImageSlider.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

constexpr int kWaitMs = 20000;

// Saves a picture of one colour; the format follows the name's extension unless given.
void SavePicture(const QString& path, QSize size, QColor colour, const char* format = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool AllThumbnailsRead(const TfrmImageSlider& slider)
{
    for (int index = 0; index < slider.Pictures().size(); ++index) {
        if (slider.ThumbnailState(index) == TfrmImageSlider::Thumbnail::Loading)
            return false;
    }
    return true;
}

QStringList FileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

// A working folder in a temporary folder and a shown area the gallery is laid over.
class ImageSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_area.resize(640, 480);
        m_area.show();
    }

    QString Path(const QString& name) const { return m_folder.filePath(name); }

    std::unique_ptr<TfrmImageSlider> OpenSlider()
    {
        auto slider = std::make_unique<TfrmImageSlider>(m_folder.path(), &m_area);
        slider->show();
        return slider;
    }

    QTemporaryDir m_folder;
    QStackedWidget m_area;
};

TEST(GalleryPicturesTest, ExtensionsAreComparedWithCase)
{
    struct Case {
        const char* name;
        bool picture;
    };
    const Case cases[] = {
        {"a.jpg", true},   {"a.bmp", true},      {"a.gif", true},  {"a.jpeg", true},    {"a.png", true},
        {"a.ico", true},   {"a.wmf", true},      {"a.emf", true},  {"a.PNG", false},    {"a.Jpg", false},
        {"a.txt", false},  {"a.png.txt", false}, {"png", false},   {"a.tiff", false},   {"archive.tar.png", true},
        {".png", true},    {"a.pngx", false},    {"a.jpe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsGalleryPicture(QString::fromUtf8(c.name)), c.picture) << c.name;
}

TEST_F(ImageSliderTest, ListsOnlyPlainFilesWithLowerCaseExtensions)
{
    SavePicture(Path("b.png"), QSize(4, 4), Qt::red);
    SavePicture(Path("a.jpg"), QSize(4, 4), Qt::green);
    SavePicture(Path("c.bmp"), QSize(4, 4), Qt::blue);
    SavePicture(Path("CAPS.PNG"), QSize(4, 4), Qt::red, "PNG");
    SavePicture(Path("mixed.Png"), QSize(4, 4), Qt::red, "PNG");
    WriteBytes(Path("notes.txt"), "text");
    ASSERT_TRUE(QDir(m_folder.path()).mkdir("x.png"));
    SavePicture(Path("x.png/inner.png"), QSize(4, 4), Qt::red);
    // A link, even to a picture, is not the gallery's; neither is a pipe, which would block.
    QTemporaryDir elsewhere;
    SavePicture(elsewhere.filePath("outside.png"), QSize(4, 4), Qt::red);
    ASSERT_TRUE(QFile::link(elsewhere.filePath("outside.png"), Path("link.png")));
    ASSERT_TRUE(QFile::link(Path("a.jpg"), Path("inner-link.jpg")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.png")).constData(), 0600), 0);

    const QStringList expected = {"a.jpg", "b.png", "c.bmp"};
    EXPECT_EQ(FileNames(ListGalleryPictures(m_folder.path())), expected);

    auto slider = OpenSlider();
    EXPECT_EQ(FileNames(slider->Pictures()), expected);
    EXPECT_EQ(slider->Strip()->count(), expected.size());
    EXPECT_EQ(slider->SelectedIndex(), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllThumbnailsRead(*slider); }, kWaitMs));
    for (int index = 0; index < expected.size(); ++index)
        EXPECT_EQ(slider->ThumbnailState(index), TfrmImageSlider::Thumbnail::Ready) << index;
}

TEST_F(ImageSliderTest, EmptyFolderGivesAnEmptyGallery)
{
    WriteBytes(Path("readme.txt"), "no pictures here");
    auto slider = OpenSlider();
    EXPECT_TRUE(slider->Pictures().isEmpty());
    EXPECT_EQ(slider->Strip()->count(), 0);
    EXPECT_EQ(slider->SelectedIndex(), -1);
    EXPECT_TRUE(slider->ShownPicture().isNull());
    // It still fills the area it was given.
    EXPECT_EQ(slider->geometry(), m_area.rect());
    m_area.resize(500, 300);
    EXPECT_EQ(slider->geometry(), m_area.rect());
}

TEST_F(ImageSliderTest, UnreadablePicturesGetThePlaceholderAndTheOthersShow)
{
    SavePicture(Path("a-good.png"), QSize(30, 20), Qt::red);
    WriteBytes(Path("b-damaged.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, '\x7f'));
    WriteBytes(Path("c-drawing.wmf"), QByteArray("\xd7\xcd\xc6\x9a", 4) + QByteArray(100, '\0'));
    WriteBytes(Path("d-empty.gif"), QByteArray());
    SavePicture(Path("e-good.jpg"), QSize(20, 30), Qt::blue);

    auto slider = OpenSlider();
    ASSERT_EQ(slider->Pictures().size(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllThumbnailsRead(*slider); }, kWaitMs));
    using T = TfrmImageSlider::Thumbnail;
    const T expected[] = {T::Ready, T::Unreadable, T::Unreadable, T::Unreadable, T::Ready};
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(slider->ThumbnailState(index), expected[index]) << index;
        EXPECT_FALSE(slider->Strip()->item(index)->icon().isNull()) << index;
    }
    EXPECT_TRUE(slider->Strip()->item(1)->toolTip().contains("Cannot show this picture"));

    QSignalSpy shown(slider.get(), &TfrmImageSlider::pictureShown);
    slider->SelectPicture(2);
    ASSERT_TRUE(shown.wait(kWaitMs));
    EXPECT_TRUE(slider->ShownPicture().isNull());
    EXPECT_EQ(slider->ShownText(), "Cannot show this picture");

    slider->SelectPicture(4);
    ASSERT_TRUE(shown.wait(kWaitMs));
    EXPECT_EQ(slider->ShownPicture().size(), QSize(20, 30));
    EXPECT_TRUE(slider->ShownText().isEmpty());
}

TEST_F(ImageSliderTest, ClickingAThumbnailShowsThatPictureAtItsOwnSize)
{
    SavePicture(Path("1.png"), QSize(40, 30), Qt::red);
    SavePicture(Path("2.png"), QSize(1500, 1200), QColor(0, 128, 255));
    SavePicture(Path("3.bmp"), QSize(50, 60), Qt::green);
    auto slider = OpenSlider();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(slider.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllThumbnailsRead(*slider); }, kWaitMs));
    EXPECT_EQ(slider->SelectedIndex(), -1);
    EXPECT_TRUE(slider->ShownPicture().isNull());

    QSignalSpy shown(slider.get(), &TfrmImageSlider::pictureShown);
    QListWidget* strip = slider->Strip();
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(1)).center());
    ASSERT_TRUE(shown.wait(kWaitMs));
    EXPECT_EQ(shown.takeFirst().at(0).toInt(), 1);
    EXPECT_EQ(slider->SelectedIndex(), 1);
    // Larger than the area: shown at its own size, scrolled rather than shrunk.
    EXPECT_EQ(slider->ShownPicture().size(), QSize(1500, 1200));
    EXPECT_EQ(slider->ShownPicture().pixelColor(700, 600), QColor(0, 128, 255));

    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(2)).center());
    ASSERT_TRUE(shown.wait(kWaitMs));
    EXPECT_EQ(slider->SelectedIndex(), 2);
    EXPECT_EQ(slider->ShownPicture().size(), QSize(50, 60));
    EXPECT_EQ(slider->ShownPicture().pixelColor(10, 10), QColor(Qt::green));
}

// The strip's arrow keys go through the pictures as clicks do, not only its highlight.
TEST_F(ImageSliderTest, ArrowKeysInTheStripChangeTheShownPicture)
{
    SavePicture(Path("1.png"), QSize(40, 30), Qt::red);
    SavePicture(Path("2.png"), QSize(50, 60), Qt::green);
    SavePicture(Path("3.png"), QSize(70, 20), Qt::blue);
    auto slider = OpenSlider();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(slider.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllThumbnailsRead(*slider); }, kWaitMs));
    QSignalSpy shown(slider.get(), &TfrmImageSlider::pictureShown);
    QListWidget* strip = slider->Strip();
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, strip->visualItemRect(strip->item(0)).center());
    ASSERT_TRUE(shown.wait(kWaitMs));
    ASSERT_EQ(slider->ShownPicture().size(), QSize(40, 30));

    const struct {
        Qt::Key key;
        int index;
        QSize size;
    } steps[] = {{Qt::Key_Right, 1, QSize(50, 60)}, {Qt::Key_Right, 2, QSize(70, 20)}, {Qt::Key_Left, 1, QSize(50, 60)}};
    for (const auto& step : steps) {
        shown.clear();
        QTest::keyClick(strip, step.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kWaitMs)) << step.index;
        EXPECT_EQ(slider->SelectedIndex(), step.index);
        EXPECT_EQ(slider->ShownPicture().size(), step.size);
    }
}

TEST(GalleryPicturesTest, ThumbnailsOfLargePicturesAreScaledToTheBound)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        QSize size;
        QSize thumbnail;
    };
    const Case cases[] = {
        {"wide.jpg", QSize(2000, 1000), QSize(96, 48)},
        {"tall.png", QSize(300, 1200), QSize(24, 96)},
        {"small.bmp", QSize(40, 20), QSize(40, 20)},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(c.name);
        SavePicture(path, c.size, Qt::darkCyan);
        EXPECT_EQ(ReadGalleryPicture(path, QSize(96, 96)).size(), c.thumbnail) << c.name;
        EXPECT_EQ(ReadGalleryPicture(path).size(), c.size) << c.name;
    }
    EXPECT_TRUE(ReadGalleryPicture(folder.filePath("missing.png"), QSize(96, 96)).isNull());
}

TEST_F(ImageSliderTest, ShowTwiceLeavesOneGalleryAndFreeReleasesIt)
{
    SavePicture(Path("a.png"), QSize(8, 8), Qt::red);
    // The work area's first page holds the grid and the preview the gallery stands in place of.
    auto* gridAndPreview = new QWidget;
    m_area.addWidget(gridAndPreview);
    GalleryView view([this] { return m_folder.path(); }, &m_area);
    EXPECT_FALSE(view.IsShown());
    view.Show();
    TfrmImageSlider* first = view.Slider();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(gridAndPreview->isVisible()) << "shown in place of grid and preview";
    view.Show();
    EXPECT_EQ(view.Slider(), first);
    EXPECT_EQ(m_area.findChildren<TfrmImageSlider*>().size(), 1);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->Pictures().size(), 1);

    view.Free();
    EXPECT_FALSE(view.IsShown());
    EXPECT_TRUE(m_area.findChildren<TfrmImageSlider*>().isEmpty());
    EXPECT_TRUE(gridAndPreview->isVisible()) << "grid and preview are back";
    view.Free();
    EXPECT_FALSE(view.IsShown());

    // A new gallery shows the folder as it is now.
    SavePicture(Path("b.png"), QSize(8, 8), Qt::blue);
    view.Show();
    ASSERT_TRUE(view.IsShown());
    EXPECT_EQ(view.Slider()->Pictures().size(), 2);
    EXPECT_EQ(m_area.findChildren<TfrmImageSlider*>().size(), 1);
    TfrmImageSlider::ThumbnailPool()->waitForDone();
}

TEST_F(ImageSliderTest, FreeWhileThumbnailsLoadIsSafe)
{
    constexpr int kPictures = 60;
    for (int index = 0; index < kPictures; ++index)
        SavePicture(Path(QStringLiteral("p%1.png").arg(index, 3, 10, QLatin1Char('0'))), QSize(600, 400),
                    QColor::fromHsv(index * 6, 200, 200));
    GalleryView view([this] { return m_folder.path(); }, &m_area);
    view.Show();
    ASSERT_TRUE(view.IsShown());
    TfrmImageSlider* slider = view.Slider();
    int delivered = 0;
    QObject::connect(slider, &TfrmImageSlider::thumbnailLoaded, &m_area, [&] { ++delivered; });
    // No event has been handled since the gallery opened, so none of its thumbnails has arrived:
    // reads are queued or running when it goes.
    EXPECT_EQ(slider->ThumbnailState(0), TfrmImageSlider::Thumbnail::Loading);
    EXPECT_EQ(slider->ThumbnailState(kPictures - 1), TfrmImageSlider::Thumbnail::Loading);
    slider->SelectPicture(kPictures - 1);
    view.Free();
    EXPECT_FALSE(view.IsShown());

    TfrmImageSlider::ThumbnailPool()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);

    // The pool serves the next gallery as before.
    view.Show();
    TfrmImageSlider* next = view.Slider();
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return AllThumbnailsRead(*next); }, kWaitMs * 3));
    EXPECT_EQ(next->ThumbnailState(kPictures - 1), TfrmImageSlider::Thumbnail::Ready);
}

} // namespace
