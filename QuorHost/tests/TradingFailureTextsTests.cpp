/*
 * Checks what the player reads after a failed reload of the trade screen, and how closing that
 * screen withdraws a preparation not yet sent. Each test builds a TradingWorld, loads its hub with
 * a failure or a pending preparation, drives the controller's tasks with run, and then reads the
 * model's snapshot or the hub's list of calls. The cancellation tests put hold before a call and
 * release after it, so that a second call overlaps the first.
 */
#include "QuorHost/tests/TradingControllerFixture.hpp"

#include "PrylFeatures/trade/GameTradeErrors.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

namespace quorhost::testing {
namespace {

using prylsavecoordinator::TradePreparationError;
using prylsavecoordinator::TradeRequestError;
using pryltrade::ServiceLedgerTradeError;

// The fallback shared by failures without a text of their own; the second test also expects it
// when a request was on show.
constexpr const char* unconfirmed
    = "The trade could not be confirmed. Retry to check saved progress before sending another request.";

// Every failure of a reload reaches the player as one fixed text on the hold that replaces the screen.
TEST(TradingFailureTexts, eachFailureHasItsText)
{
    // Holding the errors as exception_ptr lets unrelated exception types share one table without
    // losing their type. Several types appear twice to show that the case inside decides: status
    // 409 has its own text, while 500 falls back to the unconfirmed one.
    const struct {
        const char* failure;
        std::exception_ptr error;
        const char* text;
    } cases[] = {
        { "own text", std::make_exception_ptr(QuorTradeUserError("Choose again.")), "Choose again." },
        { "journal refused the step",
            std::make_exception_ptr(pryltradestorage::TradeJournalError(
                pryltradestorage::TradeJournalError::Case::invalidTransition)),
            "This request’s saved baseline is unavailable. Wait for the request to expire or have the other "
            "player cancel it, then retry." },
        { "other journal failure",
            std::make_exception_ptr(pryltradestorage::TradeJournalError(
                pryltradestorage::TradeJournalError::Case::corruptJournal)),
            unconfirmed },
        { "game not ready",
            std::make_exception_ptr(TradePreparationError(TradePreparationError::Case::ineligible)),
            "The game is not ready to trade yet. Finish the current dialogue or battle, then try Trade "
            "again." },
        { "service refused", std::make_exception_ptr(ServiceLedgerTradeError::refused("Pikachu is tired")),
            "Trade not possible: Pikachu is tired." },
        { "service refused without reason", std::make_exception_ptr(ServiceLedgerTradeError::refused("")),
            "Trade not possible: ." },
        { "conflict", std::make_exception_ptr(ServiceLedgerTradeError::httpStatus(409)),
            "The server refused this trade. A Pokémon may not exist in the other player's region, or a save "
            "changed. Check both Pokémon and try again." },
        { "server error", std::make_exception_ptr(ServiceLedgerTradeError::httpStatus(500)), unconfirmed },
        { "lease lost", std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::leaseRequired)),
            "Your save connection changed. Retry before accepting or sending a trade." },
        { "stale review", std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::staleReview)),
            "Trading details changed. Refresh and check the request before trying again." },
        { "retired", std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::retired)),
            "Trading details changed. Refresh and check the request before trying again." },
        { "busy", std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::busy)), unconfirmed },
        { "anything else", std::make_exception_ptr(std::runtime_error("disk full")), unconfirmed },
    };
    for (const auto& each : cases) {
        // A new world for each row keeps the hold left by one failure out of the next.
        TradingWorld world;
        world.hub->inspectFailure = each.error;
        world.run(world.controller->refresh());
        const auto& model = world.controller->model();
        // Title and tone are the same for every row, so only the detail tells the player which
        // failure it was.
        EXPECT_EQ(model.snapshot().status.title, "Trading needs attention") << each.failure;
        EXPECT_EQ(model.snapshot().status.detail, each.text) << each.failure;
        EXPECT_EQ(model.snapshot().status.tone, QuorTradeStatus::Tone::recovery) << each.failure;
    }
}

// A game without a party yet gets its own screen, unless a request is on show.
TEST(TradingFailureTexts, anEmptyPartyShowsTheStarterScreenUnlessARequestIsShown)
{
    const auto empty = std::make_exception_ptr(
        prylfeatures::GameTradePreparationBlock(prylfeatures::GameTradePreparationBlock::Case::emptyParty));
    TradingWorld world;
    world.hub->inspectFailure = empty;
    world.run(world.controller->refresh());
    const auto& model = world.controller->model();
    // The whole status is compared, not only its wording.
    EXPECT_EQ(model.snapshot().status, QuorTradeStatus::emptyParty());
    EXPECT_TRUE(model.snapshot().ownParty.empty() && model.snapshot().nearbyPlayers.empty());

    // The second world first reloads with an incoming request, so the same failure now meets a
    // screen that shows one.
    TradingWorld shown;
    shown.hub->review = shown.request(pryltrade::ServiceLedgerTradeDirection::incoming);
    shown.run(shown.controller->refresh());
    // The hub no longer has the request when the failure comes, so the outcome rests on what the
    // earlier reload put on show.
    shown.hub->review.reset();
    shown.hub->inspectFailure = empty;
    shown.run(shown.controller->refresh());
    EXPECT_EQ(shown.controller->model().snapshot().status.detail, unconfirmed);
}

// Closing the screen withdraws the hub's preparation once, and marks the screen as closing.
TEST(TradingUnsentCancellation, closingTheScreenWithdrawsThePreparationOnce)
{
    TradingWorld world;
    world.hub->preparation = true;
    // Without the hold the first withdrawal could finish before the second call starts, and the
    // two would never overlap.
    world.hub->hold();
    const auto id = *world.presentation;
    // A QCoro task starts when it is called and runs to its first suspension, so both withdrawals
    // are under way before run waits for either.
    auto first = world.controller->cancelUnsentPreparation(id);
    auto second = world.controller->cancelUnsentPreparation(id);
    world.hub->release();
    world.run(std::move(first));
    world.run(std::move(second));
    EXPECT_EQ(std::ranges::count(world.hub->calls, "cancelTradePreparation"), 1);
    // A call after the withdrawal has finished differs from one that joins it: it must end without
    // asking the hub again.
    world.run(world.controller->cancelUnsentPreparation(id));
    EXPECT_EQ(std::ranges::count(world.hub->calls, "cancelTradePreparation"), 1)
        << "nothing is left to withdraw";
}

// A caller that joins a running withdrawal must get its failure too, or it would take the
// preparation as withdrawn.
TEST(TradingUnsentCancellation, bothCallersSeeTheFailureToWithdraw)
{
    TradingWorld world;
    world.hub->preparation = true;
    world.hub->cancelFailure = std::make_exception_ptr(ServiceLedgerTradeError::httpStatus(503));
    world.hub->hold();
    const auto id = *world.presentation;
    auto first = world.controller->cancelUnsentPreparation(id);
    auto second = world.controller->cancelUnsentPreparation(id);
    world.hub->release();
    EXPECT_THROW(world.run(std::move(first)), ServiceLedgerTradeError);
    EXPECT_THROW(world.run(std::move(second)), ServiceLedgerTradeError);
    // The second caller does not try again by itself after the shared failure.
    EXPECT_EQ(std::ranges::count(world.hub->calls, "cancelTradePreparation"), 1);
}

TEST(TradingUnsentCancellation, anotherScreenIsLeftAlone)
{
    TradingWorld world;
    world.hub->preparation = true;
    // A new identifier cannot match the screen on show, so the pending preparation stays.
    world.run(world.controller->cancelUnsentPreparation(QUuid::createUuid()));
    // With no screen at all, no identifier can match.
    world.presentation.reset();
    world.run(world.controller->cancelUnsentPreparation(QUuid::createUuid()));
    // One check at the end covers both calls, since either would have left an entry.
    EXPECT_TRUE(world.hub->calls.empty());
}

// The withdrawal waits for the screen's running action to settle.
TEST(TradingUnsentCancellation, theWithdrawalWaitsForTheRunningAction)
{
    TradingWorld world;
    world.hub->preparation = true;
    world.hub->hold();
    auto reload = world.controller->refresh();
    // If the reload were not still running here, the order checked below would prove nothing.
    ASSERT_TRUE(world.controller->model().isBusy());
    auto closing = world.controller->cancelUnsentPreparation(*world.presentation);
    // The closing has been asked for, yet the hub has seen only the reload's inspection.
    EXPECT_EQ(world.hub->calls, std::vector<std::string> { "inspectTradeRequest" });
    world.hub->release();
    world.run(std::move(reload));
    world.run(std::move(closing));
    // The withdrawal comes last, after whatever else the reload asked of the hub.
    EXPECT_EQ(world.hub->calls.back(), "cancelTradePreparation");
}

} // namespace
} // namespace quorhost::testing
