#include "ProfileClientFixture.hpp"

#include "PrylServices/ServiceAccount.hpp"

#include <gtest/gtest.h>

namespace fakeservice {
namespace {

using namespace prylservices;
using State = ServiceAccount::State;
using testsupport::runTask;

class AccountLifeCycleTest : public ProfileClientEndToEndTest {
protected:
    // What the app keeps in the keychain between launches of one character's game.
    std::shared_ptr<platform::Keychain> keychain = std::make_shared<platform::InMemoryKeychain>();

    std::shared_ptr<ServiceAccount> launch(const std::string& characterID)
    {
        auto storage = std::make_shared<KeychainServiceCredentialStorage>(
            "app.tellurim.services", "game-profile-" + characterID, keychain);
        auto account = ServiceAccount::create(storage);
        runTask(account->restore());
        return account;
    }

    ServiceProvisioning joined(ServiceProfileClient& client, const std::string& characterID)
    {
        return expect<ServiceProfileReply::Joined>(
            client, ServiceProfileAction::Join { characterID, std::nullopt })
            .join.provisioning(fake.serverProfile(characterID));
    }
};

TEST_F(AccountLifeCycleTest, SignInStoreRestoreRenewRejectAndSignOut)
{
    auto client = signedIn("ash_k");
    auto red = create(*client, "red");

    auto account = launch(red.id);
    EXPECT_EQ(account->state(), State::disconnected);
    auto first = joined(*client, red.id);
    runTask(account->apply(first));
    EXPECT_EQ(account->token(ServiceAccount::credentialID), first.token);
    auto presence = account->presenceConfiguration();
    ASSERT_TRUE(presence);
    EXPECT_EQ(presence->playerID, red.id);
    EXPECT_EQ(presence->url.path(), "/quor/v2/presence");
    EXPECT_EQ(presence->tls, fake.serverProfile(red.id).endpoint().tls());

    // The next launch restores the stored credential.
    auto relaunched = launch(red.id);
    EXPECT_EQ(relaunched->state(), State::connected);
    EXPECT_EQ(relaunched->token(ServiceAccount::credentialID), first.token);
    EXPECT_EQ(relaunched->profile(), first.profile);

    // A renewed credential replaces the first; a rejection of the old token changes nothing.
    auto renewed = joined(*client, red.id);
    ASSERT_NE(renewed.token, first.token);
    runTask(relaunched->apply(renewed));
    relaunched->clearToken(ServiceAccount::credentialID, first.token);
    EXPECT_EQ(relaunched->token(ServiceAccount::credentialID), renewed.token);

    // The service rejects the renewed token: it is dropped here and in the keychain.
    relaunched->clearToken(ServiceAccount::credentialID, renewed.token);
    EXPECT_EQ(relaunched->state(), State::needsCredential);
    ASSERT_TRUE(testsupport::waitUntil([&] { return launch(red.id)->state() == State::needsCredential; }));

    // Another character's item is untouched; signing out removes only this one.
    auto blue = create(*client, "blue");
    runTask(launch(blue.id)->apply(joined(*client, blue.id)));
    runTask(relaunched->disconnect());
    EXPECT_EQ(relaunched->state(), State::disconnected);
    EXPECT_FALSE(relaunched->storageFailed());
    EXPECT_EQ(launch(red.id)->state(), State::disconnected);
    EXPECT_EQ(launch(blue.id)->state(), State::connected);
}

} // namespace
} // namespace fakeservice
