#include "QuorHost/tests/PlayerFixture.hpp"

#include "PrylNetwork/URLSessionHTTPClient.hpp"

namespace quorhost::testing {
namespace {

class PlayerFerryAccessTest : public PlayerFixture {
protected:
    std::shared_ptr<QuorFerryAccountAccess> access()
    {
        const auto server = prylservices::ServiceProfile::make("Quor West", "https://play.example.org",
            "player-1", prylservices::ServiceProfile::Trust::systemTrust, {}, "af_heart", "/quor");
        const auto expiresAt
            = prylservices::unixSeconds(std::chrono::system_clock::now() + std::chrono::hours(24));
        return std::make_shared<QuorFerryAccountAccess>(
            server,
            prylservices::ServiceLoginSession { "account-1", "trainer", "0123456789abcdef0123", expiresAt },
            prylservices::ServiceGameProfile {}, [] { return true; },
            std::make_shared<prylnetwork::URLSessionHTTPClient>(),
            std::make_shared<prylnetwork::SystemSpeechScheduler>());
    }
};

TEST_F(PlayerFerryAccessTest, ANewFerryAccessEndsTheOneHeldBefore)
{
    auto player = makePlayer();
    const auto first = access();
    player->configureFerryAccount(first);
    EXPECT_EQ(player->ferryAccount(), first);
    EXPECT_TRUE(first->current());

    const auto second = access();
    player->configureFerryAccount(second);
    EXPECT_EQ(player->ferryAccount(), second);
    EXPECT_FALSE(first->current());
    EXPECT_TRUE(second->current());

    // Handing over the same access again keeps it.
    player->configureFerryAccount(second);
    EXPECT_TRUE(second->current());
}

TEST_F(PlayerFerryAccessTest, TheRegionFerryIsOfferedOnlyWhileTheLobbysGateSaysSo)
{
    auto player = makePlayer();
    EXPECT_FALSE(player->regionFerryOffered()) << "no gate installed";
    bool open = false;
    player->setRegionFerryClerk([&open] { return open; });
    EXPECT_FALSE(player->regionFerryOffered());
    open = true;
    EXPECT_TRUE(player->regionFerryOffered());
}

} // namespace
} // namespace quorhost::testing
