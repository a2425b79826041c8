/*
 * Checks a chosen Pokémon against the other player's live presence, and drives a trade preparation
 * until both games are ready. The preparation is a polling loop: each pass captures the session
 * anew, confirms that player, game, screen and target are still those of the selection, and only
 * then acts on the hub's progress. It either returns the context the finished pair was built on or
 * leaves by an exception. Anything read before a suspension may be out of date after it, which is
 * why the same checks recur.
 */
#include "QuorHost/trading/QuorTradingController.hpp"

#include "QuorHost/support/ShownFailure.hpp"
#include "QuorHost/trading/QuorTradingCards.hpp"
#include "QuorHost/trading/TradeWords.hpp"

#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <algorithm>

namespace quorhost {

using prylsavecoordinator::TradePreparationError;
using prylsavecoordinator::TradeRequestError;

namespace {

using namespace std::chrono_literals;

} // namespace

void QuorTradingController::tellPeerWait(const std::string& peerID, const std::string& preparationID)
{
    model().tellWait(
        trading::peerNotReadyActivity(trading::rosterName(m_services->presence().peers, peerID)));
    qCInfo(tradeLog()).noquote()
        << "The trade preparation" << QString::fromStdString(preparationID) << "waits for"
        << QString::fromStdString(peerID)
        << "to take it up; its game takes it up only while it plays with no menu open.";
}

// Returns quietly when the row the player chose still stands, and otherwise throws staleReview,
// whichever condition failed.
void QuorTradingController::checkPeer(
    const std::string& peerID, std::int64_t slot, const trading::Advisory& advisory, const Context& current)
{
    const auto snapshot = m_services->presence();
    // The roster must belong to the session this context was admitted to; a roster from another
    // connection could list the same player with a different party.
    const auto admitted = current.admission ? std::optional(current.admission->presence) : std::nullopt;
    if (snapshot.status != prylservices::PresenceStatus::connected || snapshot.context != admitted)
        throw TradeRequestError(TradeRequestError::Case::staleReview);
    const auto& own = current.selection.romSHA1;
    // Entries under that id whose game cannot trade with this one are someone else's concern.
    const auto entry = std::ranges::find_if(snapshot.peers,
        [&](const auto& peer) { return peer.id == peerID && trading::tradeable(peer.romID, own); });
    if (entry == snapshot.peers.end() || !entry->position.inOverworld)
        throw TradeRequestError(TradeRequestError::Case::staleReview);
    const auto& party = entry->position.party;
    // Must come before the cast below, which would turn a negative slot into a huge index.
    if (slot < 0 || slot >= static_cast<std::int64_t>(party.size()))
        throw TradeRequestError(TradeRequestError::Case::staleReview);
    // The limit depends on whose numbering applies: species 500 is unreadable under a table count
    // of 412 but readable when the other player runs a different game.
    const auto limit
        = entry->romID == own ? trading::speciesCount(loadedNames()) : trading::otherGameSpeciesLimit;
    // An unreadable entry gives nullopt, which never equals the chosen advisory, so it is refused
    // just like a changed species or level.
    if (trading::advisory(party[static_cast<std::size_t>(slot)], limit) != advisory)
        throw TradeRequestError(TradeRequestError::Case::staleReview);
}

QCoro::Task<trading::Context> QuorTradingController::prepareSelectedTrade(
    QuorTradeSelection selection, Context after, std::uint64_t epoch, Intent intent)
{
    using Case = prylsavecoordinator::TradePreparationProgress::Case;
    const auto hub = m_coordinator.lock();
    const auto presentation = m_presentationID();
    const auto targeted = [&] { return m_targetPeerID == selection.peerID; };
    if (!hub || !presentation || !targeted())
        throw TradeRequestError(TradeRequestError::Case::retired);
    requireUnsent(intent);
    auto progress = co_await hub->startTradePreparation(selection.peerID);
    bool toldPeerWait = false;
    for (;;) {
        // The intent is checked again after each suspension on the way round this loop, because
        // invalidate() can mark it cancelled while the coroutine is waiting.
        requireUnsent(intent);
        requireSnapshot(selection.snapshotID);
        if (m_presentationID() != presentation || !targeted())
            throw TradeRequestError(TradeRequestError::Case::retired);
        const auto fresh = co_await capture(epoch);
        requireUnsent(intent);
        // The admission is left out of this comparison on purpose: it may be renewed during
        // preparation, and the ready case compares it with the pair's own baseline.
        if (fresh.account != after.account || fresh.selection != after.selection)
            throw TradeRequestError(TradeRequestError::Case::retired);
        co_await check(fresh, epoch, true);
        requireUnsent(intent);
        m_context = fresh;
        // Use this only before `progress` is assigned anew in the waiting case, as it may refer
        // into the old value.
        const auto& preparation = progress.preparation();
        // Direction matters: a preparation that runs from the other player to this one does not
        // count as ours.
        const bool ours = preparation.from.scope.playerID == fresh.account.playerID
            && preparation.to.scope.playerID == selection.peerID;
        switch (progress.progressCase()) {
        case Case::ready:
            // A pair built on another session's save must not be sent, so its baseline has to
            // match the admission captured in this very pass.
            if (!ours || progress.pair()->baseline().session() != fresh.admission)
                throw TradePreparationError(TradePreparationError::Case::preparationChanged);
            co_return Context(fresh);
        case Case::waiting: {
            if (!ours)
                throw TradePreparationError(TradePreparationError::Case::preparationChanged);
            // This game is ready; the other one has not taken the trade up.
            if (!toldPeerWait && preparation.fromReady && !preparation.toReady) {
                // Limits the notice and its log line to one per call, though the loop comes by
                // here about every second.
                toldPeerWait = true;
                tellPeerWait(selection.peerID, preparation.preparationID);
            }
            // The wait ends through a new progress case or a failed check, not after a number of
            // polls.
            co_await m_sleep(1s);
            requireUnsent(intent);
            auto next = co_await hub->pollTradePreparation();
            if (!next)
                throw TradePreparationError(TradePreparationError::Case::preparationChanged);
            progress = std::move(*next);
            break;
        }
        case Case::ended:
            // The ending is presented first; the throw then keeps the caller from taking a normal
            // return as a ready context.
            co_await completePresentation(
                fresh, false, presentation, std::nullopt, std::nullopt, calledOff(preparation, fresh));
            throw QuorTradeUserError("This trade request ended before both players were ready.");
        case Case::consumed:
            throw TradeRequestError(TradeRequestError::Case::recoveryRequired);
        }
    }
}

} // namespace quorhost
