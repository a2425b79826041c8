#include <QCoreApplication>

#include <gtest/gtest.h>

// Test executables that use the Qt event loop link this main: it creates the application object that
// timers, sockets and coroutines need.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
