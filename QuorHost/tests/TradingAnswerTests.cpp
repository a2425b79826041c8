#include "QuorHost/tests/TradingControllerFixture.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "tests/support/RunTask.hpp"

#include <functional>

namespace quorhost::testing {
namespace {

using prylsavecoordinator::TradeRequestError;
using pryltrade::ServiceLedgerTradeDirection;
using pryltrade::ServiceLedgerTradeError;
using testsupport::waitUntil;
using Calls = std::vector<std::string>;

constexpr const char* choosing = "Choose a trade: Choose your Pokémon, then choose the Pokémon you want.";
// The party page over a save admitted since its Pokémon were read.
constexpr const char* saving
    = "Saving your game: Your game saves and syncs automatically before choosing Pokémon.";

enum class Answer { accept, decline, cancel };

// A trade screen opened for misty with her request, or this player's to her, under review; the screen
// records every finished trade.
struct AnsweringWorld : QuotingWorld {
    explicit AnsweringWorld(std::optional<ServiceLedgerTradeDirection> direction)
    {
        open();
        hearOutcomes();
        if (!direction)
            return;
        hub->review = request(*direction);
        hub->review->request.expires = hub->confirmReply->request.expires;
        run(controller->refresh());
        hub->calls.clear();
    }

    QCoro::Task<> press(Answer answer)
    {
        auto& model = controller->model();
        switch (answer) {
        case Answer::accept:
            return model.acceptRequest();
        case Answer::decline:
            return model.declineRequest();
        case Answer::cancel:
            break;
        }
        return model.cancelRequest();
    }
};

void disconnect(TradingWorld& world)
{
    world.services->snapshot.status = prylservices::PresenceStatus::reconnecting;
}

// The request under review left the ledger, the other player having ended it, as this player answers it:
// the hub refuses the review, and the ledger no longer holds the request.
void withdrawnMeanwhile(TradingWorld& world, std::exception_ptr& answerFailure)
{
    answerFailure = std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::staleReview));
    world.hub->review.reset();
}

// Answering the request under review: what the hub is asked, what the player reads, and how the trade ends.
TEST(TradingAnswers, answeringARequestGoesThroughTheHub)
{
    using enum ServiceLedgerTradeDirection;
    const struct {
        const char* state;
        ServiceLedgerTradeDirection direction;
        Answer answer;
        std::function<void(AnsweringWorld&)> arrange;
        std::string shown;
        Calls calls;
        // Whether Pokémon changedHold hands, for a trade that finished.
        std::optional<bool> exchanged;
    } cases[] = {
        { "accepted", incoming, Answer::accept, [](auto&) {}, choosing, { "acceptTrade" }, true },
        { "the acceptance refused", incoming, Answer::accept,
            [](auto& w) {
                w.hub->acceptFailure = std::make_exception_ptr(ServiceLedgerTradeError::refused("expired"));
            },
            "Trading needs attention: Trade not possible: expired.", { "acceptTrade" }, std::nullopt },
        // The service's word, though this device's clock gives the request an hour more.
        { "the acceptance refused as expired", incoming, Answer::accept,
            [](auto& w) {
                w.hub->acceptFailure
                    = std::make_exception_ptr(ServiceLedgerTradeError::refused("request_expired"));
            },
            "Trading needs attention: The trade request expired.", { "acceptTrade" }, std::nullopt },
        { "the decline refused as expired", incoming, Answer::decline,
            [](auto& w) {
                w.hub->answerFailure
                    = std::make_exception_ptr(ServiceLedgerTradeError::refused("request_expired"));
            },
            "Trading needs attention: The trade request expired.", { "cancelTrade" }, std::nullopt },
        { "the acceptance reply lost", incoming, Answer::accept,
            [](auto& w) {
                w.hub->acceptFailure = std::make_exception_ptr(ServiceLedgerTradeError::network(7));
            },
            unconfirmedHold, { "acceptTrade" }, std::nullopt },
        { "the delivery did not finish", incoming, Answer::accept,
            [](auto& w) {
                w.hub->acceptFailure
                    = std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::recoveryRequired));
            },
            unconfirmedHold, { "acceptTrade" }, std::nullopt },
        { "accepted without the presence lease", incoming, Answer::accept, [](auto& w) { disconnect(w); },
            "Trading needs attention: Your save connection changed. Retry before accepting or sending a "
            "trade.",
            {}, std::nullopt },
        { "declined", incoming, Answer::decline, [](auto&) {}, choosing, { "cancelTrade" }, false },
        { "declined without the presence lease", incoming, Answer::decline,
            [](auto& w) {
                disconnect(w);
                w.hub->recovered = true;
                // The hub's recovery reconnects: its second call restores presence.
                w.hub->during = [&w] {
                    w.hub->during
                        = [&w] { w.services->snapshot.status = prylservices::PresenceStatus::connected; };
                };
            },
            choosing, { "cancelTrade", "retryTradeRecovery" }, false },
        { "declined, and the recovery did not finish", incoming, Answer::decline,
            [](auto& w) { disconnect(w); }, unconfirmedHold, { "cancelTrade", "retryTradeRecovery" },
            std::nullopt },
        { "the decline refused as a conflict", incoming, Answer::decline,
            [](auto& w) {
                w.hub->answerFailure = std::make_exception_ptr(ServiceLedgerTradeError::httpStatus(409));
            },
            "Trading needs attention: The server refused this trade. A Pokémon may not exist in the other "
            "player's region, or a save changed. Check both Pokémon and try again.",
            { "cancelTrade" }, std::nullopt },
        { "the accepted review made stale by a poll meanwhile", incoming, Answer::accept,
            [](auto& w) {
                w.hub->acceptFailure
                    = std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::staleReview));
            },
            choosing, { "acceptTrade", "inspectTradeRequest", "acceptTrade" }, true },
        { "the declined review made stale by a poll meanwhile", incoming, Answer::decline,
            [](auto& w) {
                w.hub->answerFailure
                    = std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::staleReview));
            },
            choosing, { "cancelTrade", "inspectTradeRequest", "cancelTrade" }, false },
        // The requester withdrew the request as it was answered: it is no longer on the ledger.
        { "the accepted request withdrawn meanwhile", incoming, Answer::accept,
            [](auto& w) { withdrawnMeanwhile(w, w.hub->acceptFailure); }, choosing,
            { "acceptTrade", "inspectTradeRequest", "settleCancelledTrade" }, false },
        { "the declined request withdrawn meanwhile", incoming, Answer::decline,
            [](auto& w) { withdrawnMeanwhile(w, w.hub->answerFailure); }, choosing,
            { "cancelTrade", "inspectTradeRequest", "settleCancelledTrade" }, false },
        { "the decline reply lost", incoming, Answer::decline,
            [](auto& w) {
                w.hub->answerFailure = std::make_exception_ptr(ServiceLedgerTradeError::network(7));
            },
            unconfirmedHold, { "cancelTrade" }, std::nullopt },
        // The receiver's game saved, and the service admitted it, after the request was shown.
        { "declined after the game saved on", incoming, Answer::decline,
            [](auto& w) { ++w.hub->admission->head.revision; }, saving, { "cancelTrade" }, false },
        // The card is drawn again with what can be done now; nothing is sent.
        { "accepted after the game saved on", incoming, Answer::accept,
            [](auto& w) { ++w.hub->admission->head.revision; },
            "Trade request: Review both Pokémon before accepting.", { "canActOnTradeRequest" },
            std::nullopt },
        { "declined after the game was loaded anew", incoming, Answer::decline,
            [](auto& w) { ++w.selection.generation; }, changedHold, {}, std::nullopt },
        { "another screen opened while declining", incoming, Answer::decline,
            [](auto& w) { w.hub->during = [&w] { w.presentation = QUuid::createUuid(); }; }, changedHold,
            { "cancelTrade" }, std::nullopt },
        { "withdrawn", outgoing, Answer::cancel, [](auto&) {}, choosing, { "cancelTrade" }, false },
        { "the withdrawal reply lost", outgoing, Answer::cancel,
            [](auto& w) {
                w.hub->answerFailure = std::make_exception_ptr(ServiceLedgerTradeError::network(7));
            },
            unconfirmedHold, { "cancelTrade" }, std::nullopt },
        // The same request under a renewed review, which a poll drew again: the answer goes out on it.
        { "the review renewed by a poll", incoming, Answer::accept,
            [](auto& w) {
                w.hub->review->id = "0e5d8b1a-7c2f-4a6e-8d3b-9f1c2e4a5b6c";
                w.run(w.controller->poll());
                w.hub->calls.clear();
            },
            choosing, { "acceptTrade" }, true },
    };
    for (const auto& each : cases) {
        AnsweringWorld world(each.direction);
        each.arrange(world);
        world.run(world.press(each.answer));
        EXPECT_EQ(world.hub->calls, each.calls) << each.state;
        // A press of ACCEPT TRADE is kept before anything else, once, whatever follows, and ended once.
        EXPECT_EQ(world.hub->pressedAccepts.size(), each.answer == Answer::accept ? 1u : 0u) << each.state;
        EXPECT_EQ(world.hub->endedAcceptPresses, static_cast<int>(world.hub->pressedAccepts.size()))
            << each.state;
        if (each.exchanged) {
            ASSERT_TRUE(waitUntil([&] { return !world.finished.empty(); })) << each.state;
            EXPECT_EQ(world.finished, std::vector<bool> { *each.exchanged }) << each.state;
        }
        EXPECT_EQ(shownText(world.controller->model()), each.shown) << each.state;
        if (!each.exchanged)
            EXPECT_TRUE(world.finished.empty()) << each.state;
    }
}

// The player who ends a trade hears what they did: the receiver who accepted what each player received, as
// the request on the screen named it; the decliner and the requester who withdrew what they answered.
TEST(TradingAnswers, whoEndsATradeIsToldWhatTheyDid)
{
    using enum ServiceLedgerTradeDirection;
    const struct {
        const char* state;
        ServiceLedgerTradeDirection direction;
        Answer answer;
        // Whether the other player withdrew the request as this one answered it.
        bool withdrawn;
        std::vector<std::string> exchange;
        std::vector<std::string> words;
    } cases[] = {
        { "accepted", incoming, Answer::accept, false,
            { "You received ABCDEFGHIJ and Misty received ABCDEFGHIJ." }, {} },
        { "declined", incoming, Answer::decline, false, {}, { "You declined Misty’s trade request." } },
        { "withdrawn", outgoing, Answer::cancel, false, {}, { "You withdrew your trade request to Misty." } },
        { "accepted as Misty withdrew it", incoming, Answer::accept, true, {},
            { "Misty withdrew the trade request." } },
        { "declined as Misty withdrew it", incoming, Answer::decline, true, {},
            { "Misty withdrew the trade request." } },
    };
    for (const auto& each : cases) {
        AnsweringWorld world(each.direction);
        if (each.withdrawn)
            withdrawnMeanwhile(
                world, each.answer == Answer::accept ? world.hub->acceptFailure : world.hub->answerFailure);
        std::vector<std::string> exchange;
        world.controller->onTradeExchange = [&](std::string word) { exchange.push_back(std::move(word)); };
        // Without the game's names the screen cannot tell what the named Pokémon arrive as.
        const auto& shown = *world.controller->model().snapshot().request;
        EXPECT_FALSE(shown.requested.arrivesAs || shown.offered.arrivesAs) << each.state;
        world.run(world.press(each.answer));
        ASSERT_TRUE(waitUntil([&] { return !world.finished.empty(); })) << each.state;
        EXPECT_EQ(exchange, each.exchange) << each.state;
        EXPECT_EQ(world.words, each.words) << each.state;
    }
}

// A failed poll drops the review of the request on the card, and the ledger renews it at the next look. An
// answer goes out once, on the renewed review: after the next poll drew the card again (under the id it had,
// without announcing the request again), or pressed before, when the hub refuses the dropped review and the
// answer takes the renewed one.
TEST(TradingAnswers, aCardWhoseReviewWasRenewedIsAnsweredOnceOnTheRenewedReview)
{
    constexpr const char* renewed = "0e5d8b1a-7c2f-4a6e-8d3b-9f1c2e4a5b6c";
    for (const auto answer : { Answer::accept, Answer::decline })
        for (const bool drawnAgain : { true, false }) {
            SCOPED_TRACE(std::string(answer == Answer::accept ? "accepted" : "declined")
                + (drawnAgain ? " on the card drawn again" : " before the next poll"));
            AnsweringWorld world(ServiceLedgerTradeDirection::incoming);
            int announced = 0;
            world.controller->onIncomingRequest = [&](std::string, std::string) -> QCoro::Task<> {
                ++announced;
                co_return;
            };
            auto& model = world.controller->model();
            const auto card = model.snapshot().request->id;
            const auto drawn = model.snapshot().id;
            const auto dropped = world.hub->review->id;
            world.hub->inspectFailure = std::make_exception_ptr(ServiceLedgerTradeError::network(7));
            world.now += std::chrono::seconds(2);
            world.run(world.controller->poll());
            world.hub->inspectFailure = nullptr;
            world.hub->review->id = renewed;
            const char* call = answer == Answer::accept ? "acceptTrade" : "cancelTrade";
            Calls calls { call };
            std::vector<std::string> answeredOn { renewed };
            if (drawnAgain) {
                world.now += std::chrono::seconds(2);
                world.run(world.controller->poll());
                EXPECT_NE(model.snapshot().id, drawn) << "drawn again";
                ASSERT_TRUE(model.snapshot().request);
                EXPECT_EQ(model.snapshot().request->id, card) << "the card of the same request keeps its id";
            } else {
                (answer == Answer::accept ? world.hub->acceptFailure : world.hub->answerFailure)
                    = std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::staleReview));
                calls = { call, "inspectTradeRequest", call };
                answeredOn = { dropped, renewed };
            }
            EXPECT_EQ(announced, 0);

            world.hub->calls.clear();
            world.run(world.press(answer));
            std::vector<std::string> ids;
            for (const auto& review : world.hub->answered)
                ids.push_back(review.id);
            EXPECT_EQ(ids, answeredOn);
            EXPECT_EQ(world.hub->calls, calls);
            ASSERT_TRUE(waitUntil([&] { return !world.finished.empty(); }));
            EXPECT_EQ(world.finished, std::vector<bool> { answer == Answer::accept });
        }
}

// A card drawn before the receiver's game saved on, which the service admitted, is drawn again by the next
// poll offering the decline alone; the decline goes out on the admitted save of the moment.
TEST(TradingAnswers, aCardDrawnBeforeALaterSaveOffersTheDeclineAlone)
{
    AnsweringWorld world(ServiceLedgerTradeDirection::incoming);
    auto& model = world.controller->model();
    ASSERT_TRUE(model.canAccept());
    ++world.hub->admission->head.revision;
    // The hub no longer holds the request's saved baseline.
    world.hub->standing = prylsavecoordinator::TradeRequestStanding::unavailable;
    world.now += std::chrono::seconds(2);
    world.run(world.controller->poll());
    ASSERT_TRUE(model.snapshot().request);
    EXPECT_FALSE(model.canAccept());
    EXPECT_TRUE(model.canDecline());
    EXPECT_EQ(model.snapshot().request->detail,
        "Your game has changed since this request was made, so it can no longer be accepted. You can decline "
        "it.");

    world.hub->calls.clear();
    world.run(world.press(Answer::decline));
    EXPECT_EQ(world.hub->calls, Calls { "cancelTrade" });
    ASSERT_TRUE(waitUntil([&] { return !world.finished.empty(); }));
    EXPECT_EQ(world.finished, std::vector<bool> { false });
}

// A receiver who played on since the request's save accepts: the hub refuses it before anything is
// committed, and the request is drawn again saying why ACCEPT cannot go on, for her to decline.
TEST(TradingAnswers, anAcceptRefusedForAGamePlayedOnDrawsTheRequestAgainSayingWhy)
{
    AnsweringWorld world(ServiceLedgerTradeDirection::incoming);
    auto& model = world.controller->model();
    ASSERT_TRUE(model.canAccept());
    world.hub->acceptFailure
        = std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::playedOnSinceSave));
    world.hub->standing = prylsavecoordinator::TradeRequestStanding::playedOnSinceSave;
    world.hub->calls.clear();
    world.run(world.press(Answer::accept));
    EXPECT_EQ(world.hub->calls, (Calls { "acceptTrade", "canActOnTradeRequest" }));
    ASSERT_TRUE(model.snapshot().request);
    EXPECT_FALSE(model.canAccept());
    EXPECT_TRUE(model.canDecline());
    EXPECT_EQ(model.snapshot().request->detail,
        TradeRequestError::text(TradeRequestError::Case::playedOnSinceSave));
    EXPECT_TRUE(world.finished.empty()) << "the menu stays for the decline";
}

TEST(TradingAnswers, acceptingTwiceAcceptsOnce)
{
    AnsweringWorld world(ServiceLedgerTradeDirection::incoming);
    auto& model = world.controller->model();
    world.hub->hold();
    auto first = model.acceptRequest();
    auto second = model.acceptRequest();
    world.hub->release();
    world.run(std::move(first));
    world.run(std::move(second));
    ASSERT_TRUE(waitUntil([&] { return !world.finished.empty(); }));
    EXPECT_EQ(world.hub->calls, Calls { "acceptTrade" });
    EXPECT_EQ(world.finished, std::vector<bool> { true });
}

// The recovery retry from a screen holding for it: what the hub is asked and where the screen ends.
TEST(TradingRetry, retryingLooksForARequestThenRecovers)
{
    const auto recoveryPending
        = std::make_exception_ptr(TradeRequestError(TradeRequestError::Case::recoveryRequired));
    const struct {
        const char* state;
        std::function<void(AnsweringWorld&)> arrange;
        std::string shown;
        Calls calls;
        std::optional<bool> exchanged;
    } cases[] = {
        { "a request waits",
            [](auto& w) { w.hub->review = w.request(ServiceLedgerTradeDirection::incoming); },
            "Trade request: Review both Pokémon before accepting.",
            { "inspectTradeRequest", "canActOnTradeRequest" }, std::nullopt },
        { "a committed trade to finish",
            [&](auto& w) {
                w.hub->inspectFailure = recoveryPending;
                w.hub->recovered = true;
            },
            choosing, { "inspectTradeRequest", "retryTradeRecovery" }, true },
        { "a recovery that does not finish", [&](auto& w) { w.hub->inspectFailure = recoveryPending; },
            unconfirmedHold, { "inspectTradeRequest", "retryTradeRecovery" }, std::nullopt },
        { "recovered onto the prepared party", [](auto& w) { w.hub->recovered = true; }, choosing,
            { "inspectTradeRequest", "retryTradeRecovery", "inspectTradeRequest" }, std::nullopt },
        { "recovered before the party was prepared",
            [](auto& w) {
                w.hub->recovered = true;
                w.hub->baseline.reset();
            },
            choosing,
            { "inspectTradeRequest", "retryTradeRecovery", "inspectTradeRequest", "inspectTradeRequest",
                "prepareLocalTradePicker:misty" },
            std::nullopt },
        { "recovered while the game is offline",
            [](auto& w) {
                w.hub->recovered = true;
                w.services->policy = prylservices::QuorServices::SavePolicy::offline;
            },
            changedHold, { "inspectTradeRequest", "retryTradeRecovery" }, std::nullopt },
        { "the ledger reply lost",
            [](auto& w) {
                w.hub->inspectFailure = std::make_exception_ptr(ServiceLedgerTradeError::network(7));
            },
            unconfirmedHold, { "inspectTradeRequest" }, std::nullopt },
        { "the ledger asking to slow down",
            [](auto& w) {
                w.hub->inspectFailure = std::make_exception_ptr(ServiceLedgerTradeError::httpStatus(429));
            },
            unconfirmedHold, { "inspectTradeRequest" }, std::nullopt },
        { "the save hub gone", [](auto& w) { w.hub.reset(); }, changedHold, {}, std::nullopt },
    };
    for (const auto& each : cases) {
        AnsweringWorld world(std::nullopt);
        // The screen holds for recovery while presence reconnects.
        disconnect(world);
        world.run(world.controller->refresh());
        ASSERT_TRUE(world.controller->model().showsRecoveryRetry()) << each.state;
        world.services->snapshot.status = prylservices::PresenceStatus::connected;
        world.hub->calls.clear();
        each.arrange(world);
        world.run(world.controller->model().retry());
        EXPECT_EQ(world.hub ? world.hub->calls : Calls(), each.calls) << each.state;
        if (each.exchanged) {
            ASSERT_TRUE(waitUntil([&] { return !world.finished.empty(); })) << each.state;
            EXPECT_EQ(world.finished, std::vector<bool> { *each.exchanged }) << each.state;
        }
        EXPECT_EQ(shownText(world.controller->model()), each.shown) << each.state;
    }
}

} // namespace
} // namespace quorhost::testing
