/*
 * Follows the area record of a nuzlocke run from the player model's refresh to the panel that
 * lists it, with a scripted run owner supplying the records. A test sets the owner's record for
 * the next load, or a gate that holds the load open, then reads the player's snapshot, message and
 * loading flag and the owner's load count and calls. The last test goes through the panel model,
 * which starts refreshes itself once it is shown in an active scene. The order matters throughout:
 * the owner has to be scripted before the refresh that is to see it.
 */
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "QuorHost/screens/AreaTrackerPanelModel.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/ScriptedNuzlockeOwner.hpp"

namespace quorhost::testing {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

constexpr const char* joinText = "Join your Nuzlocke character to view its area record.";
constexpr const char* refreshFailure = "The area record could not refresh. Reconnect and try again.";

using prylfeatures::NuzlockeServerSnapshot;

// A record told apart from others by its sequence.
NuzlockeServerSnapshot areaRecord(int sequence)
{
    NuzlockeServerSnapshot record;
    record.sequence = sequence;
    // Equal sequences make the record settled. Raising only `sequence`, say to 5 over a reconciled
    // 4, makes the panel wait.
    record.reconciledSequence = sequence;
    return record;
}

class AreaTrackerTest : public PlayerFixture {
protected:
    // Makes a player for a joined character, with the seed and rules versions filled in only for a
    // nuzlocke one. The owner is offered in both cases, so an ordinary character shows that the
    // player does not take it up without the flag.
    std::unique_ptr<PlayerModel> makeRunPlayer(bool nuzlocke = true)
    {
        auto character = joinedCharacter(testCartridgeROMID(), folder() / "character");
        character.profile.nuzlockeFlag = nuzlocke;
        if (nuzlocke) {
            character.profile.seedVersion = 1;
            character.profile.rulesVersion = 1;
        }
        nuzlockeOwner = [this](const JoinedCharacter&) { return owner; };
        return makePlayer(character);
    }

    // Every value the loading flag was published with.
    void recordLoading(PlayerModel& player)
    {
        // The player is also the context object, so the connection ends with it. The flag is read
        // at the moment of the signal, which keeps short changes that a check after the refresh
        // would miss.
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
        // Empty means a player with no character at all; false means a joined character without
        // the nuzlocke flag.
        std::optional<bool> nuzlockeCharacter;
    };
    for (const Case& playerCase :
        { Case { "no character", std::nullopt }, Case { "ordinary character", false } }) {
        SCOPED_TRACE(playerCase.name);
        // The rows share one fixture, so values from the previous player are dropped first.
        loadingSeen.clear();
        auto player
            = playerCase.nuzlockeCharacter ? makeRunPlayer(*playerCase.nuzlockeCharacter) : makePlayer();
        recordLoading(*player);
        EXPECT_EQ(player->nuzlockeOwner(), nullptr);
        runTask(player->refreshAreaTracker());
        EXPECT_EQ(player->areaTrackerMessage(), joinText);
        EXPECT_FALSE(player->areaTrackerSnapshot());
        // Counts only true values: the signal may still fire with the flag down, for instance for
        // the message.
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
    // Exactly two signals for a whole load: one as it starts and one with the flag down again.
    EXPECT_EQ(loadingSeen, (std::vector<bool> { true, false }));

    // With no record to give, the owner's next load fails.
    owner->record.reset();
    runTask(player->refreshAreaTracker());
    EXPECT_EQ(player->areaTrackerSnapshot(), areaRecord(3));
    EXPECT_EQ(player->areaTrackerMessage(), refreshFailure);
    EXPECT_FALSE(player->areaTrackerLoading());

    owner->record = areaRecord(4);
    runTask(player->refreshAreaTracker());
    EXPECT_EQ(player->areaTrackerSnapshot(), areaRecord(4));
    EXPECT_EQ(player->areaTrackerMessage(), "");
    // The failed load counts too: three refreshes, three loads.
    EXPECT_EQ(owner->loads, 3);
}

TEST_F(AreaTrackerTest, ARefreshWhileOneLoadsStartsNoSecondLoad)
{
    auto player = makeRunPlayer();
    owner->record = areaRecord(1);
    // A started but unfinished promise holds the owner's load open until the test calls finish().
    owner->gate = std::make_shared<QPromise<void>>();
    owner->gate->start();
    // The task runs at once as far as the gate, so the flag is already up when it is returned. It
    // is kept to be awaited after the gate opens.
    auto loading = player->refreshAreaTracker();
    ASSERT_TRUE(player->areaTrackerLoading());

    // This has to complete while the gate is still shut, so the second refresh neither waits for
    // the first nor lowers its flag.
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
    // Retiring makes these two calls in this order and no "close", unlike parking for a profile
    // switch.
    EXPECT_EQ(owner->calls, (std::vector<std::string> { "retireTransport", "stopPolling" }));

    owner->gate->finish();
    runTask(std::move(loading));
    EXPECT_FALSE(player->areaTrackerLoading());
    // The owner did deliver record 7, but it belongs to a run the player has left. The message
    // stays empty as well; the text asking to join comes only with the next refresh.
    EXPECT_FALSE(player->areaTrackerSnapshot());
    EXPECT_EQ(player->areaTrackerMessage(), "");

    runTask(player->refreshAreaTracker());
    EXPECT_EQ(player->areaTrackerMessage(), joinText);
}

TEST_F(AreaTrackerTest, ParkingClosesTheRunAndACharacterWithoutARunOwnerAsksToJoin)
{
    // Without an owner given, a character has none until its cartridge loads.
    auto character = joinedCharacter(testCartridgeROMID(), folder() / "character");
    character.profile.nuzlockeFlag = true;
    auto unjoined = makePlayer(character);
    EXPECT_EQ(unjoined->nuzlockeOwner(), nullptr);
    runTask(unjoined->refreshAreaTracker());
    EXPECT_EQ(unjoined->areaTrackerMessage(), joinText);
    // The next player is given the same character folder, so this one is destroyed first.
    unjoined.reset();

    auto runPlayer = makeRunPlayer();
    openTestCartridge(*runPlayer);
    runTask(runPlayer->parkForProfileSwitch());
    // Bound as the game opens and again as it plays (the owner keeps a binding of the same cartridge).
    EXPECT_EQ(owner->calls,
        (std::vector<std::string> {
            "seedBeforeLoad", "prepareNative", "prepareNative", "startPolling", "close" }));
    EXPECT_EQ(runPlayer->nuzlockeOwner(), nullptr);
}

// A settled record of three areas, one of them caught, and two with keys no area has.
NuzlockeServerSnapshot settledRecord()
{
    // The rows cover the panel's texts: a "static:" key gives a special encounter, "nonsense" an
    // unknown area, and the outcome "vanished" reads "Catch used". Sequence 4 is reconciled, so
    // nothing here makes the panel wait.
    NuzlockeServerSnapshot record = areaRecord(4);
    record.areas = { { "0", "static:mew", "e1", 151, "caught" },
        { "0", "nonsense", "e2", std::nullopt, "fled" }, { "0", "area:", "e3", std::nullopt, "vanished" } };
    return record;
}

TEST_F(AreaTrackerTest, ThePanelRefreshesOnceShownInAnActiveSceneAndListsEveryAreaWithItsOutcome)
{
    auto player = makeRunPlayer();
    owner->record = settledRecord();
    AreaTrackerPanelModel panel;
    panel.setPlayer(player.get());
    panel.setShown(true);
    EXPECT_EQ(owner->loads, 0) << "the scene is not active";
    runTask(player->setSceneActive(true));
    // The panel's refresh hands the test no task to await. The flag is also down before a load
    // begins, so the record is checked along with it.
    ASSERT_TRUE(waitUntil([&] { return panel.hasRecord() && !player->areaTrackerLoading(); }));
    EXPECT_EQ(owner->loads, 1);
    EXPECT_FALSE(panel.waiting());

    const auto areas = panel.areas();
    // An assertion, because the rows below are read by index.
    ASSERT_EQ(areas.size(), 3);
    const auto row = [&](int index, const char* key) { return areas[index].toMap().value(key); };
    EXPECT_EQ(row(0, "title").toString(), "Special encounter · mew");
    EXPECT_EQ(row(0, "outcome").toString(), "Caught");
    EXPECT_TRUE(row(0, "caught").toBool());
    EXPECT_EQ(row(0, "species").toString(), "151");
    EXPECT_EQ(row(1, "title").toString(), "Unknown area");
    EXPECT_EQ(row(1, "outcome").toString(), "Lost · fled");
    EXPECT_FALSE(row(1, "caught").toBool());
    // An area without a species gives an empty text, not a zero.
    EXPECT_EQ(row(1, "species").toString(), "");
    EXPECT_EQ(row(2, "outcome").toString(), "Catch used");

    // Any unsettled part of the run shows the waiting card.
    const std::vector<std::pair<const char*, std::function<void(NuzlockeServerSnapshot&)>>> unsettled {
        { "a newer event", [](auto& record) { record.sequence = 5; } },
        { "a dead Pokémon to clean up", [](auto& record) { record.pendingCleanup = true; } },
        { "a capture waiting",
            [](auto& record) { record.pendingCapture = nuzlocketest::intent(nuzlocketest::encounter()); } },
    };
    for (const auto& [name, change] : unsettled) {
        SCOPED_TRACE(name);
        // Each change starts from a fresh settled record, so it is the only reason to wait.
        NuzlockeServerSnapshot expected = settledRecord();
        change(expected);
        owner->record = expected;
        panel.refresh();
        // Each expected record differs from the one before it, so this cannot pass on the old
        // snapshot.
        ASSERT_TRUE(waitUntil([&] { return player->areaTrackerSnapshot() == expected; }));
        EXPECT_TRUE(panel.waiting());
    }

    // Hidden and shown again in the active scene: one more refresh.
    const auto loads = owner->loads;
    // The scene stays active, so being shown is the only trigger. Hiding starts no load, which is
    // why the count rises by exactly one.
    panel.setShown(false);
    panel.setShown(true);
    ASSERT_TRUE(waitUntil([&] { return !player->areaTrackerLoading(); }));
    EXPECT_EQ(owner->loads, loads + 1);
}

} // namespace
} // namespace quorhost::testing
