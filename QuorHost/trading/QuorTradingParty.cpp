/*
 * Draws the trade screen while no request is on it, and opens that screen on a chosen player.
 * showParty() empties the controller's request and row records, rebuilds the player's rows from
 * the hub's prepared baseline, and has peers() supply the others. publishHold() replaces the whole
 * picture with a message that needs attention. open() lets one opening run at a time: it waits out
 * a running poll, refreshes, prepares the save if the screen allows it, then selects the player. A
 * changed screen or revision ends the opening quietly.
 */
#include "QuorHost/trading/QuorTradingController.hpp"

#include "QuorHost/trading/QuorTradingCards.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace quorhost {

using prylsavecoordinator::TradeRequestError;

namespace {

// Names the first thing that is missing, so a lost connection hides the state of the baseline.
// With a connection and a baseline but nobody nearby, the title is still "Choose a trade", only
// with canChoose false.
QuorTradeStatus partyStatus(bool ready, bool baseline, bool canChoose)
{
    if (!ready)
        return { .title = "Save connection required",
            .detail = "Retry to reconcile your save and reconnect before trading.",
            .tone = QuorTradeStatus::Tone::recovery,
            .canRefresh = true,
            .canRetry = true };
    if (!baseline)
        return { .title = "Saving your game",
            .detail = "Your game saves and syncs automatically before choosing Pokémon.",
            .tone = QuorTradeStatus::Tone::waiting,
            .canPrepare = true,
            .canRefresh = true,
            .canRetry = true };
    return { .title = "Choose a trade",
        .detail = "Choose your Pokémon, then choose the Pokémon you want.",
        .tone = QuorTradeStatus::Tone::ready,
        .canPrepare = true,
        .canChoose = canChoose,
        .canRefresh = true,
        .canRetry = true };
}

// A presence identifier: 1 to 64 ASCII letters, digits, "-", "." or "_".
bool validPeerID(const std::string& peerID)
{
    // The ranges are compared directly, so the answer does not depend on the locale, as
    // std::isalnum would.
    return !peerID.empty() && peerID.size() <= 64 && std::ranges::all_of(peerID, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_';
    });
}

} // namespace

// m_context must already equal `context`, or this throws after the old records are gone.
void QuorTradingController::showParty(const Context& context)
{
    m_request.reset();
    m_quoted.reset();
    m_ownRecords.clear();
    m_peerRecords.clear();
    m_peerSummaries.clear();

    const auto& admission = context.admission;
    const bool ready = admission && admission->account == context.account
        && admission->selection == context.selection && presenceMatches(*admission);

    std::optional<prylsavecoordinator::TradeRequestBaseline> baseline;
    if (const auto hub = m_coordinator.lock()) {
        baseline = hub->preparedTradeBaseline();
        // A baseline made under another session would list Pokémon the admitted save may not hold.
        if (baseline && baseline->session() != admission)
            baseline.reset();
    }

    std::vector<QuorTradePokemon> ownParty;
    if (baseline) {
        const auto& party = baseline->party();
        for (std::size_t slot = 0; slot < party.countByte(); ++slot) {
            const pryltrade::PartyMon record(party.slot(slot), context.selection.romSHA1);
            auto row = pokemonRow(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(),
                static_cast<std::int64_t>(slot), record);
            // pokemonRow() returns every row as not tradeable; this opens the eligible ones. An
            // ineligible Pokémon stays listed with its reason.
            row.canTrade = ready && !row.unavailableReason;
            // The record is stored under the row's id before the row is moved away.
            m_ownRecords.emplace(row.id, record);
            ownParty.push_back(std::move(row));
        }
    }
    trading::keepDistinctionsOfAlike(ownParty);
    // Must follow the clearing above, as peers() fills m_peerRecords and m_peerSummaries again.
    auto nearby = peers(context);
    const auto status = partyStatus(ready, baseline.has_value(), !ownParty.empty() && !nearby.empty());

    if (m_context != context)
        throw TradeRequestError(TradeRequestError::Case::retired);
    if (account() != context.account)
        throw TradeRequestError(TradeRequestError::Case::retired);
    // The new snapshot id also makes drawnRequest() return null, so a request found later is drawn
    // afresh.
    model().update({ .id = QUuid::createUuid(),
        .status = status,
        .ownParty = std::move(ownParty),
        .nearbyPlayers = std::move(nearby) });
}

// Dropping m_context makes a show() still waiting on the old context throw instead of drawing over
// this message.
void QuorTradingController::publishHold(std::string message, bool retryable)
{
    m_context.reset();
    m_request.reset();
    m_quoted.reset();
    m_ownRecords.clear();
    m_peerRecords.clear();
    m_peerSummaries.clear();
    model().update({ .id = QUuid::createUuid(),
        .status = { .title = "Trading needs attention",
            .detail = std::move(message),
            .tone = QuorTradeStatus::Tone::recovery,
            .canRefresh = true,
            .canRetry = retryable } });
}

QCoro::Task<> QuorTradingController::open(std::string peerID)
{
    if (m_opening)
        co_return;
    const auto shown = m_presentationID();
    if (!shown)
        co_return;
    // While this is set, poll() starts nothing, so no new poll can slip in behind the one
    // openFor() waits for.
    m_opening = true;
    co_await openFor(std::move(peerID), *shown);
    m_opening = false;
}

QCoro::Task<> QuorTradingController::openFor(std::string peerID, QUuid shown)
{
    // The local copy keeps the promise alive, since runPoll() releases m_pollInFlight before it
    // finishes the future.
    if (const auto running = m_pollInFlight)
        co_await running->future();
    if (m_presentationID() != shown)
        co_return;
    if (!validPeerID(peerID)) {
        publishHold("This player is no longer available.");
        co_return;
    }
    // Otherwise poll() would keep skipping a screen that was marked as closing.
    m_closingPresentation.reset();
    // From here on peers() lists this player alone.
    m_targetPeerID = peerID;
    invalidate();
    // Read after invalidate(), so only a later change ends this opening.
    const auto revision = m_revision;
    auto& screen = model();
    co_await screen.refresh();
    if (m_revision != revision)
        co_return;
    if (!screen.snapshot().request && screen.snapshot().status.canPrepare) {
        co_await screen.prepare();
        if (m_revision != revision)
            co_return;
    }
    // The player may have left the roster during the waits; then the screen stays open with nobody
    // selected.
    const auto& players = screen.snapshot().nearbyPlayers;
    if (std::ranges::any_of(players, [&](const auto& player) { return player.id == peerID; }))
        screen.selectPeer(peerID);
}

} // namespace quorhost
