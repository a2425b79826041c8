#include "ProfileClientFixture.hpp"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fakeservice {
namespace {

using namespace prylservices;
using A = ServiceProfileAction;

// The local service as tools/run starts it: the service fake's own executable over a data folder.
class LocalServiceTest : public ProfileClientTest {
protected:
    ~LocalServiceTest() override { stop(); }

    // Starts the service and returns the profile it writes; empty when it did not start.
    std::optional<ServiceProfile> start(QProcess& process)
    {
        const QString profile = folder.filePath("profile.json");
        QFile::remove(profile);
        process.start(TELLURIM_SERVICE_FAKE_PATH, { "--data", folder.filePath("service"), profile });
        testsupport::waitUntil(
            [&] { return QFile(profile).size() > 0 || process.state() == QProcess::NotRunning; },
            std::chrono::seconds(60));
        QFile file(profile);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return ServiceProfile::fromJson(nlohmann::json::parse(file.readAll().toStdString()));
    }

    // Ends the service at once, as a crash or tools/run's exit would: nothing is left to be flushed.
    void stop()
    {
        service.kill();
        service.waitForFinished();
    }

    QTemporaryDir folder;
    QProcess service;
};

TEST_F(LocalServiceTest, AccountsCharactersAndSignInsOutliveTheService)
{
    ASSERT_TRUE(folder.isValid());
    auto first = start(service);
    ASSERT_TRUE(first) << service.readAllStandardError().toStdString();
    auto client = signedIn(*first, "ash_k");
    auto red = create(*client, "red");
    // What the app keeps of a sign-in: the server with its pinned key, and the login session.
    const auto storedServer = first->toJson();
    const auto storedLogin = client->session()->toJson();

    QProcess second;
    EXPECT_FALSE(start(second)) << "a second service shared the folder";
    EXPECT_TRUE(second.readAllStandardError().contains("already using"));

    stop();
    auto restarted = start(service);
    ASSERT_TRUE(restarted) << service.readAllStandardError().toStdString();
    EXPECT_EQ(restarted->toJson(), storedServer);

    auto restored = makeClient(ServiceProfile::fromJson(storedServer));
    restored->setSession(ServiceLoginSession::fromJson(storedLogin));
    auto profiles = expect<ServiceProfileReply::Profiles>(*restored, A::Profiles {}).profiles;
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].id, red.id);
    EXPECT_EQ(profiles[0].username, "red");
    expect<ServiceProfileReply::Joined>(*restored, A::Join { red.id, std::nullopt });

    auto other = makeClient(*restarted);
    expect<ServiceLoginSession>(*other, A::Login { "ash_k", "a long password" });
    EXPECT_EQ(expectError(*other, A::Login { "ash_k", "not the password" }).code(), "invalid_password");
    EXPECT_EQ(
        expectError(*other, A::Signup { "ASH_K", "a long password", std::nullopt, std::nullopt }).code(),
        "name_unavailable");
}

// Accounts on one machine need no recovery address: the local service sends no mail, so it asks for none
// and offers no password reset, and the lobby does not hold a new account at "Finish Account Setup".
TEST_F(LocalServiceTest, AccountsNeedNoRecoveryEmail)
{
    ASSERT_TRUE(folder.isValid());
    auto server = start(service);
    ASSERT_TRUE(server) << service.readAllStandardError().toStdString();
    auto client = signedIn(*server, "ash_k");
    const auto security = expect<ServiceAccountSecurity>(*client, A::SecurityStatus {});
    EXPECT_FALSE(security.requiresEmailBeforeJoining());
    EXPECT_FALSE(security.capabilities.emailRecovery);
    EXPECT_FALSE(expect<ServiceAccountCapabilities>(*client, A::Capabilities {}).emailRecovery);
}

} // namespace
} // namespace fakeservice
