#include "QuorHost/tests/TradingControllerFixture.hpp"

#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "tests/support/RunTask.hpp"

#include <algorithm>

namespace quorhost::testing {
namespace {

using namespace std::chrono_literals;
using prylsavecoordinator::TradeRequestError;
using pryltrade::ServiceLedgerTradeDirection;

// Moves the clock on by `after`, asks for a poll and counts the ledger inspections it made.
std::size_t pollAt(TradingWorld& world, std::chrono::steady_clock::duration after)
{
    world.now += after;
    const auto before = std::ranges::count(world.hub->calls, "inspectTradeRequest");
    world.run(world.controller->poll());
    return static_cast<std::size_t>(std::ranges::count(world.hub->calls, "inspectTradeRequest") - before);
}

struct TradingPolling : TradingControllerTest {
    std::size_t pollAt(std::chrono::steady_clock::duration after) { return testing::pollAt(*this, after); }

    std::vector<std::pair<std::string, std::string>> announced;
};

// The cadence: a poll is due at the construction time, then one or two seconds after the last poll
// began, and five seconds after the ledger asked to slow down.
TEST_F(TradingPolling, pollsAreTimedOnTheMonotonicClock)
{
    const struct {
        const char* state;
        std::function<void(TradingWorld&)> arrange;
        std::chrono::milliseconds interval;
    } cases[] = {
        { "nothing pending", [](auto&) {}, 2000ms },
        { "a preparation pending", [](auto& t) { t.hub->preparation = true; }, 1000ms },
        { "a request shown",
            [](auto& t) { t.hub->review = t.request(ServiceLedgerTradeDirection::outgoing); }, 1000ms },
    };
    for (const auto& each : cases) {
        TradingWorld fresh;
        each.arrange(fresh);
        fresh.run(fresh.controller->refresh());
        EXPECT_EQ(testing::pollAt(fresh, 0ms), 1u) << each.state << ": due at once";
        EXPECT_EQ(testing::pollAt(fresh, each.interval - 1ms), 0u) << each.state << ": not yet due";
        EXPECT_EQ(testing::pollAt(fresh, 1ms), 1u)
            << each.state << ": due after " << each.interval.count() << " ms";
    }
}

// A shown screen reports the failure (which holds further polls until the player acts); while the player
// simply plays, the poll fails quietly and the next one waits five seconds.
TEST_F(TradingPolling, aRateLimitedLedgerIsAskedAgainFiveSecondsLater)
{
    run(controller->refresh());
    hub->inspectFailure = std::make_exception_ptr(pryltrade::ServiceLedgerTradeError::httpStatus(429));
    EXPECT_EQ(pollAt(0ms), 1u);
    EXPECT_EQ(controller->model().errorMessage(), std::optional<std::string>(QuorTradeModel::incompleteText));

    TradingWorld playing;
    playing.presentation.reset();
    playing.hub->inspectFailure = hub->inspectFailure;
    EXPECT_EQ(testing::pollAt(playing, 0ms), 1u);
    EXPECT_FALSE(playing.controller->model().errorMessage());
    EXPECT_EQ(testing::pollAt(playing, 4999ms), 0u);
    EXPECT_EQ(testing::pollAt(playing, 1ms), 1u);
}

// A preparation the server changed under the shown screen is named there, with what to do.
TEST_F(TradingPolling, aPreparationTheServerChangedIsNamedOnTheShownScreen)
{
    run(controller->refresh());
    hub->inspectFailure = std::make_exception_ptr(prylsavecoordinator::TradePreparationError(
        prylsavecoordinator::TradePreparationError::Case::preparationChanged));
    EXPECT_EQ(pollAt(0ms), 1u);
    EXPECT_EQ(controller->model().errorMessage(),
        std::optional<std::string>(QuorTradingController::preparationChangedText));
}

TEST_F(TradingPolling, noPollWhileTheHubCannotMonitor)
{
    hub->monitoring = false;
    EXPECT_EQ(pollAt(0ms), 0u);
    hub->monitoring = true;
    EXPECT_EQ(pollAt(0ms), 1u) << "the skipped poll left the due time alone";
}

TEST_F(TradingPolling, noPollForTheScreenBeingClosed)
{
    run(controller->cancelUnsentPreparation(*presentation));
    EXPECT_EQ(pollAt(0ms), 0u);
    presentation = QUuid::createUuid();
    EXPECT_EQ(pollAt(0ms), 1u) << "another screen is polled for";
}

// A poll that finds a request shows it, and announces an incoming one once.
TEST_F(TradingPolling, anIncomingRequestIsAnnouncedOnce)
{
    controller->onIncomingRequest = [this](std::string peer, std::string name) -> QCoro::Task<> {
        announced.emplace_back(std::move(peer), std::move(name));
        co_return;
    };
    run(controller->refresh());
    hub->review = request(ServiceLedgerTradeDirection::incoming);
    pollAt(0ms);
    EXPECT_EQ(controller->model().snapshot().status.title, "Trade request");
    const auto shown = controller->model().snapshot().id;
    pollAt(1s);
    EXPECT_EQ(controller->model().snapshot().id, shown) << "the same request is not shown again";
    EXPECT_EQ(announced, (std::vector<std::pair<std::string, std::string>> { { "misty", "Misty" } }));

    hub->review->direction = ServiceLedgerTradeDirection::outgoing;
    hub->review->request = request(ServiceLedgerTradeDirection::outgoing).request;
    pollAt(1s);
    EXPECT_EQ(controller->model().snapshot().status.title, "Request sent");
    EXPECT_EQ(announced.size(), 1u) << "an outgoing request is shown without a notice";
}

// An identifier means nothing to the player.
TEST_F(TradingPolling, aRequesterMissingFromTheRosterIsNamedAsTheOtherPlayer)
{
    controller->onIncomingRequest = [this](std::string peer, std::string name) -> QCoro::Task<> {
        announced.emplace_back(std::move(peer), std::move(name));
        co_return;
    };
    services->snapshot.peers.clear();
    hub->review = request(ServiceLedgerTradeDirection::incoming);
    pollAt(0ms);
    EXPECT_EQ(
        announced, (std::vector<std::pair<std::string, std::string>> { { "misty", "the other player" } }));
}

// The other player of a request who left the world for longer than a roster blip is said to have left on
// the card. The receiver's card still offers ACCEPT: the trade reaches the requester when they return; the
// requester's says what the request waits for. Back in the roster, the line goes.
TEST_F(TradingPolling, theOtherPlayerOfARequestWhoLeftIsSaidToHaveLeft)
{
    const struct {
        ServiceLedgerTradeDirection direction;
        std::string left;
    } cases[] = {
        { ServiceLedgerTradeDirection::incoming,
            "Misty left. If you accept, the trade reaches Misty when they return." },
        { ServiceLedgerTradeDirection::outgoing,
            "Misty left. Your request waits for Misty to return until it expires, or until you cancel it." },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.left);
        const auto card = [&] { return controller->model().snapshot().request; };
        const auto saysLeft
            = [&] { return card() && card()->detail && card()->detail->starts_with(each.left); };
        hub->review = request(each.direction);
        ASSERT_EQ(pollAt(2s), 1u);
        ASSERT_TRUE(card());
        const bool accepts = card()->canAccept;
        const bool cancels = card()->canCancel;
        EXPECT_FALSE(saysLeft());

        services->snapshot.peers.clear();
        ASSERT_EQ(pollAt(2s), 1u);
        ASSERT_EQ(pollAt(2s), 1u);
        EXPECT_FALSE(saysLeft()) << "a roster blip is no leaving";
        ASSERT_EQ(pollAt(1s), 1u);
        ASSERT_TRUE(saysLeft()) << card()->detail.value_or("");
        EXPECT_EQ(card()->canAccept, accepts);
        EXPECT_EQ(card()->canCancel, cancels);

        services->snapshot.peers = { misty() };
        ASSERT_EQ(pollAt(1s), 1u);
        EXPECT_FALSE(saysLeft());
    }
}

// A request that left the ledger is settled and the screen returns to the party after the poll settles.
TEST_F(TradingPolling, aWithdrawnRequestIsSettledAndTheTradeFinishes)
{
    hearOutcomes();
    hub->review = request(ServiceLedgerTradeDirection::outgoing);
    run(controller->refresh());
    hub->review.reset();
    hub->baseline = inputs.make();
    pollAt(0ms);
    EXPECT_EQ(std::ranges::count(hub->calls, "settleCancelledTrade"), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<bool> { false });
    EXPECT_EQ(controller->model().snapshot().status.title, "Choose a trade");
}

// A request that left the ledger past its expiry ended by itself: the party page stays and says so.
TEST_F(TradingPolling, anExpiredRequestEndsOnThePartyPageSayingSo)
{
    hearOutcomes();
    auto shown = request(ServiceLedgerTradeDirection::outgoing);
    shown.request.expires = 90;
    hub->review = shown;
    run(controller->refresh());
    hub->review.reset();
    hub->baseline = inputs.make();
    pollAt(0ms);
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->model().noticeMessage().has_value(); }));
    EXPECT_EQ(controller->model().noticeMessage(), "The trade request expired.");
    EXPECT_EQ(controller->model().snapshot().status.title, "Choose a trade");
    EXPECT_TRUE(finished.empty()) << "the trade page is not closed under the notice";
}

TEST_F(TradingPolling, aWithdrawnRequestWhoseSettlementFoundItChangedEndsQuietly)
{
    hub->review = request(ServiceLedgerTradeDirection::outgoing);
    run(controller->refresh());
    hub->review.reset();
    hub->settleFailure = std::make_exception_ptr(prylsavecoordinator::TradeRecoveryError(
        prylsavecoordinator::TradeRecoveryError::Case::requestChanged));
    pollAt(0ms);
    EXPECT_FALSE(controller->model().errorMessage());
    EXPECT_EQ(controller->model().snapshot().status.title, "Request sent") << "nothing completed";
}

// A request that left the ledger before it expired was ended by the other game: the screen closes and the
// player is told over the game how it ended. The other player is named as the one who withdrew or declined
// it when the roster listed them all along. A requester it lacked, even for a moment between two polls and
// back since, was away (his game ends his request itself as it starts again), and the word says only that it
// ended. So was a receiver it lacked at the last poll that found the request open, or since (her game
// declines the request she had accepted as it starts again, before it shows in the world); one listed again
// at that poll declines by hand. This player's own reconnection is not the other player gone.
TEST(TradingRequestEndedThere, aRequestTheOtherGameEndedIsToldOverTheGame)
{
    using Presence = prylservices::PresenceStatus;
    const auto gone = [](TradingWorld& w) { w.services->snapshot.peers.clear(); };
    const auto back = [](TradingWorld& w) { w.services->snapshot.peers = { w.misty() }; };
    const struct {
        const char* state;
        // What the roster shows while the request is still open, before the poll that finds it gone.
        std::function<void(TradingWorld&)> whileOpen;
        // Whether her request, and the player's own request to her, are told as ended while she was away.
        bool away;
        bool ownAway;
    } cases[] = {
        { "she stayed", [](auto&) {}, false, false },
        { "she left and came back between two polls",
            [&](auto& w) {
                gone(w);
                w.controller->rosterChanged();
                back(w);
                w.controller->rosterChanged();
            },
            true, true },
        { "she left after the last poll and was not back as it ended",
            [&](auto& w) {
                gone(w);
                w.controller->rosterChanged();
            },
            true, true },
        { "she was gone at a poll",
            [&](auto& w) {
                gone(w);
                pollAt(w, 1s);
            },
            true, true },
        { "she was back at the next poll",
            [&](auto& w) {
                gone(w);
                pollAt(w, 1s);
                back(w);
                w.controller->rosterChanged();
                pollAt(w, 1s);
            },
            true, false },
        { "this player reconnecting",
            [&](auto& w) {
                w.services->snapshot.status = Presence::reconnecting;
                gone(w);
                w.controller->rosterChanged();
                w.services->snapshot.status = Presence::connected;
                back(w);
                w.controller->rosterChanged();
            },
            false, false },
    };
    for (const auto& each : cases) {
        for (const auto direction :
            { ServiceLedgerTradeDirection::outgoing, ServiceLedgerTradeDirection::incoming }) {
            const bool own = direction == ServiceLedgerTradeDirection::outgoing;
            SCOPED_TRACE(std::string(each.state) + (own ? ", her answer to the player's request" : ", hers"));
            TradingWorld world;
            world.hearOutcomes();
            world.hub->review = world.request(direction);
            world.run(world.controller->refresh());
            each.whileOpen(world);
            ASSERT_TRUE(world.finished.empty()) << "the request is still open";
            world.hub->review.reset();
            world.hub->baseline = world.inputs.make();
            testing::pollAt(world, 1s);
            ASSERT_TRUE(testsupport::waitUntil([&] { return !world.finished.empty(); }));
            EXPECT_EQ(world.finished, std::vector<bool> { false });
            const std::string word = own
                ? (each.ownAway
                        ? "Your trade request to Misty ended while Misty was away, so nothing was traded."
                        : "Misty declined the trade request.")
                : (each.away ? "Misty’s trade request ended while Misty was away, so nothing was traded."
                             : "Misty withdrew the trade request.");
            EXPECT_EQ(world.words, std::vector<std::string> { word });
        }
    }
}

// The other player of a preparation ready on both sides leaves the world before sending the request: a few
// seconds after the roster last showed them, the preparation is called off and the screen closes, saying
// why. A roster that lacks them for a moment, or this player's own connection coming back, calls off nothing.
TEST(TradingPreparationPeer, aPlayerWhoLeftAReadyPreparationIsNotWaitedFor)
{
    using Presence = prylservices::PresenceStatus;
    const struct {
        const char* state;
        std::function<void(QuotingWorld&)> meanwhile;
        bool calledOff;
    } cases[] = {
        { "she left", [](auto&) {}, true },
        { "she came back", [](auto& w) { w.services->snapshot.peers = { w.misty() }; }, false },
        { "this player reconnecting", [](auto& w) { w.services->snapshot.status = Presence::reconnecting; },
            false },
    };
    for (const auto& each : cases) {
        QuotingWorld world;
        world.hearOutcomes();
        world.hub->preparation = true;
        world.hub->progress = { world.ready(), world.ready(), world.ready(), world.ready(), world.ready() };
        world.run(world.controller->refresh());
        testing::pollAt(world, 0ms);
        world.services->snapshot.peers.clear();
        testing::pollAt(world, 1s);
        testing::pollAt(world, 1s);
        each.meanwhile(world);
        testing::pollAt(world, 1s);
        testing::pollAt(world, 1s);
        EXPECT_EQ(std::ranges::count(world.hub->calls, "cancelTradePreparation"), each.calledOff ? 1 : 0)
            << each.state;
        if (!each.calledOff) {
            EXPECT_TRUE(world.words.empty()) << each.state;
            continue;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return !world.finished.empty(); })) << each.state;
        EXPECT_EQ(world.finished, std::vector<bool> { false });
        EXPECT_EQ(world.words, std::vector<std::string> { "Misty left before the trade could start." });
    }
}

// The other player's preparation this game saved for ends before its request came: the screen closes and
// says why, that she called it off once her game was ready for it, or that her trade could not start (her
// app stopped during her check, or her device ended it before her game was ready).
TEST(TradingPreparationPeer, theOtherPlayersPreparationThatEndedIsToldAsWhatHappened)
{
    using State = pryltrade::ServiceLedgerTradePreparationState;
    const struct {
        State state;
        bool herGameReady;
        const char* told;
    } cases[] = {
        { State::cancelled, true, "Misty called off the trade." },
        { State::cancelled, false, "Misty’s trade could not start." },
        { State::expired, true, "Misty’s trade could not start." },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.told);
        QuotingWorld world;
        world.hearOutcomes();
        auto theirs = world.preparation();
        std::swap(theirs.from, theirs.to);
        if (each.herGameReady)
            theirs.fromReady = theirs.from;
        theirs.state = each.state;
        world.hub->preparation = true;
        world.hub->progress = { world.ready(ServiceLedgerTradeDirection::incoming),
            prylsavecoordinator::TradePreparationProgress::finished(theirs) };
        world.run(world.controller->refresh());
        testing::pollAt(world, 0ms);
        testing::pollAt(world, 1s);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !world.finished.empty(); }));
        EXPECT_EQ(world.finished, std::vector<bool> { false });
        EXPECT_EQ(world.words, std::vector<std::string> { each.told });
    }
}

// Once both games saved for the trade, the other player's check and the request it sends take seconds: a game
// saved for another player's preparation that waits 20 seconds for the request (an app that hangs in the
// world, a check that stalls) is given back, saying so, at the first poll past them. A request that went out
// as the preparation was called off is left for the next poll to show; a player's own preparation, on the
// screen they opened, is theirs to leave.
TEST(TradingPreparationPeer, aRequestThatDoesNotComeHoldsTheInvitedGameOnlyForSeconds)
{
    using pryltrade::ServiceLedgerTradePreparationState;
    const struct {
        const char* state;
        ServiceLedgerTradeDirection direction;
        std::optional<ServiceLedgerTradePreparationState> cancelFinds;
        bool calledOff;
        bool told;
    } cases[] = {
        { "invited, no request comes", ServiceLedgerTradeDirection::incoming,
            ServiceLedgerTradePreparationState::cancelled, true, true },
        { "invited, the request went out meanwhile", ServiceLedgerTradeDirection::incoming,
            ServiceLedgerTradePreparationState::consumed, true, false },
        { "its own preparation", ServiceLedgerTradeDirection::outgoing, std::nullopt, false, false },
    };
    for (const auto& each : cases) {
        QuotingWorld world;
        world.hearOutcomes();
        world.hub->preparation = true;
        world.hub->progress.assign(30, world.ready(each.direction));
        if (each.cancelFinds) {
            auto record = world.ready(each.direction).preparation();
            record.state = *each.cancelFinds;
            world.hub->cancelled = prylsavecoordinator::TradePreparationProgress::finished(record);
        }
        world.run(world.controller->refresh());
        const auto cancels = [&] { return std::ranges::count(world.hub->calls, "cancelTradePreparation"); };
        testing::pollAt(world, 0ms);
        for (int second = 1; second < 20; ++second)
            testing::pollAt(world, 1s);
        EXPECT_EQ(cancels(), 0) << each.state << ": called off before 20 s";
        testing::pollAt(world, 1s);
        testing::pollAt(world, 1s);
        EXPECT_EQ(cancels(), each.calledOff ? 1 : 0) << each.state;
        if (!each.told) {
            EXPECT_TRUE(world.words.empty()) << each.state;
            EXPECT_TRUE(world.finished.empty()) << each.state;
            continue;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return !world.finished.empty(); })) << each.state;
        EXPECT_EQ(world.finished, std::vector<bool> { false });
        EXPECT_EQ(world.words,
            std::vector<std::string> {
                "Misty’s trade request did not come in time. Ask Misty to try again." });
    }
}

// A committed trade the ledger reports goes through the hub's recovery, never to the player as an error.
TEST_F(TradingPolling, aTradeNeedingRecoveryIsRecovered)
{
    hearOutcomes();
    run(controller->refresh());
    hub->inspectFailure
        = std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::recoveryRequired));
    hub->recovered = true;
    pollAt(0ms);
    EXPECT_EQ(std::ranges::count(hub->calls, "retryTradeRecovery"), 1);
    EXPECT_FALSE(controller->model().errorMessage());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<bool> { true });
}

// The request sent was accepted: while the hub's recovery finishes the trade in the game, the screen says
// so, and the finished trade names what each player received as the request did.
TEST_F(TradingPolling, theAcceptedRequestIsFinishedSayingSoAndToldAsTheRequestNamedIt)
{
    std::vector<std::string> exchanges;
    std::vector<std::string> titles;
    hearOutcomes();
    controller->onTradeExchange = [&](std::string word) { exchanges.push_back(std::move(word)); };
    hub->review = request(ServiceLedgerTradeDirection::outgoing);
    ASSERT_EQ(pollAt(0ms), 1u);
    ASSERT_TRUE(controller->model().snapshot().request);
    hub->review.reset();
    hub->inspectFailure
        = std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::recoveryRequired));
    hub->recovered = true;
    // Each call runs the hook once: the look at the ledger first, then the recovery.
    hub->during
        = [&] { hub->during = [&] { titles.push_back(controller->model().snapshot().status.title); }; };
    ASSERT_EQ(pollAt(2s), 1u);
    EXPECT_TRUE(std::ranges::count(titles, "Finishing the trade")) << ::testing::PrintToString(titles);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<bool> { true });
    EXPECT_EQ(
        exchanges, std::vector<std::string> { "You received ABCDEFGHIJ and Misty received ABCDEFGHIJ." });
}

// A poll that began with no screen shown and failed after the one reset that opening a screen causes
// leaves the new screen on the recovery hold when the save session is gone.
TEST_F(TradingPolling, aBackgroundPollOvertakenByOneResetHoldsTheNewScreenForRecovery)
{
    presentation.reset();
    hub->during = [this] {
        presentation = QUuid::createUuid();
        controller->invalidate();
        hub->admission.reset();
    };
    hub->inspectFailure = std::make_exception_ptr(std::runtime_error("ledger unreachable"));
    pollAt(0ms);
    EXPECT_EQ(controller->model().snapshot().status.detail,
        "Your game is paused while its save is checked. Retry to reconcile saved progress with the server "
        "before trading.");
    EXPECT_FALSE(controller->model().errorMessage());
}

// The lease: a poll whose presence connection is no longer the admitted session's reports it on the
// shown screen.
TEST_F(TradingPolling, aPollWithoutThePresenceLeaseReportsTheFailure)
{
    run(controller->refresh());
    services->context->connectionGeneration += 1;
    pollAt(0ms);
    EXPECT_EQ(controller->model().errorMessage(), std::optional<std::string>(QuorTradeModel::incompleteText));
    EXPECT_FALSE(std::ranges::count(hub->calls, "pollTradePreparation"));
}

} // namespace
} // namespace quorhost::testing
