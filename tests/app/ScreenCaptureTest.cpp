#include "app/fMain.h"
#include "browse/ItemView.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeScreenGrab.h"
#include "store/ItemStore.h"
#include "windows/TfrmCaptureForm.h"

#include "app/AppTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every pixel tells where it is.
QImage Pattern(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256));
    }
    return picture;
}

// Drags over the capture window once it shows; it runs modally in the command meanwhile.
void DragWhenTheCaptureWindowShows(const QPoint& from, const QPoint& to)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, from, to] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TfrmCaptureForm*>(widget);
            if (form && form->isVisible()) {
                poll->stop();
                poll->deleteLater();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
                QTest::mousePress(form, Qt::LeftButton, {}, from);
                QTest::mouseMove(form, to);
                QTest::mouseRelease(form, Qt::LeftButton, {}, to);
                return;
            }
        }
    });
    poll->start();
}

// A main window on a fake clipboard whose "screen" is a known picture.
struct CapturingWindow {
    AppTestHome test;
    FakeClipboard clipboard;
    FakeScreenGrab grab;
    std::unique_ptr<TfrmMain> window;

    CapturingWindow()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        grab.photo.picture = Pattern(screen.size());
        grab.photo.geometry = screen;
        // One item stored before, so the first capture is not the store's first item (which
        // brings the vendor's page along).
        ItemTable table;
        ClipboardItem earlier;
        earlier.Caption = QStringLiteral("earlier");
        earlier.TheContent = QStringLiteral("earlier");
        earlier.ContentType = ContentTypes::Text;
        earlier.LastUsed = CurrentItemTime() - 60'000;
        table.Append(earlier);
        EXPECT_TRUE(QDir().mkpath(test.DataFolder()));
        QString error;
        EXPECT_TRUE(WriteItemStoreFile(table, test.DataFolder(), &error)) << error.toStdString();
        PlatformServices services = test.Services();
        services.clipboard = &clipboard;
        services.screenGrab = &grab;
        window = std::make_unique<TfrmMain>(test.Path(), test.Executable(), services);
        EXPECT_TRUE(window->FormCreate());
    }

    void Capture(const QPoint& from, const QPoint& to)
    {
        DragWhenTheCaptureWindowShows(from, to);
        window->Ui().dxNavBar1AddImage->trigger();
    }
};

} // namespace

// A capture stores one picture item that becomes current, shows and goes to the clipboard without
// a question; the same region again stores nothing new and copies the same item once more.
TEST(ScreenCaptureWindow, CaptureStoresOnePictureItemAndCopiesIt)
{
    CapturingWindow w;
    ItemTable& table = w.window->ItemTableRef();
    const int rowsBefore = table.RowCount();
    const QRect region(40, 30, 120, 70);
    const QImage expected = w.grab.photo.picture.copy(region);
    std::int32_t capturedId = 0;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        w.clipboard.ClearWrites();
        w.Capture(region.bottomRight() + QPoint(1, 1), region.topLeft());
        EXPECT_EQ(w.grab.grabs, round);
        EXPECT_EQ(table.RowCount(), rowsBefore + 1);
        const ClipboardItem* current = table.Current();
        ASSERT_NE(current, nullptr);
        if (round == 1)
            capturedId = current->ID;
        EXPECT_EQ(current->ID, capturedId);
        // The stored file holds exactly the framed pixels.
        const QImage stored(w.window->Folders().workingFolder + current->Caption);
        ASSERT_FALSE(stored.isNull()) << current->Caption.toStdString();
        EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32), expected);
        // Copied as the picture and its file in one copy, nobody asked, and the grid's focus is on it.
        ASSERT_EQ(w.clipboard.writes().size(), 1);
        EXPECT_EQ(w.clipboard.writes()[0].kind, FakeClipboardWrite::Kind::PictureAndFileList);
        EXPECT_EQ(w.clipboard.writes()[0].picture.convertToFormat(QImage::Format_RGB32), expected);
        EXPECT_EQ(w.clipboard.writes()[0].paths, QStringList{w.window->Folders().workingFolder + current->Caption});
        EXPECT_TRUE(w.test.dialogs.questions.isEmpty()) << w.test.dialogs.questions.join(u'|').toStdString();
        EXPECT_EQ(w.window->Browser().ShownView().FocusedTableRow(), table.CurrentRow());
    }
    // Nothing was asked or told on the way: the capture window itself says how.
    EXPECT_TRUE(w.test.dialogs.informations.isEmpty()) << w.test.dialogs.informations.join(u'|').toStdString();
}

// A click without movement opens and closes the window and stores nothing.
TEST(ScreenCaptureWindow, AClickWithoutMovementStoresNothing)
{
    CapturingWindow w;
    const int rowsBefore = w.window->ItemTableRef().RowCount();
    w.clipboard.ClearWrites();
    w.Capture(QPoint(50, 50), QPoint(50, 50));
    EXPECT_EQ(w.grab.grabs, 1);
    EXPECT_EQ(w.window->ItemTableRef().RowCount(), rowsBefore);
    EXPECT_TRUE(w.clipboard.writes().isEmpty());
}
