#include "QuorHost/screens/AreaTrackerPanelModel.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/ScriptedNuzlockeOwner.hpp"

namespace quorhost::testing {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

constexpr const char* joinText = "Join your Nuzlocke character to view its area record.";
constexpr const char* refreshFailure = "The area record could not refresh. Reconnect and try again.";

NuzlockeServerSnapshot areaRecord(int encounters)
{
    return { nlohmann::json { { "encounters", encounters } } };
}

class AreaTrackerTest : public PlayerFixture {
protected:
    std::unique_ptr<PlayerModel> makeRunPlayer(bool nuzlocke = true)
    {
        auto character = joinedCharacter(testCartridgeROMID(), folder() / "character");
        character.profile.nuzlockeFlag = nuzlocke;
        nuzlockeOwner = [this](const JoinedCharacter&) { return owner; };
        return makePlayer(character);
    }

    // Every value the loading flag was published with.
    void recordLoading(PlayerModel& player)
    {
        QObject::connect(&player, &PlayerModel::areaTrackerChanged, &player,
            [this, model = &player] { loadingSeen.push_back(model->areaTrackerLoading()); });
    }

    std::shared_ptr<ScriptedNuzlockeOwner> owner = std::make_shared<ScriptedNuzlockeOwner>();
    std::vector<bool> loadingSeen;
};

TEST_F(AreaTrackerTest, WithoutANuzlockeRunItAsksToJoinAndNeverLoads)
{
    struct Case {
        const char* name;
        std::optional<bool> nuzlockeCharacter;
    };
    for (const Case& playerCase :
        { Case { "no character", std::nullopt }, Case { "ordinary character", false } }) {
        SCOPED_TRACE(playerCase.name);
        loadingSeen.clear();
        auto player
            = playerCase.nuzlockeCharacter ? makeRunPlayer(*playerCase.nuzlockeCharacter) : makePlayer();
        recordLoading(*player);
        EXPECT_EQ(player->nuzlockeOwner(), nullptr);
        runTask(player->refreshAreaTracker());
        EXPECT_EQ(player->areaTrackerMessage(), joinText);
        EXPECT_FALSE(player->areaTrackerSnapshot());
        EXPECT_EQ(std::ranges::count(loadingSeen, true), 0);
        EXPECT_EQ(owner->loads, 0);
    }
}

TEST_F(AreaTrackerTest, AFailedRefreshKeepsTheLastRecordAndASuccessfulOneClearsTheMessage)
{
    auto player = makeRunPlayer();
    recordLoading(*player);
    ASSERT_EQ(player->nuzlockeOwner(), owner);

    owner->record = areaRecord(3);
    runTask(player->refreshAreaTracker());
    EXPECT_EQ(player->areaTrackerSnapshot(), areaRecord(3));
    EXPECT_EQ(player->areaTrackerMessage(), "");
    EXPECT_EQ(loadingSeen, (std::vector<bool> { true, false }));

    owner->record.reset();
    runTask(player->refreshAreaTracker());
    EXPECT_EQ(player->areaTrackerSnapshot(), areaRecord(3));
    EXPECT_EQ(player->areaTrackerMessage(), refreshFailure);
    EXPECT_FALSE(player->areaTrackerLoading());

    owner->record = areaRecord(4);
    runTask(player->refreshAreaTracker());
    EXPECT_EQ(player->areaTrackerSnapshot(), areaRecord(4));
    EXPECT_EQ(player->areaTrackerMessage(), "");
    EXPECT_EQ(owner->loads, 3);
}

TEST_F(AreaTrackerTest, ARefreshWhileOneLoadsStartsNoSecondLoad)
{
    auto player = makeRunPlayer();
    owner->record = areaRecord(1);
    owner->gate = std::make_shared<QPromise<void>>();
    owner->gate->start();
    auto loading = player->refreshAreaTracker();
    ASSERT_TRUE(player->areaTrackerLoading());

    runTask(player->refreshAreaTracker());
    EXPECT_EQ(owner->loads, 1);
    EXPECT_TRUE(player->areaTrackerLoading());

    owner->gate->finish();
    runTask(std::move(loading));
    EXPECT_FALSE(player->areaTrackerLoading());
    EXPECT_EQ(player->areaTrackerSnapshot(), areaRecord(1));
}

TEST_F(AreaTrackerTest, ALoadForARunThatEndedMeanwhileOnlyClearsTheLoadingFlag)
{
    auto player = makeRunPlayer();
    owner->record = areaRecord(7);
    owner->gate = std::make_shared<QPromise<void>>();
    owner->gate->start();
    auto loading = player->refreshAreaTracker();
    ASSERT_TRUE(player->areaTrackerLoading());

    // The service moved the character: the run's owner is retired while its record loads.
    runTask(player->retireAfterServerReset("profile-1", true));
    EXPECT_EQ(player->nuzlockeOwner(), nullptr);
    EXPECT_EQ(owner->calls, (std::vector<std::string> { "retireTransport", "stopPolling" }));

    owner->gate->finish();
    runTask(std::move(loading));
    EXPECT_FALSE(player->areaTrackerLoading());
    EXPECT_FALSE(player->areaTrackerSnapshot());
    EXPECT_EQ(player->areaTrackerMessage(), "");

    runTask(player->refreshAreaTracker());
    EXPECT_EQ(player->areaTrackerMessage(), joinText);
}

TEST_F(AreaTrackerTest, ParkingClosesTheRunAndAnUnavailableOwnerCannotRefresh)
{
    // Without an owner of its own the nuzlocke character holds the unavailable one.
    auto character = joinedCharacter(testCartridgeROMID(), folder() / "character");
    character.profile.nuzlockeFlag = true;
    auto player = makePlayer(character);
    ASSERT_TRUE(player->nuzlockeOwner());
    EXPECT_FALSE(player->nuzlockeOwner()->isAvailable());
    runTask(player->refreshAreaTracker());
    EXPECT_EQ(player->areaTrackerMessage(), refreshFailure);
    EXPECT_FALSE(player->areaTrackerLoading());
    player.reset();

    auto runPlayer = makeRunPlayer();
    openTestCartridge(*runPlayer);
    runTask(runPlayer->parkForProfileSwitch());
    EXPECT_EQ(owner->calls, (std::vector<std::string> { "close" }));
    EXPECT_EQ(runPlayer->nuzlockeOwner(), nullptr);
}

// A settled record of two areas as the service writes it.
nlohmann::json settledRecord()
{
    return { { "sequence", 4 }, { "reconciled_sequence", 4 }, { "pending_cleanup", false },
        { "areas",
            nlohmann::json::array({ { { "rom", "0" }, { "area_key", "static:mew" }, { "encounter", "e1" },
                                        { "species", 151 }, { "status", "caught" } },
                { { "rom", "0" }, { "area_key", "nonsense" }, { "encounter", "e2" }, { "status", "fled" } },
                { { "rom", "0" }, { "area_key", "area:" }, { "encounter", "e3" },
                    { "status", "vanished" } } }) } };
}

TEST_F(AreaTrackerTest, ThePanelRefreshesOnceShownInAnActiveSceneAndListsEveryAreaWithItsOutcome)
{
    auto player = makeRunPlayer();
    owner->record = NuzlockeServerSnapshot { settledRecord() };
    AreaTrackerPanelModel panel;
    panel.setPlayer(player.get());
    panel.setShown(true);
    EXPECT_EQ(owner->loads, 0) << "the scene is not active";
    runTask(player->setSceneActive(true));
    ASSERT_TRUE(waitUntil([&] { return panel.hasRecord() && !player->areaTrackerLoading(); }));
    EXPECT_EQ(owner->loads, 1);
    EXPECT_FALSE(panel.waiting());

    const auto areas = panel.areas();
    ASSERT_EQ(areas.size(), 3);
    const auto row = [&](int index, const char* key) { return areas[index].toMap().value(key); };
    EXPECT_EQ(row(0, "title").toString(), "Special encounter · mew");
    EXPECT_EQ(row(0, "outcome").toString(), "Caught");
    EXPECT_TRUE(row(0, "caught").toBool());
    EXPECT_EQ(row(0, "species").toString(), "151");
    EXPECT_EQ(row(1, "title").toString(), "Unknown area");
    EXPECT_EQ(row(1, "outcome").toString(), "Lost · fled");
    EXPECT_FALSE(row(1, "caught").toBool());
    EXPECT_EQ(row(1, "species").toString(), "");
    EXPECT_EQ(row(2, "outcome").toString(), "Catch used");

    // Any unsettled part of the run shows the waiting card.
    const std::vector<std::pair<const char*, nlohmann::json>> unsettled {
        { "a newer event", { { "sequence", 5 } } },
        { "a dead Pokémon to clean up", { { "pending_cleanup", true } } },
        { "a capture waiting", { { "pending_capture", { { "encounter", "e4" } } } } },
    };
    for (const auto& [name, change] : unsettled) {
        SCOPED_TRACE(name);
        auto record = settledRecord();
        record.update(change);
        const NuzlockeServerSnapshot expected { record };
        owner->record = expected;
        panel.refresh();
        ASSERT_TRUE(waitUntil([&] { return player->areaTrackerSnapshot() == expected; }));
        EXPECT_TRUE(panel.waiting());
    }

    // Hidden and shown again in the active scene: one more refresh.
    const auto loads = owner->loads;
    panel.setShown(false);
    panel.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return !player->areaTrackerLoading(); }));
    EXPECT_EQ(owner->loads, loads + 1);
}

} // namespace
} // namespace quorhost::testing
