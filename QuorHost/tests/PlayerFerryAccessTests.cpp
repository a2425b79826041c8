/*
 * Checks which ferry access a player holds, when the region ferry is offered, and which requests
 * an access refuses to register. access() builds a new access for one fixed account and character,
 * which the tests hand to a player or call directly. The registrations tried here are all expected
 * to be refused, and the refusal arrives as a typed error.
 */
#include "QuorHost/tests/PlayerFixture.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

namespace quorhost::testing {
namespace {

class PlayerFerryAccessTest : public PlayerFixture {
protected:
    PlayerFerryAccessTest() { character.id = "player-1"; }

    // Two accesses from here carry the same account and character and differ only as objects, so
    // swapping them shows that the player goes by the object it holds. The login expires a day
    // after the call and the first callback answers true, which leaves replacement and
    // invalidate() to end an access.
    std::shared_ptr<QuorFerryAccountAccess> access()
    {
        const auto server = prylservices::ServiceProfile::make("Quor West", "https://play.example.org",
            "player-1", prylservices::ServiceProfile::Trust::systemTrust, {}, "af_heart", "/quor");
        const auto expiresAt
            = prylservices::unixSeconds(std::chrono::system_clock::now() + std::chrono::hours(24));
        return std::make_shared<QuorFerryAccountAccess>(
            server,
            prylservices::ServiceLoginSession { "account-1", "trainer", "0123456789abcdef0123", expiresAt },
            character, [] { return true; },
            [] { return std::make_shared<prylnetwork::URLSessionHTTPClient>(); },
            [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); }, true);
    }

    prylservices::ServiceGameProfile character;
};

TEST_F(PlayerFerryAccessTest, ANewFerryAccessEndsTheOneHeldBefore)
{
    auto player = makePlayer();
    const auto first = access();
    player->configureFerryAccount(first);
    EXPECT_EQ(player->ferryAccount(), first);
    EXPECT_TRUE(first->isCurrent());

    const auto second = access();
    player->configureFerryAccount(second);
    EXPECT_EQ(player->ferryAccount(), second);
    EXPECT_FALSE(first->isCurrent());
    EXPECT_TRUE(second->isCurrent());

    // Handing over the same access again keeps it.
    player->configureFerryAccount(second);
    EXPECT_TRUE(second->isCurrent());
}

TEST_F(PlayerFerryAccessTest, TheRegionFerryIsOfferedOnlyWhileTheLobbysGateSaysSo)
{
    auto player = makePlayer();
    EXPECT_FALSE(player->regionFerryOffered()) << "no gate installed";
    bool open = false;
    // The gate is installed once and captures `open` by reference: the answer turning true below
    // without a new gate shows that the player asks it again and keeps no earlier answer.
    player->setRegionFerryClerk([&open] { return open; });
    EXPECT_FALSE(player->regionFerryOffered());
    open = true;
    EXPECT_TRUE(player->regionFerryOffered());
}

TEST_F(PlayerFerryAccessTest, ARegistrationIsSentOnlyForTheAccessOwnCharacterWhileItIsCurrent)
{
    using prylferry::FerryAction;
    const prylferry::FerryValue::Object payload {
        { "expected",
            prylferry::FerryValue::Object { { "rom", "7acf9d4c14b570a375402cb4dd2619f910a8a45b" },
                { "campaign", std::string(32, 'a') }, { "lineage", std::string(8, 'b') }, { "revision", 1 },
                { "digest", std::string(64, 'c') }, { "counter", 1 } } },
        { "region_revision", 1 },
    };
    const auto registration = [&](std::string account, std::string profile, FerryAction action) {
        return prylferry::FerryRequest::make(std::move(account), std::move(profile), action,
            action == FerryAction::quote ? prylferry::FerryValue::Object { { "destination", "kanto" } }
                                         : payload);
    };
    // Each row breaks one condition and meets the others, so a refusal has one cause: the second
    // has the right account and a registration action, yet names player-2. The requests are made
    // outside the try below, so an error in making one is not taken for a refusal.
    const struct {
        const char* name;
        prylferry::FerryRequest request;
        bool invalidated;
    } refused[] = {
        { "another account", registration("account-2", "player-1", FerryAction::registerPC), false },
        { "another character", registration("account-1", "player-2", FerryAction::registerPC), false },
        { "not a registration", registration("account-1", "player-1", FerryAction::quote), false },
        { "an invalidated access", registration("account-1", "player-1", FerryAction::registerIdentity),
            true },
    };
    for (const auto& refusal : refused) {
        const auto held = access();
        if (refusal.invalidated)
            held->invalidate();
        try {
            testsupport::runTask(held->registerRequest(refusal.request));
            ADD_FAILURE() << refusal.name << " was sent";
        } catch (const prylservices::ferry::ServiceFerrySourceError& error) {
            // Other exception types pass this catch and fail the test, so they do not count as a
            // refusal.
            EXPECT_EQ(error.errorCase(), prylservices::ferry::ServiceFerrySourceError::Case::ownerChanged)
                << refusal.name;
        }
    }
}

} // namespace
} // namespace quorhost::testing
