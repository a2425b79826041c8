#include <QGuiApplication>

#include "bench/verdict/BenchmarkVerdict.hpp"
#include <openssl/crypto.h>

// The main of a benchmark that runs player models: they need a QGuiApplication, offscreen unless the
// environment names another platform.
int main(int argc, char** argv)
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    qputenv(
        "QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication application(argc, argv);
    return benchverdict::run(argc, argv, benchverdict::programLimits());
}
