#include "QuorHost/tests/PlayerFixture.hpp"

namespace quorhost::testing {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

constexpr const char* joinText = "Join your Nuzlocke character to view its area record.";
constexpr const char* refreshFailure = "The area record could not refresh. Reconnect and try again.";

// A nuzlocke run whose area record answers as the test sets: the next record or a failure, held back while
// the gate is unfinished.
class ScriptedNuzlockeOwner final : public QuorNuzlockeOwner {
public:
    bool isAvailable() const override { return true; }
    QCoro::Task<NuzlockeServerSnapshot> areaTracker() override
    {
        ++loads;
        if (gate) {
            QFuture<void> released = gate->future();
            co_await released;
        }
        if (!record)
            throw std::runtime_error("The nuzlocke service refused the request.");
        co_return *record;
    }
    void retireTransport() override { calls.push_back("retireTransport"); }
    QCoro::Task<> stopPolling() override
    {
        calls.push_back("stopPolling");
        co_return;
    }
    QCoro::Task<> close() override
    {
        calls.push_back("close");
        co_return;
    }
    QCoro::Task<> beforeSaveCommit() override
    {
        calls.push_back("beforeSaveCommit");
        co_return;
    }
    QCoro::Task<> acceptedSave(pryltrade::ServiceSaveReceipt) override
    {
        calls.push_back("acceptedSave");
        co_return;
    }

    std::optional<NuzlockeServerSnapshot> record;
    std::shared_ptr<QPromise<void>> gate;
    int loads = 0;
    std::vector<std::string> calls;
};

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

} // namespace
} // namespace quorhost::testing
