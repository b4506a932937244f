#include "windows/ScreenCapture.h"
#include "windows/TfrmCaptureForm.h"

#include "platform/fake/FakeScreenGrab.h"
#include "platform/x11/X11ScreenGrab.h"

#include "support/EventWait.h"
#include "support/ScaledChild.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

// A picture in which every pixel tells where it is, so a cut-out shows which pixels it took.
QRgb PatternAt(int x, int y)
{
    return qRgb(x % 256, y % 256, (x / 256) * 16 + y / 256);
}

QImage Pattern(const QSize& size, qreal ratio = 1.0)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = PatternAt(x, y);
    }
    picture.setDevicePixelRatio(ratio);
    return picture;
}

// Empty when the picture holds exactly the pattern's pixels of rect; else the first difference.
std::string DifferenceFromPattern(const QImage& picture, const QRect& rect)
{
    if (picture.size() != rect.size())
        return "size " + std::to_string(picture.width()) + "x" + std::to_string(picture.height());
    const QImage plain = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x) {
            if ((plain.pixel(x, y) & 0xffffff) != (PatternAt(rect.x() + x, rect.y() + y) & 0xffffff))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is "
                    + QString::number(plain.pixel(x, y) & 0xffffff, 16).toStdString();
        }
    }
    return {};
}

// Drives the capture window once it shows; the window runs modally in the caller meanwhile.
void WhenCaptureWindowShows(std::function<void(TfrmCaptureForm&)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TfrmCaptureForm*>(widget);
            if (form && form->isVisible()) {
                poll->stop();
                poll->deleteLater();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
                act(*form);
                return;
            }
        }
    });
    poll->start();
}

// Records what the capture asked of the main window, in order.
struct CaptureRecorder {
    QStringList steps;
    QList<QImage> stored;
    QStringList errors;
    bool keep = true;
    bool throwOnStore = false;

    ScreenCapture::Callbacks Callbacks()
    {
        ScreenCapture::Callbacks callbacks;
        callbacks.addPictureItem = [this](const QImage& picture) {
            steps << QStringLiteral("store");
            if (throwOnStore)
                throw std::runtime_error("disk full");
            stored << picture;
            return keep;
        };
        callbacks.copyCurrentItem = [this] { steps << QStringLiteral("copy"); };
        callbacks.showFocusedItem = [this] { steps << QStringLiteral("show"); };
        callbacks.reportError = [this](const QString& message) { errors << message; };
        return callbacks;
    }
};

ScreenPhoto PatternPhoto(const QSize& size = QSize(320, 200))
{
    ScreenPhoto photo;
    photo.picture = Pattern(size);
    photo.geometry = QRect(QPoint(0, 0), size);
    return photo;
}

} // namespace

TEST(CaptureForm, DragCornersAreNormalised)
{
    const struct Case {
        const char* name;
        QPoint start;
        QPoint end;
        QRect expected;
    } cases[] = {
        {"top-left to bottom-right", {10, 20}, {110, 70}, QRect(10, 20, 100, 50)},
        {"bottom-right to top-left", {110, 70}, {10, 20}, QRect(10, 20, 100, 50)},
        {"top-right to bottom-left", {110, 20}, {10, 70}, QRect(10, 20, 100, 50)},
        {"bottom-left to top-right", {10, 70}, {110, 20}, QRect(10, 20, 100, 50)},
        {"click without movement", {42, 42}, {42, 42}, QRect(42, 42, 0, 0)},
        {"one pixel across, none down", {5, 9}, {6, 9}, QRect(5, 9, 1, 0)},
        {"none across, one pixel up", {5, 9}, {5, 8}, QRect(5, 8, 0, 1)},
        {"from the screen's corner", {0, 0}, {1, 1}, QRect(0, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect rect = NormalisedDragRect(c.start, c.end);
        EXPECT_EQ(rect, c.expected);
        // Right and Bottom lie outside: the size is their difference.
        EXPECT_EQ(rect.width(), std::abs(c.end.x() - c.start.x()));
        EXPECT_EQ(rect.height(), std::abs(c.end.y() - c.start.y()));
    }
}

TEST(CaptureForm, MousePositionsBecomePhotoPixels)
{
    const QSize photo(1280, 1024);
    const struct Case {
        const char* name;
        QPointF position;
        qreal ratio;
        QPoint expected;
    } cases[] = {
        {"unscaled", {100, 80}, 1.0, {100, 80}},
        {"doubled", {50, 40}, 2.0, {100, 80}},
        {"doubled, between window pixels", {50.5, 40.5}, 2.0, {101, 81}},
        {"one and a half", {10, 21}, 1.5, {15, 32}},
        {"left of and above the photo", {-3, -0.5}, 2.0, {0, 0}},
        {"beyond the far edges", {700, 600}, 2.0, {1280, 1024}},
        {"on the far edges", {640, 512}, 2.0, {1280, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PhotoPixelAt(c.position, c.ratio, photo), c.expected);
    }
}

TEST(CaptureForm, CutOutTakesTheRectanglesPixels)
{
    const QImage photo = Pattern(QSize(64, 48), 2.0);
    const QRect inside(7, 5, 20, 11);
    const QImage cut = CutOut(photo, inside);
    EXPECT_EQ(DifferenceFromPattern(cut, inside), "");
    EXPECT_EQ(cut.format(), photo.format());
    EXPECT_EQ(cut.devicePixelRatio(), 1.0);
    // Only the part on the photo is taken; nothing at all gives no picture.
    EXPECT_EQ(DifferenceFromPattern(CutOut(photo, QRect(60, 40, 10, 10)), QRect(60, 40, 4, 8)), "");
    EXPECT_TRUE(CutOut(photo, QRect(64, 0, 5, 5)).isNull());
}

// Nothing is asked before the capture: the window itself says how, over the photo, until the
// drag starts; the photo is untouched by it.
TEST(CaptureForm, WindowShowsHowToCaptureUntilTheDragStarts)
{
    // The window goes full screen: the photo is the screen's size, as a real one is.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QImage photo = Pattern(screen.size());
    TfrmCaptureForm form(photo, screen);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(form.size(), photo.size());
    const QRect hint = form.HintRect();
    ASSERT_FALSE(hint.isEmpty());
    EXPECT_TRUE(form.rect().contains(hint));
    const auto shown = [&form](const QRect& area) {
        return form.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_NE(shown(hint), photo.copy(hint)) << "the hint is drawn over the photo";
    const QRect below(0, hint.bottom() + 20, form.width(), 30);
    EXPECT_EQ(shown(below), photo.copy(below)) << "the rest shows the photo";

    QTest::mousePress(&form, Qt::LeftButton, {}, below.center() + QPoint(0, 40));
    EXPECT_TRUE(form.HintRect().isEmpty());
    EXPECT_EQ(shown(hint), photo.copy(hint)) << "the photo shows again where the hint was";
    QTest::keyClick(&form, Qt::Key_Escape);
}

// Mouse and keys straight to a shown window (offscreen): the drag, other buttons, Escape.
TEST(CaptureForm, WindowFollowsTheLeftButtonAndEscape)
{
    const QImage photo = Pattern(QSize(200, 150));
    {
        TfrmCaptureForm form(photo, QRect(0, 0, 200, 150));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // A release without a press, and the right button, do nothing.
        QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(30, 30));
        QTest::mousePress(&form, Qt::RightButton, {}, QPoint(30, 30));
        QTest::mouseRelease(&form, Qt::RightButton, {}, QPoint(60, 60));
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.Dragging());
        QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(150, 120));
        EXPECT_TRUE(form.Dragging());
        QTest::mouseMove(&form, QPoint(90, 100));
        QTest::mouseMove(&form, QPoint(40, 20));
        QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(40, 20));
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(form.DragRect(), QRect(40, 20, 110, 100));
    }
    {
        TfrmCaptureForm form(photo, QRect(0, 0, 200, 150));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(&form, QPoint(80, 70));
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        // The button coming up afterwards changes nothing.
        QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(80, 70));
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
}

// While dragging, the rectangle's outline shows the photo inverted; everything else is the photo.
TEST(CaptureForm, TheFocusRectangleInvertsThePhoto)
{
    const QImage photo = Pattern(QSize(200, 150));
    TfrmCaptureForm form(photo, QRect(0, 0, 200, 150));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(20, 30));
    QTest::mouseMove(&form, QPoint(120, 90));
    // Full-screen, the window may be larger than the photo: only the photo's part is looked at.
    const QImage shown = form.grab(photo.rect()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), photo.size());
    const QRgb inverted = PatternAt(20, 30) ^ 0xffffff;
    EXPECT_EQ(shown.pixel(20, 30) & 0xffffff, inverted & 0xffffff);
    EXPECT_EQ(shown.pixel(119, 89) & 0xffffff, (PatternAt(119, 89) ^ 0xffffff) & 0xffffff);
    EXPECT_EQ(shown.pixel(70, 30) & 0xffffff, (PatternAt(70, 30) ^ 0xffffff) & 0xffffff);
    for (const QPoint at : {QPoint(21, 31), QPoint(70, 60), QPoint(120, 90), QPoint(5, 5), QPoint(19, 30)})
        EXPECT_EQ(shown.pixel(at) & 0xffffff, PatternAt(at.x(), at.y()) & 0xffffff) << at.x() << "," << at.y();
    QTest::keyClick(&form, Qt::Key_Escape);
}

// The command: the photo before the capture window, then store, copy and show in order.
TEST(CaptureForm, CommandStoresTheCutOutAndCopiesIt)
{
    FakeScreenGrab grab;
    grab.photo = PatternPhoto();
    CaptureRecorder recorder;
    ScreenCapture capture(grab, recorder.Callbacks());
    QRect shownPhotoSize;
    int grabsBeforeWindow = -1;
    capture.SetCaptureWindow([&](QRect& rect, const QImage& photo) {
        grabsBeforeWindow = grab.grabs;
        shownPhotoSize = photo.rect();
        rect = QRect(30, 40, 25, 15);
        return true;
    });
    EXPECT_TRUE(capture.dxNavBar1AddImageClick());
    EXPECT_EQ(grabsBeforeWindow, 1);
    EXPECT_EQ(shownPhotoSize, QRect(0, 0, 320, 200));
    EXPECT_EQ(recorder.steps, (QStringList{"store", "copy", "show"}));
    ASSERT_EQ(recorder.stored.size(), 1);
    EXPECT_EQ(DifferenceFromPattern(recorder.stored[0], QRect(30, 40, 25, 15)), "");
    EXPECT_TRUE(recorder.errors.isEmpty());
}

// Cancel, an empty rectangle, a store that keeps nothing or fails: nothing is copied.
TEST(CaptureForm, CommandStopsWithoutARectangleOrAStoredItem)
{
    const struct Case {
        const char* name;
        bool finished;
        QRect rect;
        bool keep;
        bool throwOnStore;
        QStringList steps;
        int errors;
    } cases[] = {
        {"cancelled", false, QRect(1, 1, 10, 10), true, false, {}, 0},
        {"a click without movement", true, QRect(5, 5, 0, 0), true, false, {}, 0},
        {"one pixel across, none down", true, QRect(5, 5, 1, 0), true, false, {}, 0},
        {"none across, one pixel down", true, QRect(5, 5, 0, 1), true, false, {}, 0},
        {"the store keeps nothing", true, QRect(5, 5, 3, 3), false, false, {"store"}, 0},
        {"the store fails", true, QRect(5, 5, 3, 3), true, true, {"store"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScreenGrab grab;
        grab.photo = PatternPhoto();
        CaptureRecorder recorder;
        recorder.keep = c.keep;
        recorder.throwOnStore = c.throwOnStore;
        ScreenCapture capture(grab, recorder.Callbacks());
        capture.SetCaptureWindow([&](QRect& rect, const QImage&) {
            rect = c.rect;
            return c.finished;
        });
        EXPECT_FALSE(capture.dxNavBar1AddImageClick());
        EXPECT_EQ(recorder.steps, c.steps);
        EXPECT_EQ(recorder.errors.size(), c.errors);
    }
}

TEST(CaptureForm, AnUnreadableScreenIsReported)
{
    FakeScreenGrab grab; // a null photo
    CaptureRecorder recorder;
    ScreenCapture capture(grab, recorder.Callbacks());
    bool windowOpened = false;
    capture.SetCaptureWindow([&](QRect&, const QImage&) { return windowOpened = true; });
    EXPECT_FALSE(capture.dxNavBar1AddImageClick());
    EXPECT_FALSE(windowOpened);
    EXPECT_EQ(recorder.errors, QStringList{QStringLiteral("The screen cannot be read")});
}

// The real window through Execute: Escape in the middle of a drag stores nothing and leaves the
// rectangle as it was; a finished drag stores exactly its pixels.
TEST(CaptureForm, ExecuteEndsWithTheDragOrWithEscape)
{
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    FakeScreenGrab grab;
    grab.photo = PatternPhoto(screen);
    CaptureRecorder recorder;
    ScreenCapture capture(grab, recorder.Callbacks());

    WhenCaptureWindowShows([](TfrmCaptureForm& form) {
        QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(90, 70));
        QTest::mouseMove(&form, QPoint(140, 110));
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    EXPECT_FALSE(capture.dxNavBar1AddImageClick());
    EXPECT_TRUE(recorder.steps.isEmpty());

    QRect unchanged(1, 2, 3, 4);
    WhenCaptureWindowShows([](TfrmCaptureForm& form) { QTest::keyClick(&form, Qt::Key_Escape); });
    EXPECT_FALSE(TfrmCaptureForm::Execute(unchanged, grab.photo.picture));
    EXPECT_EQ(unchanged, QRect(1, 2, 3, 4));

    WhenCaptureWindowShows([](TfrmCaptureForm& form) {
        QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(140, 110));
        QTest::mouseMove(&form, QPoint(60, 50));
        QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(61, 52));
    });
    EXPECT_TRUE(capture.dxNavBar1AddImageClick());
    ASSERT_EQ(recorder.stored.size(), 1);
    EXPECT_EQ(DifferenceFromPattern(recorder.stored[0], QRect(61, 52, 79, 58)), "");
}

namespace {

// The drag the child makes with xdotool, in the X server's (device) pixels: from the bottom
// right to the top left. Qt's X11 input hands widgets whole window pixels, so at scale 2 the
// corners lie on even device pixels to be reachable exactly.
constexpr int kDragFromX = 414;
constexpr int kDragFromY = 332;
constexpr int kDragToX = 112;
constexpr int kDragToY = 98;

QString RunXdotool(const QStringList& arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
        return QStringLiteral("failed");
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

} // namespace

// Run only as the child of DragUnderXStoresTheFramedPixels, on the X server, with the scale the
// parent chose: grabs the real screen once (its size is reported), then drags over a patterned
// photo with xdotool and writes what was stored to TUCKIN_CAPTURE_OUT.
TEST(CaptureForm, DISABLED_XdotoolDragChild)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QScreen* screen = QGuiApplication::primaryScreen();
    X11ScreenGrab realGrab;
    const ScreenPhoto real = realGrab.GrabScreen();
    std::printf("GRAB %d %d %g\n", real.picture.width(), real.picture.height(), real.picture.devicePixelRatio());
    std::fflush(stdout);

    const qreal ratio = screen->devicePixelRatio();
    FakeScreenGrab grab;
    grab.photo.geometry = screen->geometry();
    grab.photo.picture = Pattern((QSizeF(grab.photo.geometry.size()) * ratio).toSize(), ratio);
    CaptureRecorder recorder;
    ScreenCapture capture(grab, recorder.Callbacks());
    WhenCaptureWindowShows([](TfrmCaptureForm&) {
        const QString from = QStringLiteral("%1 %2").arg(kDragFromX).arg(kDragFromY);
        EXPECT_NE(RunXdotool({"mousemove", "--sync", QString::number(kDragFromX), QString::number(kDragFromY),
                              "mousedown", "1", "mousemove", "--sync", QString::number(kDragToX),
                              QString::number(kDragToY), "mouseup", "1"}),
                  QStringLiteral("failed"))
            << from.toStdString();
    });
    ASSERT_TRUE(capture.dxNavBar1AddImageClick());
    ASSERT_EQ(recorder.stored.size(), 1);
    ASSERT_TRUE(recorder.stored[0].save(qEnvironmentVariable("TUCKIN_CAPTURE_OUT"), "PNG"));
}

// Under the X server at scale 1 and 2 (QT_SCALE_FACTOR must be set before the application
// starts, so a child process of this program does the drag): the stored picture holds exactly
// the device pixels the pointer framed, and the real grab has the screen's full device size.
TEST(CaptureForm, DragUnderXStoresTheFramedPixels)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    const QString screenSize = RunXdotool({"getdisplaygeometry"});
    ASSERT_NE(screenSize, QStringLiteral("failed"));
    const QRect framed(kDragToX, kDragToY, kDragFromX - kDragToX, kDragFromY - kDragToY);
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + scale);
        QTemporaryDir folder;
        const QString out = folder.filePath(QStringLiteral("stored.png"));
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("TUCKIN_CAPTURE_OUT"), out);
        const ChildRun child = RunScaledChild(QStringLiteral("CaptureForm.DISABLED_XdotoolDragChild"),
                                              QString::fromLatin1(scale), extra, 60000);
        ASSERT_TRUE(child.finished) << child.out.toStdString();
        ASSERT_EQ(child.exitCode, 0) << child.out.toStdString() << child.err.toStdString();
        const QString& output = child.out;
        // The real grab: every device pixel of the screen, at the scale's ratio.
        const QStringList size = screenSize.split(QLatin1Char(' '));
        ASSERT_EQ(size.size(), 2);
        EXPECT_TRUE(output.contains(QStringLiteral("GRAB %1 %2 %3\n").arg(size[0], size[1], QString::fromLatin1(scale))))
            << output.toStdString();
        EXPECT_EQ(DifferenceFromPattern(QImage(out), framed), "");
    }
}
