/*
 * Asks a hub with one admitted, running game whether it can prepare a trade, and checks what each
 * refusal leaves behind. The first tests call the eligibility check directly and look at whether
 * the game's reason was kept; the next go through the picker, start, poll, cancel and dropping of
 * a preparation, and the raw ledger request. The last group takes a trade baseline, where
 * revision, admission and controlled gameplay together show whether the game was touched before
 * the failure. The tests start from the session that SetUp stored in `base`.
 */
#include "SaveHubTradeFixture.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "tests/service/LedgerRefusals.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace {

namespace fixtures = prylsavecoordinator::fixtures;
using prylsavecoordinator::TradePreparationError;
using prylsavecoordinator::TradeRequestError;
using PreparationCase = TradePreparationError::Case;

class SaveHubTradePreparationTest : public SaveHubTradeTest {
protected:
    // Asks about the session in `base`, so a test that edits `base` asks about one the hub did not
    // admit. The default gate lets the question through, which leaves the answer to the hub's
    // other checks.
    bool eligible(
        bool recordRefusal, std::function<bool()> gate = [] { return true; })
    {
        return testsupport::runTask(
            hub->eligibleForPreparation(base, "gary", recordRefusal, std::move(gate)));
    }
};

TEST_F(SaveHubTradePreparationTest, TheGameRefusingATradeIsKeptOnlyForThePlayerWhoAsked)
{
    // The call that records nothing has to come first: after a recording one, an empty refusal
    // could no longer be expected.
    EXPECT_FALSE(eligible(false));
    EXPECT_FALSE(hub->nativePreparationRefusal()) << "an incoming preparation records nothing";
    EXPECT_FALSE(eligible(true));
    const auto& refusal = hub->nativePreparationRefusal();
    ASSERT_TRUE(refusal);
    // The record carries the revision, session and peer it was found for, so a refusal met under
    // an earlier revision or for another partner can be told from a current one.
    EXPECT_EQ(refusal->revision, hub->revision());
    EXPECT_EQ(refusal->session, base);
    EXPECT_EQ(refusal->peer, "gary");
    EXPECT_EQ(refusal->reason.errorCase(), prylfeatures::GameTradePreparationBlock::Case::notOverworld);
}

TEST_F(SaveHubTradePreparationTest, TheHostsOwnRefusalsAreNeverRecorded)
{
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        { "the host's gate says no", [&] { hostAllows = false; } },
        { "the cartridge cannot trade", [&] { canTrade = false; } },
        { "another session is admitted", [&] { base.sessionID = "session-2"; } },
        { "a battery save waits for acknowledgement",
            [&] {
                // The game writes its save while the emulator runs, so the row waits until the
                // session reports it pending before eligibility is asked.
                startGen3Save(5);
                ASSERT_TRUE(
                    testsupport::waitUntil([&] { return session->pendingBatterySave().has_value(); }));
            } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        testCase.arrange();
        // Recording is asked for, so the empty refusal comes from the kind of refusal and not from
        // the flag. The gate reads hostAllows when the hub calls it, not when the lambda is made.
        EXPECT_FALSE(eligible(true, [&] { return hostAllows; }));
        EXPECT_FALSE(hub->nativePreparationRefusal());
    }
}

TEST_F(SaveHubTradePreparationTest, APickerOrAStartOnAGameNotReadyIsIneligible)
{
    EXPECT_EQ(fixtures::refusal<TradePreparationError>(
                  [&] { testsupport::runTask(hub->prepareLocalTradePicker("gary")); }),
        PreparationCase::ineligible);
    // The host's ports allow both calls in this fixture, so it is the state of the game that makes
    // them ineligible.
    EXPECT_EQ(fixtures::refusal<TradePreparationError>(
                  [&] { testsupport::runTask(hub->startTradePreparation("gary")); }),
        PreparationCase::ineligible);
    EXPECT_FALSE(hub->preparationClaim()) << "the claim was refused";
    EXPECT_FALSE(hub->hasTradePreparation());
    EXPECT_TRUE(hub->nativePreparationRefusal()) << "the start's claim recorded the game's refusal";
    // Retiring drops the admission, which turns the answer to the same picker call from ineligible
    // to busy.
    hub->retire();
    EXPECT_EQ(fixtures::refusal<TradePreparationError>(
                  [&] { testsupport::runTask(hub->prepareLocalTradePicker("gary")); }),
        PreparationCase::busy)
        << "nothing admitted";
}

TEST_F(SaveHubTradePreparationTest, WithoutAPreparationPollAndCancelAnswerNone)
{
    // Having nothing to poll or cancel is an empty answer and not an error, so both calls can be
    // made without first asking whether a preparation exists.
    EXPECT_FALSE(testsupport::runTask(hub->pollTradePreparation())) << "no invitation waits on the ledger";
    EXPECT_FALSE(testsupport::runTask(hub->cancelTradePreparation()));
    EXPECT_FALSE(hub->tradePreparationProgress());
}

TEST_F(SaveHubTradePreparationTest, DroppingAPreparedTradeKeepsTheCoordinatorAndResetsTheScreen)
{
    int resets = 0;
    hub->invalidateTrading = [&] { ++resets; };
    // The reference is taken before the drop so that the addresses can be compared: whoever holds
    // the coordinator keeps a valid one, now in the retired state.
    prylsavecoordinator::TradePreparationCoordinator& coordinator = hub->tradePreparation();
    hub->invalidatePreparedTrade();
    EXPECT_EQ(&hub->tradePreparation(), &coordinator);
    EXPECT_EQ(coordinator.state(), prylsavecoordinator::TradePreparationCoordinator::State::retired);
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(hub->tradePreparationProgress() || hub->preparedTradePair() || hub->preparedTradeBaseline());
    EXPECT_EQ(fixtures::refusal<TradePreparationError>(
                  [&] { testsupport::runTask(hub->startTradePreparation("gary")); }),
        PreparationCase::ineligible)
        << "a later start runs on the same coordinator";
}

TEST_F(SaveHubTradePreparationTest, TheLedgersRefusalReachesTheSenderUnchanged)
{
    const pryltrade::ServiceLedgerTradeAction prepare { pryltrade::ServiceLedgerTradeAction::Prepare {
        base.head, "gary", std::string(32, 'a'), std::nullopt } };
    // Both rows send the same action and differ in the session alone. The unknown session is
    // refused for itself; the admitted one gets past that point and is refused for the peer's
    // missing save.
    const struct {
        std::string session;
        std::string reason;
        const char* why;
    } cases[] = {
        { std::string(32, '0'), fakeservice::ledgerrefusals::saveSessionRequired,
            "a session the custody never began" },
        { base.sessionID, fakeservice::ledgerrefusals::saveUnavailable,
            "the peer has no save the ledger could trade" },
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.why);
        // The exception is caught by hand because the ledger's reason text is compared as well as
        // the error case.
        try {
            testsupport::runTask(hub->requestTrade(prepare, refused.session));
            ADD_FAILURE() << "the ledger answered a preparation it cannot make";
        } catch (const pryltrade::ServiceLedgerTradeError& error) {
            EXPECT_EQ(error.errorCase(), pryltrade::ServiceLedgerTradeError::Case::refused);
            EXPECT_EQ(error.reason(), refused.reason);
        }
    }
}

using SaveHubFreshBaselineTest = SaveHubTradeTest;

TEST_F(SaveHubFreshBaselineTest, WithoutAnAdmittedSessionNoLeaseIsGiven)
{
    hub->retire();
    EXPECT_EQ(fixtures::refusal<TradeRequestError>([&] {
        testsupport::runTask(hub->prepareTradeBaseline(std::nullopt, std::nullopt, false));
    }),
        TradeRequestError::Case::leaseRequired);
}

TEST_F(SaveHubFreshBaselineTest, AClaimTheHubDoesNotHoldIsRetired)
{
    // Peer and session both match what is admitted; the claim fails because it was built here and
    // not handed out by the hub.
    prylsavecoordinator::TradePreparationClaim claim;
    claim.peerPlayerID = "gary";
    claim.session = base;
    EXPECT_EQ(fixtures::refusal<TradePreparationError>(
                  [&] { testsupport::runTask(hub->prepareTradeBaseline(std::nullopt, claim, false)); }),
        PreparationCase::retired);
    EXPECT_EQ(hub->admission(), base) << "nothing was taken";
}

TEST_F(SaveHubFreshBaselineTest, AnUnfinishedTradeOfThePlayerKeepsTheGameUntouched)
{
    // The reservation stands in the trade journal before the baseline is asked for. The unchanged
    // revision and the absent controlled gameplay below show that the journal is consulted before
    // the game is taken.
    reserveInterruptedTrade();
    const std::uint64_t revision = hub->revision();
    EXPECT_EQ(fixtures::refusal<TradeRequestError>([&] {
        testsupport::runTask(hub->prepareTradeBaseline(std::nullopt, std::nullopt, false));
    }),
        TradeRequestError::Case::recoveryRequired);
    EXPECT_FALSE(hub->controlledGameplay());
    EXPECT_EQ(hub->revision(), revision);
}

TEST_F(SaveHubFreshBaselineTest, AFailureOnceTheGameIsTakenRetiresTheSession)
{
    // With this flag off, the trade session port prepares the real test cartridge, which cannot
    // trade, and the failure comes late enough that the game is already taken.
    canTrade = false;
    const std::uint64_t revision = hub->revision();
    EXPECT_EQ(fixtures::refusal<prylsavecoordinator::ControlledGameplayError>([&] {
        testsupport::runTask(hub->prepareTradeBaseline(std::nullopt, std::nullopt, false));
    }),
        prylsavecoordinator::ControlledGameplayError::Case::unsupportedGame);
    // Exactly one step: the session is retired once. The admission is not put back after the
    // failure, so the game has to be admitted again before another trade.
    EXPECT_EQ(hub->revision(), revision + 1);
    EXPECT_FALSE(hub->admission());
    EXPECT_FALSE(hub->controlledGameplay());
    EXPECT_FALSE(hub->preparedTradeBaseline());
}

} // namespace
} // namespace savehubtests
