#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <QGuiApplication>

// The recognition tests draw their pictures with fonts, which need a QGuiApplication; offscreen unless
// the environment names a platform.
int main(int argc, char** argv)
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
