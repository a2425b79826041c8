/*
 * Drives a trade preparation coordinator through starting, refusal, retirement and ending against
 * a scripted ledger and claim. A test sets the script's switches, starts or polls, and then
 * compares the recorded calls, states and sent actions, where order matters as much as content.
 * Tests of interruptions hold a promise open, start the coroutine, change something while it is
 * suspended, and then finish the promise and run the task to its outcome. Recordings pile up
 * within a test, so they are cleared wherever just the later effects are to be compared.
 */
#include "PrylSaveCoordinator/tests/TradePreparationScript.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace prylsavecoordinator::preparationcoordinatortests {
namespace {

using namespace fixtures;
using Error = TradePreparationError::Case;
using PreparationState = pryltrade::ServiceLedgerTradePreparationState;

class TradePreparationCoordinatorTest : public TradePreparationScript {
protected:
    // A preparation both sides reported ready, and its pair.
    TradePreparedPair readyPair()
    {
        // Set before the start, so the peer is already ready when the first progress comes back.
        // Otherwise that progress would be waiting and carry no pair.
        peerReadies = true;
        auto progress = start();
        if (!progress.pair())
            throw std::runtime_error("The preparation is not ready.");
        return *progress.pair();
    }
};

TEST_F(TradePreparationCoordinatorTest, RetiringWithNothingPendingDropsTheTransportAndSaysSo)
{
    coordinator->retire();
    EXPECT_EQ(calls, std::vector<std::string> { "reset" });
    EXPECT_EQ(states, std::vector { State::retired });
    // A repeated retirement is not swallowed: it resets the transport and reports the state once
    // more.
    coordinator->retire();
    EXPECT_EQ(calledCount("reset"), 2u);
    EXPECT_EQ(states.size(), 2u);
}

TEST_F(TradePreparationCoordinatorTest, RetiringGivesTheClaimBackFirstAndInvalidatesPairsHandedOut)
{
    auto pair = readyPair();
    ASSERT_NO_THROW(pair.requireActive());
    // Drops the calls made while getting ready, so that the comparison below sees the retirement
    // alone.
    calls.clear();
    coordinator->retire();
    EXPECT_EQ(calls, (std::vector<std::string> { "release", "reset" }));
    EXPECT_FALSE(coordinator->hasPending());
    EXPECT_FALSE(coordinator->preparation());
    EXPECT_EQ(coordinator->state(), State::retired);
    // The pair was handed out before the retirement and is still refused, so holding a pair proves
    // nothing by itself; requireActive has to be asked again before use.
    EXPECT_EQ(refusal<TradePreparationError>([&] { pair.requireActive(); }), Error::retired);
    // A retired coordinator admits a new preparation like a fresh one.
    record.reset();
    // The ledger record and session go back to their starting values, and the peer is made unready
    // so that the new start ends in waiting.
    session = startSession;
    peerReadies = false;
    EXPECT_EQ(start().progressCase(), TradePreparationProgress::Case::waiting);
}

TEST_F(TradePreparationCoordinatorTest, AReleaseThatRetiresTheCoordinatorIsNotFollowedBySecondEffects)
{
    readyPair();
    calls.clear();
    states.clear();
    onRelease = [&] {
        onRelease = nullptr;
        coordinator->retire();
    };
    // The release hook calls retire again while this call is still releasing. Between them the two
    // calls may yield one release, one reset and one retired state; a coordinator that cleared its
    // claim after the release would give it back twice.
    coordinator->retire();
    EXPECT_EQ(calls, (std::vector<std::string> { "release", "reset" }));
    EXPECT_EQ(states, std::vector { State::retired });
}

TEST_F(TradePreparationCoordinatorTest, TheStartingSessionMustBeTheAccountsOnTheRunningCartridge)
{
    using Change = std::function<void(TradePreparationCoordinatorTest&)>;
    // Each case breaks one condition of the lease. Where the session's own presence is altered,
    // the current presence is set to match, so the case cannot be refused merely because the two
    // differ.
    const std::pair<const char*, Change> changes[] = {
        { "no session", [](auto& test) { test.session.reset(); } },
        { "another account's session", [](auto& test) { test.session->account.credentialRevision += 1; } },
        { "another player's head", [](auto& test) { test.session->head.scope.playerID = "player-8"; } },
        { "another cartridge's head",
            [](auto& test) { test.session->head.scope.romSHA1 = std::string(40, '0'); } },
        { "no cartridge generation",
            [](auto& test) {
                // The generation is zero in selection and presence alike, so they agree with each
                // other and it is the zero itself that must be refused.
                test.session->selection.generation = 0;
                test.session->presence.emulationGeneration = 0;
                test.presence = test.session->presence;
            } },
        { "no presence", [](auto& test) { test.presence.reset(); } },
        { "another presence", [](auto& test) { test.presence->connectionGeneration += 1; } },
        { "a presence of another cartridge",
            [](auto& test) {
                test.session->presence.romID = std::string(40, '0');
                test.presence = test.session->presence;
            } },
        { "a presence of another generation",
            [](auto& test) {
                test.session->presence.emulationGeneration += 1;
                test.presence = test.session->presence;
            } },
        { "a presence of another credential",
            [](auto& test) {
                test.session->presence.session.credentialRevision += 1;
                test.presence = test.session->presence;
            } },
        { "a presence of another player",
            [](auto& test) {
                test.session->presence.session.playerID = "player-8";
                test.presence = test.session->presence;
            } },
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Both are restored each round, so that a case does not inherit the change of the one
        // before.
        session = startSession;
        presence = startSession.presence;
        change(*this);
        EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::leaseRequired);
        EXPECT_FALSE(coordinator->hasPending());
    }
    // Checked after the whole table: a start without a valid lease is refused before a claim is
    // asked for, an action is sent or a state is reported.
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(states.empty());
}

TEST_F(TradePreparationCoordinatorTest, RetiringWhileTheCartridgeIsIdentifiedStopsTheStart)
{
    // Holds the start at the point where it asks which cartridge is running, before a claim is
    // made.
    identityGate = std::make_shared<QPromise<void>>();
    identityGate->start();
    auto held = identityGate;
    auto running = coordinator->start("player-2", std::nullopt);
    coordinator->retire();
    held->finish();
    EXPECT_EQ(
        refusal<TradePreparationError>([&] { testsupport::runTask(std::move(running)); }), Error::retired);
    EXPECT_FALSE(coordinator->hasPending());
    EXPECT_TRUE(sent.empty());
    // Retired is the one state reported: the start did not get as far as claiming, and resuming it
    // afterwards adds nothing.
    EXPECT_EQ(states, std::vector { State::retired });
}

TEST_F(TradePreparationCoordinatorTest, AnAccountThatFailsIsPassedOnNotTakenForRetirement)
{
    auto held = holdLedger();
    auto running = coordinator->start("player-2", std::nullopt);
    // The account begins to fail while the ledger's answer is outstanding, so the failure shows up
    // when the coroutine resumes.
    signedOut = true;
    held->finish();
    EXPECT_THROW(testsupport::runTask(std::move(running)), std::runtime_error);
    // The preparation stays pending in the held state. Treating the failure as a retirement would
    // have dropped it.
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_TRUE(coordinator->hasPending());
}

TEST_F(TradePreparationCoordinatorTest, APresenceGoneWhileTheLedgerAnswersNeedsTheLease)
{
    auto held = holdLedger();
    auto running = coordinator->start("player-2", std::nullopt);
    presence.reset();
    held->finish();
    EXPECT_EQ(refusal<TradePreparationError>([&] { testsupport::runTask(std::move(running)); }),
        Error::leaseRequired);
    EXPECT_EQ(coordinator->state(), State::held);
    // A lost presence holds the preparation but does not give the claim back.
    EXPECT_EQ(calledCount("release"), 0u);
}

// An open trade in the journal under other names, and whether it keeps this player from a preparation.
struct OpenTrade {
    const char* name;
    const char* accountID;
    const char* origin;
    const char* playerID;
    bool refuses;
};

// Inherits the coordinator fixture and adds one open trade as its parameter, so each case runs
// with a fresh script and journal.
class TradePreparationOpenTradeTest : public TradePreparationCoordinatorTest,
                                      public testing::WithParamInterface<OpenTrade> { };

TEST_P(TradePreparationOpenTradeTest, RefusesTheClaimOnlyForThisPlayerOnThisServer)
{
    const auto& open = GetParam();
    // Puts the open trade in place before the start, which has to find it there.
    reserveElsewhere(open.accountID, open.origin, open.playerID);
    if (!open.refuses) {
        EXPECT_EQ(start().progressCase(), TradePreparationProgress::Case::waiting);
        return;
    }
    EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::recoveryRequired);
    // The refusal comes before the claim, so there is nothing to give back. Unlike a missing
    // lease, it does report the held state.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(states, std::vector { State::held });
}

// An open trade refuses when the server matches and either the account or the player does. With
// this player as account-1 and player-1, account-7 with player-1 refuses and so does account-1
// with player-5; account-7 with player-5 shares neither, and account-1 at the other server fails
// on the server.
INSTANTIATE_TEST_SUITE_P(Journal, TradePreparationOpenTradeTest,
    testing::Values(OpenTrade { "SameAccountAtAnotherServer", "account-1", "https://other.example.net",
                        "player-5", false },
        OpenTrade { "AnotherAccountOfThePlayer", "account-7", "https://trade.example.net", "player-1", true },
        OpenTrade {
            "TheAccountForAnotherPlayer", "account-1", "https://trade.example.net", "player-5", true },
        OpenTrade { "AnotherPlayerAndAccount", "account-7", "https://trade.example.net", "player-5", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TradePreparationCoordinatorTest, AClaimGrantedToAPreparationRetiredMeanwhileIsGivenBack)
{
    claimGate = std::make_shared<QPromise<void>>();
    claimGate->start();
    auto held = claimGate;
    auto running = coordinator->start("player-2", std::nullopt);
    // The task runs at once up to its first suspension, so the claim is already asked for here
    // although nobody has awaited the task.
    ASSERT_EQ(calls, std::vector<std::string> { "claim" });
    // A claim still unanswered already counts as a preparation under way, so a second start is
    // turned away as busy.
    EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::busy);
    coordinator->retire();
    held->finish();
    EXPECT_EQ(
        refusal<TradePreparationError>([&] { testsupport::runTask(std::move(running)); }), Error::retired);
    // The retirement finds no granted claim and just resets the transport. The grant arrives
    // afterwards, and the resumed start must release it itself, which is why release comes last;
    // without that the claim would stay taken with no preparation behind it.
    EXPECT_EQ(calls, (std::vector<std::string> { "claim", "reset", "release" }));
    EXPECT_EQ(coordinator->state(), State::retired);
    EXPECT_TRUE(sent.empty());
}

TEST_F(TradePreparationCoordinatorTest, ARefusedClaimDropsThePreparationAndAdmitsTheNext)
{
    granted = false;
    EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::ineligible);
    EXPECT_EQ(states, (std::vector { State::claiming, State::held }));
    EXPECT_FALSE(coordinator->hasPending());
    // A claim that was not granted must not be released.
    EXPECT_EQ(calledCount("release"), 0u);
    EXPECT_TRUE(sent.empty());
    granted = true;
    EXPECT_EQ(start().progressCase(), TradePreparationProgress::Case::waiting);
}

TEST_F(TradePreparationCoordinatorTest, TheLedgerEndingThePreparationEndsItHere)
{
    for (auto ending :
        { PreparationState::cancelled, PreparationState::expired, PreparationState::consumed }) {
        // Record, session and calls start over for each ending, so the single release counted
        // below belongs to this round.
        record.reset();
        session = startSession;
        calls.clear();
        auto pair = readyPair();
        // Changes the ledger's side alone; the coordinator learns of it through the poll that
        // follows.
        record->state = ending;
        auto progress = pollCurrent();
        // Consumed is told apart from the other two endings, since cancelled and expired both come
        // back as ended. The coordinator's own state is ended for the three alike.
        EXPECT_EQ(progress.progressCase(),
            ending == PreparationState::consumed ? TradePreparationProgress::Case::consumed
                                                 : TradePreparationProgress::Case::ended);
        EXPECT_EQ(progress.preparation(), *record);
        EXPECT_EQ(coordinator->state(), State::ended);
        EXPECT_FALSE(coordinator->hasPending());
        EXPECT_EQ(calledCount("release"), 1u);
        // An ending reported by the ledger invalidates the pair with the same error as a local
        // retirement.
        EXPECT_EQ(refusal<TradePreparationError>([&] { pair.requireActive(); }), Error::retired);
    }
}

} // namespace
} // namespace prylsavecoordinator::preparationcoordinatortests
