#pragma once

#include "QuorHost/trading/QuorTradeRecords.hpp"

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/request/TradeQuoteReview.hpp"
#include "PrylSaveCoordinator/request/TradeRequestPorts.hpp"
#include "PrylTrade/GameTradePokemonDisplay.hpp"
#include "PrylTrade/PartyMon.hpp"

#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The trading controller's own records. Each ties a piece of work to the state it started from so that the
// controller can tell, after every wait, whether the work went stale. Main thread only.
namespace quorhost::trading {

// The account, cartridge and admitted save session one operation runs under. Every field counts: a new
// cartridge generation, credential revision, save head, session id or presence connection each make
// another context.
struct Context {
    prylsavecoordinator::SaveReconciliationAccount account;
    prylsavecoordinator::SaveReconciliationSelection selection;
    // The online save session the hub had admitted when the context was captured.
    std::optional<prylsavecoordinator::ReconciledSaveSession> admission;

    bool operator==(const Context&) const = default;
};

// The player's choice to prepare, quote and send one trade, shared by everyone working on it; holders
// compare intents by identity. The flags are never cleared: `cancelled` withdraws the choice from outside,
// and `reserveStarted` marks that sending began, so one intent reserves at most once.
struct SelectedIntent {
    SelectedIntent(QUuid presentation, std::uint64_t epoch)
        : presentation(presentation)
        , epoch(epoch)
    {
    }

    // The trade screen the intent belongs to.
    const QUuid presentation;
    // The controller's revision when the intent was made.
    const std::uint64_t epoch;
    bool cancelled = false;
    bool reserveStarted = false;
};

// A server-checked quote under review, kept so that it is sent exactly as the player saw it.
struct Quoted {
    // The quote the screen shows; only an equal one may be sent.
    QuorTradeQuote display;
    // The hub's review, handed back unchanged to confirm the trade.
    prylsavecoordinator::TradeQuoteReview authority;
    Context context;
    std::shared_ptr<SelectedIntent> intent;
};

// The request card on screen: the snapshot that shows it, the card's id, the review it answers and the
// context it was drawn in. A review the ledger renewed, or a save or session that moved on since, draws it
// again; the card of the same request keeps its id, which is how the player's screens follow it.
struct DrawnRequest {
    QUuid snapshotID;
    std::string cardID;
    prylsavecoordinator::TradeRequestReview review;
    Context context;
    // The card says that the other player left.
    bool peerLeft = false;
    // What each player receives if the trade goes ahead, as the card names the Pokémon.
    std::string exchange;
};

// The other player of a request: the requester of one this game received, the receiver of its own.
inline const std::string& requestPeerID(const prylsavecoordinator::TradeRequestReview& review)
{
    return review.direction == pryltrade::ServiceLedgerTradeDirection::incoming
        ? review.request.from.scope.playerID
        : review.request.to.scope.playerID;
}

// Two reviews of the same ledger request, seen from the same side by the same account.
inline bool sameRequest(
    const prylsavecoordinator::TradeRequestReview& a, const prylsavecoordinator::TradeRequestReview& b)
{
    return a.request == b.request && a.direction == b.direction && a.account == b.account;
}

// A trade presentation that has ended and waits to be closed on the screen.
struct Finished {
    Context context;
    // Whether Pokémon changed hands.
    bool exchanged = false;
    // The trade screen the completion belongs to; both none counts as the same screen.
    std::optional<QUuid> presentationID;
    // Shown on the party page, which then stays, when the trade ended by itself (the request expired).
    std::optional<std::string> notice;
    // Told over the game once the trade screen closed, when the other player ended the trade or left.
    std::optional<std::string> word;
    // What each player received, as the request on the screen showed the exchanged Pokémon.
    std::optional<std::string> exchange;
};

// An operation about to show, or showing, a trade preparation for one trade screen, so that a failure
// can become an offer to recover. Never stored by the controller.
struct PreparationPresentation {
    Context context;
    QUuid presentationID;
    std::uint64_t epoch = 0;
};

// What a nearby player's presence says about one party slot.
struct Advisory {
    std::int64_t species = 0;
    std::int64_t level = 0;

    bool operator==(const Advisory&) const = default;
};

// The detailed card of one Pokémon, as the trade screen keeps it to compare with what the service
// delivers; its text and its wire form are those of the shared trade display.
struct CardSummary {
    std::int64_t species = 0;
    std::int64_t level = 0;
    // 0: no item.
    std::int64_t item = 0;
    std::int64_t nature = 0;
    std::vector<std::int64_t> moves;
    // HP, Attack, Defense, Speed, Special Attack, Special Defense.
    std::vector<std::int64_t> stats;

    static CardSummary of(const pryltrade::PartyMon& record);
    static CardSummary of(const pryltrade::GameTradePokemonDisplay& display);
    // Throws std::invalid_argument unless the nature is 0 to 24 and there are six stats.
    pryltrade::GameTradePokemonDisplay display() const;

    bool operator==(const CardSummary&) const = default;
};

} // namespace quorhost::trading
