// The running game as the source of a ferry departure, against the service fake: the game saves itself
// through its own menu, the save the service then holds is proven to be that save and is sent for
// registration, and trades wait while it is prepared.

#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"
#include "QuorHost/tests/RegionStandIn.hpp"

#include "PrylFerry/FerryError.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"

namespace quorhost::testing {
namespace {

// "red" playing the world cartridge online from a save the service holds, joined under the account that
// signed in, with the ferry access of that account.
class PlayerFerrySourceTest : public PlayerOnlineWorldTest {
protected:
    void SetUp() override
    {
        PlayerSaveHubTest::SetUp();
        loginAccount = profiles->session()->account;
        uptime = steppingUptime([this] { return headRevision().value_or(0) < wantedHead; });
        storeOnDevice(earlierPlaySave());
        makePlayer();
        openGame();
    }

    std::shared_ptr<QuorFerryAccountAccess> access()
    {
        return std::make_shared<QuorFerryAccountAccess>(
            fake.serverProfile(red.id), *profiles->session(), character, [] { return true; },
            [] { return std::make_shared<prylnetwork::URLSessionHTTPClient>(); },
            [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); }, true);
    }
};

TEST_F(PlayerFerrySourceTest, TheGameSavesItselfAndTheSaveTheServiceHoldsIsSentAsTheSource)
{
    ASSERT_TRUE(hub().tradeAdmission()) << player->saveStatus().toStdString();
    // Only a region's game may leave on the ferry.
    const RegionStandIn kantoGame(prylservices::ServiceGameRegion::kanto, rom());
    fake.setFerryMode("enabled");
    player->configureFerryAccount(access());
    const auto head = headRevision();
    std::vector<bool> tradesWhilePreparing;
    QObject::connect(player.get(), &PlayerModel::busyChanged, player.get(), [&] {
        if (player->ferrySourcePreparing())
            tradesWhilePreparing.push_back(player->tradeMonitorEligible());
    });

    // The world cartridge stands in for Kanto's game at the ferry service too: the proven save is registered.
    const auto prepared = testsupport::runTask(player->prepareFerrySource(false), deadline);
    EXPECT_EQ(prepared.snapshot.owner.profileID, red.id);
    EXPECT_EQ(std::optional(prepared.snapshot.head.revision), headRevision())
        << "the source is the head it saved";
    EXPECT_GT(headRevision().value_or(0), head.value_or(0))
        << "the game saved itself and the service holds it";
    EXPECT_EQ(tradesWhilePreparing, std::vector<bool> { false });
    EXPECT_FALSE(player->ferrySourcePreparing());
    EXPECT_FALSE(player->hasHeldFerrySource());
    EXPECT_FALSE(player->busy());
    waitUntilPlaying();
}

TEST_F(PlayerFerrySourceTest, WithoutAHeldSourceNothingIsTornDownAndAnOpenGameMenuRefusesASource)
{
    player->configureFerryAccount(access());
    EXPECT_THROW(testsupport::runTask(player->discardHeldFerrySource()), prylferry::FerryError);
    EXPECT_TRUE(player->loaded()) << "the game was torn down without a held source";
    testsupport::runTask(player->setMenuPresented(true));
    try {
        testsupport::runTask(player->prepareFerrySource(true), deadline);
        ADD_FAILURE() << "a source was prepared with the game menu open";
    } catch (const prylservices::ferry::ServiceFerrySourceError& error) {
        EXPECT_EQ(error.errorCase(), prylservices::ferry::ServiceFerrySourceError::Case::unavailable);
    }
    EXPECT_FALSE(player->busy());
    EXPECT_FALSE(player->ferrySourcePreparing());
}

// The departure's door to the ferry service: capabilities and quotes from the fake while the access holds,
// only the departure's own actions, and nothing once the access is retired.
TEST_F(PlayerFerrySourceTest, TheDeparturesRequestsReachTheServiceOnlyThroughTheirOwnDoor)
{
    fake.setFerryMode("enabled");
    const auto door = access();
    EXPECT_EQ(testsupport::runTask(door->capabilities(), deadline).mode,
        prylservices::ServiceFerryCapabilities::Mode::enabled);
    const auto quote = prylferry::FerryRequest::make(door->account(), door->profileID(),
        prylferry::FerryAction::quote, prylferry::FerryValue::Object { { "destination", "johto" } });
    const auto reply = testsupport::runTask(door->queryDeparture(quote), deadline);
    ASSERT_TRUE(reply.result().member("intent"));
    EXPECT_EQ(*reply.result().member("intent")->member("destination")->string(), "johto");

    const auto refused = [&](QCoro::Task<prylferry::FerryResponse> task) {
        try {
            testsupport::runTask(std::move(task), deadline);
        } catch (const prylservices::ferry::ServiceFerrySourceError& error) {
            return error.errorCase() == prylservices::ferry::ServiceFerrySourceError::Case::ownerChanged;
        }
        return false;
    };
    const auto foreign = prylferry::FerryRequest::make("another-account", door->profileID(),
        prylferry::FerryAction::quote, prylferry::FerryValue::Object { { "destination", "johto" } });
    EXPECT_TRUE(refused(door->queryDeparture(foreign)));
    EXPECT_TRUE(refused(door->performDeparture(quote, nullptr, std::nullopt)))
        << "a quote is never journaled";
    door->invalidate();
    EXPECT_FALSE(door->isCurrent());
    EXPECT_TRUE(refused(door->queryDeparture(quote)));
}

} // namespace
} // namespace quorhost::testing
