#include "app/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// How many pixels of the whole X screen have exactly that colour (0xRRGGBB); -1 when the
// screen cannot be read.
int PixelsOnScreenOfColour(unsigned long rgb)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    int count = -1;
    if (image) {
        count = 0;
        for (int y = 0; y < attributes.height; y += 2) {
            for (int x = 0; x < attributes.width; x += 2) {
                if ((XGetPixel(image, x, y) & 0xffffff) == rgb)
                    ++count;
            }
        }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return count;
}

} // namespace

// The running program opens its web module only when the first page is shown, long after it
// started: the page still renders (a block of one colour shows on the screen), and the program
// goes on.
TEST(WebPreviewEndToEnd, ACopiedPageRendersThroughTheModuleOpenedLate)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (run the tests under xvfb-run)";
    QTemporaryDir home;
    QTemporaryDir userData;
    auto xclip = std::make_unique<Xclip>();
    xclip->Copy("nothing of a page yet");
    RunningProgram program(home.path(), userData.path());
    ASSERT_TRUE(program.Ready()) << program.Errors().toStdString();
    constexpr unsigned long kMagenta = 0xff00ff;
    ASSERT_EQ(PixelsOnScreenOfColour(kMagenta), 0) << "the screen already shows the colour";

    xclip->Copy("<p>A page</p><div style=\"background:#ff00ff;width:200px;height:120px\"></div>",
                QStringLiteral("text/html"));
    QJsonArray items;
    ASSERT_TRUE(WaitForItems(home.path(), [](const QJsonArray& a) {
        for (const QJsonValue& value : a) {
            if (value.toObject()[QStringLiteral("ContentType")].toInt() == 5)
                return true;
        }
        return false;
    }, &items)) << QJsonDocument(items).toJson().toStdString();
    // A second start shows the window, whose preview holds the newest item.
    QProcess show;
    show.setProcessEnvironment(ProgramEnvironment(userData.path()));
    show.start(QStringLiteral(TUCKIN_EXECUTABLE), {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(show.waitForFinished(15000));
    EXPECT_EQ(show.exitCode(), 0) << show.readAllStandardError().toStdString();

    // Every second pixel is looked at: the block gives about 100 x 60 of them.
    EXPECT_TRUE(WaitUntil([] { return PixelsOnScreenOfColour(kMagenta) > 5000; }, 30000))
        << "the page's block never showed; the program said: " << program.AllErrors().toStdString();
    EXPECT_EQ(program.Process().state(), QProcess::Running) << program.AllErrors().toStdString();
    EXPECT_TRUE(program.Stop());
}
