#include <QCoreApplication>
#include <gtest/gtest.h>

// Qt's file, text and time classes want an application object; no test needs a display here.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
