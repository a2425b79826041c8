#include "QuorHost/app/AppStyle.hpp"

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <QGuiApplication>

// The views need a QGuiApplication; ctest runs this under the offscreen platform.
int main(int argc, char** argv)
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    testing::InitGoogleTest(&argc, argv);
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication application(argc, argv);
    // The views as the app draws them.
    quorhost::applyAppStyle();
    return RUN_ALL_TESTS();
}
