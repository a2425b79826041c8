#include "Platform/Keychain.hpp"

#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::runTask;

// The same behaviour from every keychain: a missing item reads as nothing, a write replaces, a removal
// of nothing succeeds, and items of different accounts stay apart.
void checkItemLifeCycle(platform::Keychain& keychain)
{
    const std::string service = "app.tellurim.test.services";
    EXPECT_EQ(runTask(keychain.read(service, "service-profile-v1")), std::nullopt);
    runTask(keychain.remove(service, "service-profile-v1"));

    runTask(keychain.write(service, "service-profile-v1", Bytes { 1, 2, 3 }));
    runTask(keychain.write(service, "service-profile-v1", Bytes { 4, 5 }));
    runTask(keychain.write(service, "game-profile-c1", Bytes { 9 }));
    EXPECT_EQ(runTask(keychain.read(service, "service-profile-v1")), (Bytes { 4, 5 }));
    EXPECT_EQ(runTask(keychain.read(service, "game-profile-c1")), (Bytes { 9 }));
    EXPECT_EQ(runTask(keychain.read("other.services", "game-profile-c1")), std::nullopt);

    runTask(keychain.remove(service, "service-profile-v1"));
    EXPECT_EQ(runTask(keychain.read(service, "service-profile-v1")), std::nullopt);
    EXPECT_EQ(runTask(keychain.read(service, "game-profile-c1")), (Bytes { 9 }));
}

TEST(KeychainTests, InMemoryItemsFollowTheKeychainRules)
{
    platform::InMemoryKeychain keychain;
    checkItemLifeCycle(keychain);
    EXPECT_TRUE(keychain.sessionOnly());
}

// With no D-Bus session there is no secret store: the system keychain keeps the items for the session and
// says so, and never writes them to a plain file.
TEST(KeychainTests, WithoutASecretServiceItemsLiveForTheSessionOnly)
{
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tellurim-test-bus", 1);
    platform::SystemKeychain keychain;
    EXPECT_FALSE(keychain.sessionOnly());
    checkItemLifeCycle(keychain);
    EXPECT_TRUE(keychain.sessionOnly());
}

constexpr const char* secretServiceChildFlag = "TELLURIM_SECRET_SERVICE_CHILD";
constexpr const char* secretServiceTest = "KeychainTests.ARealSecretServiceKeepsItemsBeyondTheKeychainObject";

// Runs inside the private session that the test below starts: the session bus of a process is fixed at its
// first use, so the real secret store is reached from a fresh process of this executable.
void checkRealSecretService()
{
    ASSERT_TRUE(testsupport::waitUntil(
        [] {
            auto bus = QDBusConnection::sessionBus();
            return bus.isConnected()
                && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
        },
        std::chrono::seconds(30)));
    {
        platform::SystemKeychain keychain;
        checkItemLifeCycle(keychain);
        runTask(keychain.write("app.tellurim.test.services", "kept", Bytes { 7, 0, 255 }));
        EXPECT_FALSE(keychain.sessionOnly());
    }
    platform::SystemKeychain another;
    EXPECT_EQ(runTask(another.read("app.tellurim.test.services", "kept")), (Bytes { 7, 0, 255 }));
    EXPECT_FALSE(another.sessionOnly());
}

TEST(KeychainTests, ARealSecretServiceKeepsItemsBeyondTheKeychainObject)
{
    if (qEnvironmentVariableIsSet(secretServiceChildFlag)) {
        checkRealSecretService();
        return;
    }
    auto busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    auto keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (busDaemon.isEmpty() || keyringDaemon.isEmpty())
        GTEST_SKIP() << "A private Secret Service needs dbus-daemon and gnome-keyring-daemon (Debian's "
                        "dbus-daemon and gnome-keyring), which are not installed here.";

    testsupport::TemporaryFolder home;
    QProcess bus;
    bus.start(busDaemon,
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    ASSERT_TRUE(bus.waitForStarted(30000));
    QByteArray address;
    while (!address.contains('\n') && bus.waitForReadyRead(30000))
        address += bus.readAllStandardOutput();
    ASSERT_TRUE(address.contains('\n')) << "the bus printed no address";

    auto environment = QProcessEnvironment::systemEnvironment();
    auto folder = QString::fromStdString(home.path().string());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address.trimmed()));
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    QProcess keyring;
    keyring.setProcessEnvironment(environment);
    keyring.start(keyringDaemon,
        { QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
            QStringLiteral("--foreground") });
    ASSERT_TRUE(keyring.waitForStarted(30000));
    // The password goes out only while this thread waits for it; no event loop runs here.
    keyring.write("test-password");
    ASSERT_TRUE(keyring.waitForBytesWritten(30000));
    keyring.closeWriteChannel();

    QProcess child;
    environment.insert(QString::fromLatin1(secretServiceChildFlag), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=") + QString::fromLatin1(secretServiceTest) });
    ASSERT_TRUE(child.waitForFinished(120000));
    auto output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;

    keyring.kill();
    keyring.waitForFinished(30000);
    bus.kill();
    bus.waitForFinished(30000);
}

} // namespace
