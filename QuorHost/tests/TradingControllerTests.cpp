/*
 * Checks what the trade screen shows while loading, after reloads, on preparing and when its data
 * goes stale. A test arranges the scripted hub and services, runs an action to its end and reads
 * the model's snapshot, while the recorded hub calls show which work was not asked for. Changes in
 * the middle of an action are made through the hub's `during` hook, which fires inside the first
 * call that the action makes.
 */
#include "QuorHost/tests/TradingControllerFixture.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <algorithm>
#include <functional>

namespace quorhost::testing {
namespace {

using pryltrade::ServiceLedgerTradeDirection;
using Tone = QuorTradeStatus::Tone;

// The same sentence ends `changedHold`; here it is compared with the status detail alone, without
// the title.
constexpr const char* staleText
    = "Trading details changed. Refresh and check the request before trying again.";

// Whether the hub was asked for anything whose record starts with `call`.
bool called(const ScriptedTradingHub& hub, const std::string& call)
{
    // Matching by prefix finds records that carry arguments, so `prepareLocalTradePicker` matches
    // `prepareLocalTradePicker:misty`. It also matches longer names: `cancelTrade` would find
    // `cancelTradePreparation`.
    return std::ranges::any_of(hub.calls, [&](const auto& made) { return made.starts_with(call); });
}

using TradingController = TradingControllerTest;

// No action runs here, so this is the state a player sees before the first reload has answered.
TEST_F(TradingController, theScreenLoadsBeforeAnyTradeData)
{
    auto& model = controller->model();
    EXPECT_EQ(&model, &controller->model()) << "the model is built once";
    const auto& status = model.snapshot().status;
    // Comparing the whole status also pins the flags: refresh and retry are offered during
    // loading, but preparing and choosing are not.
    EXPECT_EQ(status,
        (QuorTradeStatus { .title = "Loading trade",
            .detail = "Checking for trade requests…",
            .tone = Tone::waiting,
            .canPrepare = false,
            .canChoose = false,
            .canRefresh = true,
            .canRetry = true,
            .returnToGameOnly = false }));
    EXPECT_TRUE(model.snapshot().ownParty.empty());
    EXPECT_TRUE(model.snapshot().nearbyPlayers.empty());
    EXPECT_FALSE(model.snapshot().request);
    EXPECT_TRUE(hub->calls.empty()) << "building the model asks the hub nothing";
}

// Each reset replaces the screen by a loading screen of its own, whatever it showed.
TEST_F(TradingController, invalidatingShowsAFreshLoadingScreen)
{
    // With a baseline the reload reaches the picker, which gives the reset a filled screen to
    // replace.
    hub->baseline = inputs.make();
    run(controller->refresh());
    ASSERT_EQ(controller->model().snapshot().status.title, "Choose a trade");
    const auto chosen = controller->model().snapshot().id;
    controller->invalidate();
    // The snapshots are copied, not referenced, because the next reset replaces what the model
    // holds.
    const auto first = controller->model().snapshot();
    controller->invalidate();
    const auto second = controller->model().snapshot();
    EXPECT_EQ(first.status.title, "Loading trade");
    EXPECT_TRUE(first.ownParty.empty() && first.nearbyPlayers.empty());
    // Loading screens look alike, so the id is what tells a new one from the one before. Work
    // begun on an older screen can be recognised by it.
    EXPECT_NE(first.id, chosen);
    EXPECT_NE(second.id, first.id);
    EXPECT_EQ(second.status, first.status);
}

// What a reload shows for the ledger, the prepared baseline and the connection: the status, the card's
// explanation and the answers it allows.
TEST_F(TradingController, aReloadShowsWhatTheLedgerAndConnectionAllow)
{
    // Shared by the picker and the request cases below, so both lose the connection in the same
    // way.
    const auto reconnecting
        = [](TradingWorld& t) { t.services->snapshot.status = prylservices::PresenceStatus::reconnecting; };
    const struct {
        const char* state;
        std::function<void(TradingWorld&)> arrange;
        const char* title;
        const char* detail;
        Tone tone;
        std::size_t ownRows;
        std::size_t players;
        // For a request card: its explanation and whether accept, decline and cancel are offered.
        const char* explanation;
        bool accept, decline, cancel;
    } cases[] = {
        { "baseline prepared", [](auto& t) { t.hub->baseline = t.inputs.make(); }, "Choose a trade",
            "Choose your Pokémon, then choose the Pokémon you want.", Tone::ready, 2, 1, nullptr, false,
            false, false },
        { "no baseline yet", [](auto&) {}, "Saving your game",
            "Your game saves and syncs automatically before choosing Pokémon.", Tone::waiting, 0, 1, nullptr,
            false, false, false },
        { "baseline of another session",
            [](auto& t) {
                t.hub->baseline = t.inputs.make();
                // The baseline was built from `inputs`, and the admission is a separate copy, so
                // only the admission moves to the other session. The mismatch has to read exactly
                // like having no baseline.
                t.hub->admission->sessionID = "session-2";
            },
            "Saving your game", "Your game saves and syncs automatically before choosing Pokémon.",
            Tone::waiting, 0, 1, nullptr, false, false, false },
        { "presence reconnecting",
            [&](auto& t) {
                t.hub->baseline = t.inputs.make();
                // The player's own two rows stay, since they come from the baseline, but misty is
                // hidden although the presence snapshot still lists her.
                reconnecting(t);
            },
            "Save connection required", "Retry to reconcile your save and reconnect before trading.",
            Tone::recovery, 2, 0, nullptr, false, false, false },
        { "incoming request",
            [](auto& t) { t.hub->review = t.request(ServiceLedgerTradeDirection::incoming); },
            "Trade request", "Review both Pokémon before accepting.", Tone::waiting, 0, 0,
            "This request uses the saved Pokémon shown here.", true, true, false },
        { "incoming request while reconnecting",
            [&](auto& t) {
                t.hub->review = t.request(ServiceLedgerTradeDirection::incoming);
                // Losing the connection takes away acceptance only; declining stays possible.
                reconnecting(t);
            },
            "Trade request", "Review both Pokémon before accepting.", Tone::waiting, 0, 0,
            "Acceptance needs the existing matching save connection. You can decline this request.", false,
            true, false },
        { "outgoing request",
            [](auto& t) { t.hub->review = t.request(ServiceLedgerTradeDirection::outgoing); }, "Request sent",
            "Waiting for the other player to respond.", Tone::waiting, 0, 0,
            "This request uses the saved Pokémon shown here.", false, false, true },
        // A decline needs no baseline: the player who saved past the request can still decline it.
        { "incoming request the hub cannot act on",
            [](auto& t) {
                t.hub->review = t.request(ServiceLedgerTradeDirection::incoming);
                t.hub->standing = prylsavecoordinator::TradeRequestStanding::unavailable;
            },
            "Trade request", "Review both Pokémon before accepting.", Tone::waiting, 0, 0,
            "Your game has changed since this request was made, so it can no longer be accepted. You can "
            "decline it.",
            false, true, false },
        { "outgoing request the hub cannot act on",
            [](auto& t) {
                t.hub->review = t.request(ServiceLedgerTradeDirection::outgoing);
                // Withdrawing depends on the saved baseline, so this card offers no answer at all,
                // whereas the incoming one above can still be declined.
                t.hub->standing = prylsavecoordinator::TradeRequestStanding::unavailable;
            },
            "Request sent", "Waiting for the other player to respond.", Tone::waiting, 0, 0,
            "This request’s saved baseline is unavailable. Wait for the request to expire or have the other "
            "player cancel it, then retry.",
            false, false, false },
        { "game without trading", [](auto& t) { t.selection.romSHA1 = std::string(40, 'a'); },
            "Trading needs attention", "Trading for this game is not available yet.", Tone::recovery, 0, 0,
            nullptr, false, false, false },
    };
    for (const auto& each : cases) {
        // A new world for each case keeps hub answers, presence and selection from leaking into
        // the next row.
        auto fresh = std::make_unique<TradingWorld>();
        // Arranging comes before the reload because the controller reads these fields while it
        // runs.
        each.arrange(*fresh);
        fresh->run(fresh->controller->refresh());
        const auto& model = fresh->controller->model();
        const auto& shown = model.snapshot();
        EXPECT_EQ(shown.status.title, each.title) << each.state;
        EXPECT_EQ(shown.status.detail, each.detail) << each.state;
        EXPECT_EQ(shown.status.tone, each.tone) << each.state;
        EXPECT_EQ(shown.ownParty.size(), each.ownRows) << each.state;
        EXPECT_EQ(shown.nearbyPlayers.size(), each.players) << each.state;
        // None of these states is a failed action: even the unsupported game is told through the
        // status, not the error line.
        EXPECT_FALSE(model.errorMessage()) << each.state << ": " << model.errorMessage().value_or("");
        // A null explanation marks a case without a card. This has to be an assertion because the
        // lines below dereference the request; a mismatch ends the whole test, while the
        // expectations above let the other cases go on.
        ASSERT_EQ(shown.request.has_value(), each.explanation != nullptr) << each.state;
        if (!shown.request)
            continue;
        EXPECT_EQ(shown.request->detail, std::optional<std::string>(each.explanation)) << each.state;
        EXPECT_EQ(shown.request->canAccept, each.accept) << each.state;
        EXPECT_EQ(shown.request->canDecline, each.decline) << each.state;
        EXPECT_EQ(shown.request->canCancel, each.cancel) << each.state;
        EXPECT_EQ(shown.request->peerName, "Misty") << each.state;
    }
}

// The card shows this player's side as offered and the other's as requested, whichever way it goes.
TEST_F(TradingController, aRequestCardShowsBothSidesFromThisPlayersView)
{
    for (const auto direction :
        { ServiceLedgerTradeDirection::incoming, ServiceLedgerTradeDirection::outgoing }) {
        // A fresh world for each direction, so the second card cannot be left over from the first.
        auto fresh = std::make_unique<TradingWorld>();
        fresh->hub->review = fresh->request(direction);
        fresh->run(fresh->controller->refresh());
        const auto& card = fresh->controller->model().snapshot().request;
        ASSERT_TRUE(card);
        EXPECT_EQ(card->id, "6f1c2f0e-8a51-4c7e-9a63-0d4e7b1c2a10");
        // The row ids name the role on the card, not the ledger side, so they stay the same when
        // the direction turns.
        EXPECT_EQ(card->offered.id, "request-own");
        EXPECT_EQ(card->requested.id, "request-peer");
        EXPECT_EQ(card->offered.speciesID, 25) << "this player gives species 25 either way";
        // Outgoing, player-1 is the ledger's `from` with slot 1; incoming, player-1 is its `to`
        // with slot 0. A card that mixed up the sides would show the other number.
        EXPECT_EQ(card->offered.slot, direction == ServiceLedgerTradeDirection::outgoing ? 1 : 0);
        EXPECT_EQ(card->requested.speciesID, 7);
        EXPECT_EQ(card->offered.speciesName, "Pokémon #25") << "no name tables are loaded";
        // The level is read from the same fixture record, so the test does not depend on which
        // level that record has.
        EXPECT_EQ(card->offered.levelText,
            "Level " + std::to_string(prylsavecoordinator::fixtures::monster(25).level()));
        // The rows only display the request; neither can be picked for another trade.
        EXPECT_FALSE(card->offered.canTrade || card->requested.canTrade);
        // The ledger keeps the expiry as seconds since the epoch, and the card has to turn it into
        // a time point without shifting it.
        EXPECT_EQ(card->expiresAt, std::chrono::system_clock::time_point(std::chrono::seconds(4102444800)));
    }
}

TEST_F(TradingController, preparingShowsAPendingRequestInsteadOfThePicker)
{
    // The first reload finds an empty ledger, so the screen offers to prepare. The request is
    // placed only afterwards, as if it arrived while the player was looking.
    run(controller->refresh());
    ASSERT_TRUE(controller->model().snapshot().status.canPrepare);
    hub->review = request(ServiceLedgerTradeDirection::incoming);
    // Preparing has to read the ledger again before it asks for a picker; relying on the earlier
    // reload would miss the request.
    run(controller->model().prepare());
    EXPECT_EQ(controller->model().snapshot().status.title, "Trade request");
    EXPECT_FALSE(called(*hub, "prepareLocalTradePicker"));
}

// A screen opened for nobody in particular has no one to prepare a trade with.
TEST_F(TradingController, preparingWithoutATargetPlayerIsStale)
{
    // A plain refresh names no player, unlike `open("misty")`, so the screen has no target
    // although misty is nearby.
    run(controller->refresh());
    run(controller->model().prepare());
    const auto& model = controller->model();
    EXPECT_EQ(model.snapshot().status.title, "Trading needs attention");
    EXPECT_EQ(model.snapshot().status.detail, staleText);
    EXPECT_FALSE(model.errorMessage()) << "the hold replaced the screen the failed action ran on";
    // The missing target has to be noticed before the hub is asked to build anything.
    EXPECT_FALSE(called(*hub, "prepareLocalTradePicker"));
}

// A sign-in while the ledger is read makes the reload stale: it shows the hold, not the old account's party.
TEST_F(TradingController, aReloadWhoseAccountChangedMeanwhileIsDropped)
{
    // Without the account change this baseline would fill the picker, so an empty party below
    // shows that the result was dropped.
    hub->baseline = inputs.make();
    // Raising the revision alone is enough: the player id stays the same, yet the credentials no
    // longer match those the reload started with.
    hub->during = [this] { ++services->revision; };
    run(controller->refresh());
    const auto& model = controller->model();
    EXPECT_EQ(model.snapshot().status.detail, staleText);
    EXPECT_TRUE(model.snapshot().ownParty.empty());
}

// Work that a reset overtook reports its failure but leaves the new screen alone.
TEST_F(TradingController, aReloadOvertakenByAResetLeavesTheNewScreen)
{
    hub->baseline = inputs.make();
    // The reset happens while the reload waits in its first hub call, so the reload goes on with a
    // screen that is no longer current.
    hub->during = [this] { controller->invalidate(); };
    run(controller->refresh());
    const auto& model = controller->model();
    // Differs from the account change above, where the reload still owned the screen and put a
    // hold on it. Here it must write nothing, neither its party nor a hold.
    EXPECT_EQ(model.snapshot().status.title, "Loading trade");
    EXPECT_FALSE(model.errorMessage()) << "the model drops the result of an action whose screen was replaced";
}

// After each settled action the player model is asked to offer recovery while the screen shows it.
TEST_F(TradingController, aRecoveryScreenAsksThePlayerModelToOfferRecovery)
{
    // No baseline is scripted, so the lost connection alone has to bring up the recovery offer.
    services->snapshot.status = prylservices::PresenceStatus::reconnecting;
    run(controller->refresh());
    // The offer carries the id of the trade screen being shown, and one reload makes exactly one
    // offer.
    EXPECT_EQ(recoveryOffers, std::vector<QUuid> { *presentation });

    services->snapshot.status = prylservices::PresenceStatus::connected;
    run(controller->refresh());
    // The list is not cleared between the steps, so an unchanged size of 1 means that no further
    // offer was made.
    EXPECT_EQ(recoveryOffers.size(), 1u) << "a ready screen offers nothing";

    // The connection is lost again so that recovery would be due; the missing presentation is then
    // the only reason for no offer.
    services->snapshot.status = prylservices::PresenceStatus::reconnecting;
    presentation.reset();
    run(controller->refresh());
    EXPECT_EQ(recoveryOffers.size(), 1u) << "no trade screen is shown";
}

} // namespace
} // namespace quorhost::testing
