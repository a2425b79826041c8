#include "tests/service/FakeProfileService.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

// The service fake as a server of its own, for running the app on a machine without a service: it listens
// on 127.0.0.1 with a certificate made at start, writes the service profile that pins that certificate's
// key to the given file, and serves until it is stopped.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "Usage: tellurim-service-fake profile.json\n");
        return 2;
    }
    fakeservice::FakeProfileService service;
    QSaveFile profile(arguments[1]);
    const QByteArray json
        = QByteArray::fromStdString(service.serverProfile("account-login").toJson().dump(2));
    if (!profile.open(QIODevice::WriteOnly) || profile.write(json) != json.size() || !profile.commit()) {
        std::fprintf(stderr, "The service profile could not be written to %s: %s\n", qPrintable(arguments[1]),
            qPrintable(profile.errorString()));
        return 1;
    }
    std::printf("The service fake is serving at %s\n", service.serverProfile().origin.c_str());
    std::fflush(stdout);
    return application.exec();
}
