/*
 * Drives the trading screen's controller through reviewing and sending a trade, against a scripted
 * hub that records the calls it receives. A test opens a QuotingWorld and chooses a trade, bends
 * the world or the hub's replies, runs the model's task, then compares the visible text and the
 * recorded calls. Order matters: the change usually comes after the choice, so that the choice
 * itself was valid, and the sending table clears the recorded calls after the review so that they
 * cover the send alone. The tables pin down which failures withdraw the preparation, which stop
 * before the hub is asked, and which quotes need the player's explicit consent.
 */
#include "QuorHost/tests/TradingControllerFixture.hpp"

#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "tests/support/RunTask.hpp"

#include <algorithm>
#include <functional>

namespace quorhost::testing {
namespace {

using prylsavecoordinator::TradePreparationError;
using prylsavecoordinator::TradePreparationProgress;
using pryltrade::ServiceLedgerTradeError;
using pryltrade::ServiceLedgerTradeTranslation;
using testsupport::waitUntil;
using Calls = std::vector<std::string>;

// Expected texts join the kind of state and its message, so a comparison with shownText fails if
// the right words appear in the wrong state. This one belongs to a quote that matches the choice
// and brings no changes to approve.
constexpr const char* verified
    = "quote: The server verified these saved Pokémon. Confirm to send the request.";
// Expected when the quote disagrees with the choice on the save head, the player, a slot or a
// Pokémon and no translation accounts for the difference.
constexpr const char* partyChanged
    = "Trading needs attention: Party details changed. Refresh the players and choose again.";
// Shared by quoting and confirming: a 409 gives no reason to pass on, unlike refused(), whose text
// ends up in the message.
constexpr const char* refused409
    = "Trading needs attention: The server refused this trade. A Pokémon may not exist "
      "in the other player's region, or a save changed. Check both Pokémon and try "
      "again.";
// Expected from both reviewing and sending while presence reconnects, in each case with no hub
// call made.
constexpr const char* leaseLost
    = "Trading needs attention: Your save connection changed. Retry before accepting or sending a trade.";
constexpr const char* interrupted
    = "error: The request was interrupted. Check the trade status before trying again.";
constexpr const char* sent = "Request sent: Waiting for the other player to respond.";

// The calls of a review that succeeds at once. In misty:0:1 the first number is the player's own
// slot and the second is Misty's, matching ownParty[0] and party[1] in the quote that results.
const Calls prepared = { "startTradePreparation:misty", "quoteTrade:misty:0:1" };
// Confirming, then showing the request that was reserved.
const Calls confirmed = { "confirmTrade", "canActOnTradeRequest" };

// Takes the first list by value, so appending leaves the shared constants prepared and confirmed
// untouched for the other cases.
Calls with(Calls calls, const std::vector<std::string>& more)
{
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
}

// Edits the hub's stored reply in place, so it has to run before the review that fetches the
// quote. Starting from the good reply means a case differs from success in just the field it
// changes.
void changeQuote(QuotingWorld& world, const std::function<void(pryltrade::ServiceLedgerTradeQuote&)>& change)
{
    change(world.hub->quoteReply->quote);
}

// What reviewing the chosen trade shows, and what it asked of the hub, for each state of the world.
TEST(TradingQuote, reviewingAChoiceShowsTheServersQuoteOrWhyNot)
{
    // Calls are compared as a whole and in order, so a missing cancellation fails a case as surely
    // as an extra quote. The four cases with no calls are caught by local checks before the hub is
    // asked for anything.
    const struct {
        const char* state;
        std::function<void(QuotingWorld&)> arrange;
        std::string shown;
        Calls calls;
        // Looked at only when the review leaves a quote, so failing cases can keep the default.
        bool needsConfirmation = false;
    } cases[] = {
        { "ready at once", [](auto&) {}, verified, prepared },
        { "waiting, then ready",
            [](auto& w) {
                // The first entry answers startTradePreparation and the next one answers the poll,
                // which is why two entries give exactly one pollTradePreparation.
                w.hub->progress = { TradePreparationProgress::waiting(w.preparation()), w.ready() };
            },
            verified, { "startTradePreparation:misty", "pollTradePreparation", "quoteTrade:misty:0:1" } },
        { "a preparation with another player",
            [](auto& w) { w.hub->progress = { TradePreparationProgress::waiting(w.preparation("brock")) }; },
            unconfirmedHold, { "startTradePreparation:misty", "cancelTradePreparation" } },
        { "the preparation became a request elsewhere",
            [](auto& w) {
                // A consumed preparation is already spent: the review neither quotes it nor
                // cancels it, and the outcome is held as unconfirmed.
                auto consumed = w.preparation();
                consumed.state = pryltrade::ServiceLedgerTradePreparationState::consumed;
                w.hub->progress = { TradePreparationProgress::finished(consumed) };
            },
            unconfirmedHold, { "startTradePreparation:misty" } },
        { "the preparation reply lost",
            [](auto& w) {
                // With the reply lost there is no preparation in hand to cancel, so the start is
                // the only call and the screen reports an unconfirmed outcome.
                w.hub->startFailure = std::make_exception_ptr(ServiceLedgerTradeError::network(7));
            },
            unconfirmedHold, { "startTradePreparation:misty" } },
        { "the game not ready to trade",
            [](auto& w) {
                w.hub->startFailure
                    = std::make_exception_ptr(TradePreparationError(TradePreparationError::Case::ineligible));
            },
            "Trading needs attention: The game is not ready to trade yet. Finish the current dialogue or "
            "battle, then try Trade again.",
            { "startTradePreparation:misty" } },
        { "the quote refused",
            [](auto& w) {
                // By the time a quote fails the preparation exists, so this and the other quote
                // failures expect a cancellation after the two usual calls.
                w.hub->quoteFailure
                    = std::make_exception_ptr(ServiceLedgerTradeError::refused("mail is held"));
            },
            "Trading needs attention: Trade not possible: mail is held.",
            with(prepared, { "cancelTradePreparation" }) },
        { "the quote refused as a conflict",
            [](auto& w) {
                w.hub->quoteFailure = std::make_exception_ptr(ServiceLedgerTradeError::httpStatus(409));
            },
            refused409, with(prepared, { "cancelTradePreparation" }) },
        { "the quote reply lost",
            [](auto& w) {
                // A lost quote reply is held as unconfirmed instead of being shown as a refusal,
                // yet the preparation is still withdrawn.
                w.hub->quoteFailure = std::make_exception_ptr(ServiceLedgerTradeError::network(7));
            },
            unconfirmedHold, with(prepared, { "cancelTradePreparation" }) },
        { "quoted on another save head",
            [](auto& w) { changeQuote(w, [](auto& q) { ++q.baseline.revision; }); }, partyChanged,
            with(prepared, { "cancelTradePreparation" }) },
        { "quoted for another own Pokémon",
            [&](auto& w) { changeQuote(w, [&](auto& q) { q.given = w.own(1); }); }, partyChanged,
            with(prepared, { "cancelTradePreparation" }) },
        { "quoted with another player",
            [](auto& w) { changeQuote(w, [](auto& q) { q.peer.scope.playerID = "brock"; }); }, partyChanged,
            with(prepared, { "cancelTradePreparation" }) },
        { "another species arrives",
            [](auto& w) {
                // The chosen Pokémon is number 7, so an 8 with no translation to explain it counts
                // as a changed party. The same species change is accepted further down, where a
                // translation comes with it.
                changeQuote(
                    w, [](auto& q) { q.incoming = QuotingWorld::incoming([](auto& f) { f.species = 8; }); });
            },
            partyChanged, with(prepared, { "cancelTradePreparation" }) },
        { "another level arrives",
            [](auto& w) {
                // The level goes from 5 to 9 with nothing in the quote to explain it, so it is
                // rejected just like a changed species.
                changeQuote(
                    w, [](auto& q) { q.incoming = QuotingWorld::incoming([](auto& f) { f.level = 9; }); });
            },
            partyChanged, with(prepared, { "cancelTradePreparation" }) },
        { "quoted for other slots", [](auto& w) { changeQuote(w, [](auto& q) { q.peerSlot = 0; }); },
            partyChanged, with(prepared, { "cancelTradePreparation" }) },
        { "her card shows the moves in another order",
            [](auto& w) {
                // Species and level still match, so the party check passes and only the comparison
                // with her card fails, which has its own message. The same four moves in a
                // different order are enough.
                changeQuote(w, [](auto& q) {
                    q.incoming = QuotingWorld::incoming([](auto& f) { f.moves = { 45, 84, 0, 0 }; });
                });
            },
            "Trading needs attention: This Pokémon’s details changed. Refresh and review it again.",
            with(prepared, { "cancelTradePreparation" }) },
        { "translated within the region",
            [](auto& w) {
                // The translation makes the species change from 7 to 8 acceptable, but the player
                // has to confirm it. With the same region at both ends, the notes are headed as
                // changes on arrival and not as a translation between regions.
                changeQuote(w, [](auto& q) {
                    q.incoming = QuotingWorld::incoming([](auto& f) { f.species = 8; });
                    q.translation
                        = ServiceLedgerTradeTranslation { "kanto", "kanto", { "nickname cleared" } };
                });
            },
            "quote: Arrives as: Pokémon #8  Level 5\nChanges on arrival:\n• nickname cleared\nReview the "
            "changes above, then send the request.",
            prepared, true },
        { "from another game, untranslated",
            [](auto& w) {
                // A different game alone is enough to require confirmation, even without a
                // translation. There are no notes to list, so the text goes straight from the
                // arriving Pokémon to the review prompt.
                changeQuote(
                    w, [](auto& q) { q.peer.scope.romSHA1 = pryltrade::ServiceLedgerTradeROMs::emerald; });
            },
            "quote: Arrives as: Pokémon #7  Level 5\nReview the changes above, then send the request.",
            prepared, true },
        { "a translation noting the level",
            [](auto& w) {
                // A level change passes when a note accounts for it: the level moves from 5 to 9
                // and the note reads "level 9 on arrival".
                changeQuote(w, [](auto& q) {
                    q.incoming = QuotingWorld::incoming([](auto& f) { f.level = 9; });
                    q.translation
                        = ServiceLedgerTradeTranslation { "kanto", "hoenn", { "level 9 on arrival" } };
                });
            },
            "quote: Arrives as: Pokémon #7  Level 9\nTranslated from Classic Kanto to Classic Hoenn:\n• "
            "level "
            "9 on arrival\nReview the changes above, then send the request.",
            prepared, true },
        { "a translation whose note only looks like a level",
            [](auto& w) {
                // The same change from 5 to 9 with near misses: one note has a capital letter and
                // the other lacks the space. Neither accounts for the new level, so a translation
                // being present does not excuse it.
                changeQuote(w, [](auto& q) {
                    q.incoming = QuotingWorld::incoming([](auto& f) { f.level = 9; });
                    q.translation
                        = ServiceLedgerTradeTranslation { "kanto", "hoenn", { "Level 9", "level9" } };
                });
            },
            partyChanged, with(prepared, { "cancelTradePreparation" }) },
        { "she left the overworld",
            [](auto& w) { w.services->snapshot.peers[0].position.inOverworld = false; }, changedHold, {} },
        { "her slot changed level", [](auto& w) { w.services->snapshot.peers[0].position.party[1] = "7:6"; },
            changedHold, {} },
        { "her only entry plays an untradeable game",
            [](auto& w) { w.services->snapshot.peers[0].romID = std::string(40, 'a'); }, changedHold, {} },
        { "presence reconnecting",
            [](auto& w) { w.services->snapshot.status = prylservices::PresenceStatus::reconnecting; },
            leaseLost, {} },
        { "a sign-in while quoting", [](auto& w) { w.hub->during = [&w] { ++w.services->revision; }; },
            changedHold, { "startTradePreparation:misty", "cancelTradePreparation" } },
        { "the save session reset while quoting",
            [](auto& w) { w.hub->during = [&w] { w.controller->invalidate(); }; },
            "Loading trade: Checking for trade requests…", { "startTradePreparation:misty" } },
        { "the screen closed while quoting",
            [](auto& w) { w.hub->during = [&w] { w.controller->cancelUnsentPreparation(*w.presentation); }; },
            interrupted, { "startTradePreparation:misty", "cancelTradePreparation" } },
    };
    for (const auto& each : cases) {
        // A new world for each case keeps calls, replies and revisions from leaking into the next
        // one. It also outlives the run, which the hooks stored in during rely on, as they capture
        // it by reference.
        QuotingWorld world;
        world.open();
        world.choose();
        // Applied after choosing, so the selection was valid when made and the review has to
        // notice the change itself. A during hook goes further and acts while a hub call is under
        // way: a sign-in there stops the review before it asks for a quote.
        each.arrange(world);
        auto& model = world.controller->model();
        world.run(model.reviewSelection());
        EXPECT_EQ(shownText(model), each.shown) << each.state;
        // The screen's closing withdraws the preparation once the action has settled.
        EXPECT_TRUE(waitUntil([&] { return world.hub->calls == each.calls; }))
            << each.state << ": " << ::testing::PrintToString(world.hub->calls);
        // Failed reviews leave no quote, so the flag is checked only where there is one to read.
        if (model.quote())
            EXPECT_EQ(model.quote()->needsConfirmation, each.needsConfirmation) << each.state;
    }
}

// The service's refusal of the picks is its last word, so no retry asks for them again; a lost reply may be
// retried.
TEST(TradingQuote, onlyAFailureTheServiceDidNotDecideOffersARetry)
{
    // Both failures strike at the same step, the quote, so the kind of error is all that decides
    // whether a retry is offered.
    const struct {
        const char* state;
        std::exception_ptr failure;
        bool retry;
    } cases[] = {
        { "refused", std::make_exception_ptr(ServiceLedgerTradeError::refused("mail is held")), false },
        { "reply lost", std::make_exception_ptr(ServiceLedgerTradeError::network(7)), true },
    };
    for (const auto& each : cases) {
        QuotingWorld world;
        world.open();
        world.choose();
        world.hub->quoteFailure = each.failure;
        auto& model = world.controller->model();
        world.run(model.reviewSelection());
        EXPECT_EQ(model.showsRecoveryRetry(), each.retry) << each.state;
    }
}

TEST(TradingQuote, aQuoteShowsTheChosenRowsUnderTheServersId)
{
    QuotingWorld world;
    world.open();
    world.choose();
    auto& model = world.controller->model();
    world.run(model.reviewSelection());
    // Has to be an assertion that ends the test, since the next line dereferences the quote.
    ASSERT_TRUE(model.quote());
    const auto& quote = *model.quote();
    EXPECT_EQ(quote.id, QUuid("3d0f4b8e-2c1a-4f5e-9b7d-6a8c0e1f2a3b"));
    EXPECT_EQ(quote.peerName, "Misty");
    // Offered and requested are compared with whole rows of the snapshot, so the quote must show
    // what the player picked, at slots 0 and 1.
    EXPECT_EQ(quote.offered, model.snapshot().ownParty[0]);
    EXPECT_EQ(quote.requested, model.snapshot().nearbyPlayers[0].party[1]);
    EXPECT_EQ(world.sleeps, 0) << "a ready preparation is not waited for";
}

// Without a card for her Pokémon, the service's word is all the screen has.
TEST(TradingQuote, aPokemonWithoutACardIsTakenAsQuoted)
{
    QuotingWorld world;
    // Cleared before opening, so no step from the player list onwards has a card to compare with.
    world.services->snapshot.peers[0].position.partyDetails.clear();
    world.open();
    world.choose();
    // The same reordered moves are rejected in the first table, where her card contradicts them.
    // Species and level are left alone, as those would still be checked against the party.
    world.hub->quoteReply->quote.incoming = QuotingWorld::incoming([](auto& f) {
        f.moves = { 45, 84, 0, 0 };
    });
    world.run(world.controller->model().reviewSelection());
    EXPECT_EQ(shownText(world.controller->model()), verified);
}

// A waiting preparation is looked at again once a second until both players are ready.
TEST(TradingQuote, aWaitingPreparationIsPolledEverySecond)
{
    QuotingWorld world;
    world.open();
    world.choose();
    const auto waiting = TradePreparationProgress::waiting(world.preparation());
    // The first waiting entry answers the start and the remaining three answer polls, the last of
    // them ready. That gives three polls, each after a one-second wait, so three seconds in all.
    world.hub->progress = { waiting, waiting, waiting, world.ready() };
    // Taken after opening and choosing, so only the review's own waiting is measured. The exact
    // comparison below also rules out a wait after the ready reply.
    const auto start = world.now;
    world.run(world.controller->model().reviewSelection());
    EXPECT_EQ(shownText(world.controller->model()), verified);
    EXPECT_EQ(std::ranges::count(world.hub->calls, "pollTradePreparation"), 3);
    EXPECT_EQ(world.now - start, std::chrono::seconds(3));
}

// A preparation the other player ended finishes the presentation without an exchange; one she called off
// once her game was ready for it says so over the game, and one cancelled before (as her device ends one
// made for a save her game no longer plays) that it could not start.
TEST(TradingQuote, aPreparationThatEndedFinishesWithoutAnExchange)
{
    using State = pryltrade::ServiceLedgerTradePreparationState;
    // The two cancelled rows differ only in whether her side was marked ready, and that alone
    // selects the wording. An expired preparation finishes without any words.
    const struct {
        State state;
        bool herGameReady;
        std::vector<std::string> told;
    } cases[] = {
        { State::expired, false, {} },
        { State::cancelled, true, { "Misty called off the trade." } },
        { State::cancelled, false, { "Your trade with Misty could not start." } },
    };
    for (const auto& each : cases) {
        // The expired row has no words, and calling front() on an empty vector is undefined, so it
        // gets a fixed label.
        SCOPED_TRACE(each.told.empty() ? "expired" : each.told.front());
        QuotingWorld world;
        world.open();
        world.choose();
        // Listening starts before the review, because the review is what brings the outcome about.
        world.hearOutcomes();
        auto ended = world.preparation();
        ended.state = each.state;
        // Readiness is recorded by copying the recipient into toReady; leaving it alone stands for
        // a game that was not ready yet.
        if (each.herGameReady)
            ended.toReady = ended.to;
        world.hub->progress = { TradePreparationProgress::finished(ended) };
        world.run(world.controller->model().reviewSelection());
        EXPECT_FALSE(world.controller->model().quote());
        // A preparation that is already over is neither polled, quoted nor cancelled.
        EXPECT_EQ(world.hub->calls, Calls { "startTradePreparation:misty" });
        // The outcome may arrive after the review's task has returned, so it is waited for. The
        // single false checked next means one finish, without an exchange.
        ASSERT_TRUE(waitUntil([&] { return !world.finished.empty(); }));
        EXPECT_EQ(world.finished, std::vector<bool> { false });
        EXPECT_EQ(world.words, each.told);
    }
}

TEST(TradingQuote, reviewingTwiceQuotesOnce)
{
    QuotingWorld world;
    world.open();
    world.choose();
    auto& model = world.controller->model();
    // Held before both reviews and released after them, so the second is requested while the first
    // cannot yet have its answer. Two independent reviews would record four calls instead of the
    // two in prepared.
    world.hub->hold();
    auto first = model.reviewSelection();
    auto second = model.reviewSelection();
    world.hub->release();
    world.run(std::move(first));
    // The second task is run to its end as well, so that any calls it made would be in the list
    // compared below.
    world.run(std::move(second));
    EXPECT_EQ(world.hub->calls, prepared);
    EXPECT_EQ(shownText(model), verified);
}

// What sending the quote under review shows, and what it asked of the hub.
TEST(TradingSend, sendingTheQuoteReservesTheRequestOnce)
{
    // Calls here cover the send alone. None of the failures expects cancelTradePreparation, unlike
    // a failed quote, and canActOnTradeRequest follows only a confirmation that went through.
    const struct {
        const char* state;
        std::function<void(QuotingWorld&)> arrange;
        std::string shown;
        Calls calls;
    } cases[] = {
        { "confirmed", [](auto&) {}, sent, confirmed },
        { "the confirmation refused",
            [](auto& w) {
                w.hub->confirmFailure = std::make_exception_ptr(ServiceLedgerTradeError::refused("expired"));
            },
            "Trading needs attention: Trade not possible: expired.", { "confirmTrade" } },
        { "the confirmation refused as a conflict",
            [](auto& w) {
                w.hub->confirmFailure = std::make_exception_ptr(ServiceLedgerTradeError::httpStatus(409));
            },
            refused409, { "confirmTrade" } },
        { "the confirmation reply lost",
            [](auto& w) {
                // The request may or may not have been reserved, so the result is held as
                // unconfirmed and confirmTrade is not repeated.
                w.hub->confirmFailure = std::make_exception_ptr(ServiceLedgerTradeError::network(7));
            },
            unconfirmedHold, { "confirmTrade" } },
        { "presence reconnecting",
            [](auto& w) { w.services->snapshot.status = prylservices::PresenceStatus::reconnecting; },
            leaseLost, {} },
        { "she left the overworld",
            [](auto& w) { w.services->snapshot.peers[0].position.inOverworld = false; }, changedHold, {} },
        { "the save uploaded since the quote", [](auto& w) { ++w.hub->admission->head.revision; },
            changedHold, {} },
        { "a sign-in while confirming", [](auto& w) { w.hub->during = [&w] { ++w.services->revision; }; },
            changedHold, { "confirmTrade" } },
        { "the save session reset while confirming",
            [](auto& w) { w.hub->during = [&w] { w.controller->invalidate(); }; },
            "Loading trade: Checking for trade requests…", { "confirmTrade" } },
    };
    for (const auto& each : cases) {
        QuotingWorld world;
        world.open();
        world.choose();
        auto& model = world.controller->model();
        world.run(model.reviewSelection());
        // Makes sure a good quote is on show first; otherwise a failed review could pass for a
        // failed send.
        ASSERT_EQ(shownText(model), verified) << each.state;
        world.hub->calls.clear();
        // Arranged after the review, so the quote was right when shown and sending has to check
        // the world again. A save head that has since moved on by one revision, for instance,
        // stops the send before confirmTrade.
        each.arrange(world);
        world.run(model.sendRequest());
        EXPECT_EQ(shownText(model), each.shown) << each.state;
        EXPECT_EQ(world.hub->calls, each.calls) << each.state;
        // The confirmation must carry the very id and quote that were reviewed, not a rebuilt
        // version. Cases stopped before confirming have nothing in the list, so the loop passes
        // over them.
        for (const auto& review : world.hub->confirmed) {
            EXPECT_EQ(review.id, world.hub->quoteReply->id) << each.state;
            EXPECT_EQ(review.quote, world.hub->quoteReply->quote) << each.state;
        }
    }
}

TEST(TradingSend, theSentRequestIsShownForWithdrawal)
{
    QuotingWorld world;
    world.open();
    world.choose();
    auto& model = world.controller->model();
    world.run(model.reviewSelection());
    world.run(model.sendRequest());
    ASSERT_TRUE(model.snapshot().request);
    // The request on show takes its id from the confirmation's reply, and the reviewed quote is
    // gone by then, so it cannot be sent a second time.
    EXPECT_EQ(model.snapshot().request->id, world.hub->confirmReply->id);
    EXPECT_TRUE(model.canCancel());
    EXPECT_FALSE(model.quote());
}

TEST(TradingSend, sendingTwiceReservesOnce)
{
    QuotingWorld world;
    world.open();
    world.choose();
    auto& model = world.controller->model();
    world.run(model.reviewSelection());
    world.hub->calls.clear();
    // The hub is held only now, since the review before it needed its answers. Both sends are then
    // requested before the first can complete, and a second reservation would show up as another
    // confirmTrade.
    world.hub->hold();
    auto first = model.sendRequest();
    auto second = model.sendRequest();
    world.hub->release();
    world.run(std::move(first));
    world.run(std::move(second));
    EXPECT_EQ(world.hub->calls, confirmed);
    EXPECT_EQ(shownText(model), sent);
}

// A same-region choice goes out straight after its quote; a cross-region one waits for the player.
TEST(TradingSend, aSameRegionChoiceIsSentStraightAway)
{
    QuotingWorld world;
    world.open();
    world.choose();
    auto& model = world.controller->model();
    world.run(model.requestSelectedTrade());
    // One action runs the whole path: the two calls of the review, followed by the two of the
    // confirmation.
    EXPECT_EQ(world.hub->calls, with(prepared, confirmed));
    EXPECT_EQ(shownText(model), sent);

    QuotingWorld translated;
    translated.open();
    translated.choose();
    // The presence of a translation is enough to stop the automatic send, even with kanto at both
    // ends and no notes. The calls end at the quote, and canSend() shows that it is waiting for
    // the player.
    translated.hub->quoteReply->quote.translation = ServiceLedgerTradeTranslation { "kanto", "kanto", {} };
    translated.run(translated.controller->model().requestSelectedTrade());
    EXPECT_EQ(translated.hub->calls, prepared);
    EXPECT_TRUE(translated.controller->model().canSend());
}

} // namespace
} // namespace quorhost::testing
