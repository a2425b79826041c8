#include <QCoreApplication>

#include <gtest/gtest.h>
#include <openssl/crypto.h>

// Test executables that use the Qt event loop link this main: it creates the application object that
// timers, sockets and coroutines need.
int main(int argc, char** argv)
{
    // OpenSSL frees what a thread holds (random generators, for one) as the thread ends, unless its exit
    // handler has already run: a worker of Qt's global pool still ending as the process exits would then
    // leave that to the leak check.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
