#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#ifdef TUCKIN_TEST_WIDGETS
#include <QApplication>
#endif

// Qt's file, text and time classes want an application object. Programs that test windows or
// the clipboard get a full one; listing the tests (done while building, without a display)
// never needs more than the core.
int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    std::unique_ptr<QCoreApplication> app;
#ifdef TUCKIN_TEST_WIDGETS
    // Without an X server the window tests still run offscreen; the ones that need the real
    // server skip themselves.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qgetenv("QT_QPA_PLATFORM") == "xcb")
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web view shares its OpenGL context with the windows; it must be said before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!listing)
        app = std::make_unique<QApplication>(argc, argv);
#endif
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
