/*
 * Turns a player's choice of two party rows into a server-checked quote, and then that quote into
 * a trade request. `quote` makes a shared intent and runs `quoteSteps`, which leaves its result in
 * `m_quoted`; `send` runs `sendSteps`, which accepts only a quote equal to the one kept there and
 * hands its review back to the hub. Both step methods wait on coroutines during which the
 * controller can change, so they work on copies and test context and intent again after waiting.
 * Failures inside the steps are caught by the outer methods and go to `fail` with the revision the
 * work began under.
 */
#include "QuorHost/trading/QuorTradingController.hpp"

#include "QuorHost/trading/QuorTradingCards.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"

#include <algorithm>

namespace quorhost {

using prylsavecoordinator::TradeRequestError;

namespace {

// The first row of `rows` with `id`; null when there is none.
template <typename Row> const Row* rowWith(const std::vector<Row>& rows, const std::string& id)
{
    const auto found = std::ranges::find(rows, id, &Row::id);
    // The result points into `rows`, so it must not be used once that vector is changed or
    // replaced.
    return found != rows.end() ? &*found : nullptr;
}

// The entry of `records` for player `peerID` and row `rowID`; null when there is none.
template <typename Record>
const Record* lookUp(const std::map<std::string, std::map<std::string, Record>>& records,
    const std::string& peerID, const std::string& rowID)
{
    const auto player = records.find(peerID);
    if (player == records.end())
        return nullptr;
    const auto row = player->second.find(rowID);
    return row != player->second.end() ? &row->second : nullptr;
}

constexpr const char* verified = "The server verified these saved Pokémon. Confirm to send the request.";

// Why the party page stays open after a failed quote: the player's own game would refuse the Pokémon
// chosen, and another may be chosen from there.
std::optional<std::string> partyPageNotice(const std::exception_ptr& failure)
{
    // A stored exception's type can only be tested by throwing it again. `failure` must not be
    // null here; any type but the refusal yields no notice.
    try {
        std::rethrow_exception(failure);
    } catch (const prylsavecoordinator::UndeliverableTradeError& refusal) {
        return refusal.what();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<QuorTradeQuote> QuorTradingController::quote(QuorTradeSelection selection)
{
    requireSnapshot(selection.snapshotID);
    const auto epoch = m_revision;
    const auto presentation = m_presentationID();
    // With no trade screen, or one already closing, there is nothing to show a quote on. This
    // throw and the snapshot test above happen outside the try block, so they reach the caller
    // without passing through `fail`.
    if (!presentation || m_closingPresentation == presentation)
        throw platform::CancellationError();
    const auto intent = std::make_shared<trading::SelectedIntent>(*presentation, epoch);
    // The controller and the running steps hold the same object, so a `cancelled` flag set while
    // the steps wait is seen by the test after them.
    m_selectedIntent = intent;
    std::exception_ptr failure;
    try {
        co_return co_await quoteSteps(std::move(selection), epoch, intent);
    } catch (...) {
        // Kept for later because a coroutine cannot `co_await` inside a catch handler, and undoing
        // the preparation has to wait on the hub.
        failure = std::current_exception();
    }
    // The choice was withdrawn: whoever withdrew it also takes care of its preparation.
    if (intent->cancelled)
        throw platform::CancellationError();
    const auto hub = m_coordinator.lock();
    // The preparation is cancelled only while the revision and trade screen are those this quote
    // began with; after a change it may belong to other work.
    if (m_revision == epoch && m_presentationID() == presentation && hub && hub->hasTradePreparation()) {
        try {
            const auto progress = co_await hub->cancelTradePreparation();
            using Case = prylsavecoordinator::TradePreparationProgress::Case;
            // The presentation is completed only once the hub reports the preparation ended.
            // `m_context` is tested after the wait because it may have been cleared meanwhile.
            if (progress && progress->progressCase() == Case::ended && m_context)
                co_await completePresentation(
                    *m_context, false, presentation, std::nullopt, partyPageNotice(failure));
        } catch (...) {
            // The failure the player reads is the quote's.
        }
    }
    fail(failure, epoch, Refusal::final);
}

// Finds the chosen rows, prepares the trade, asks the hub for a quote and compares that with what
// the player saw. Any mismatch throws before `m_quoted` is assigned.
QCoro::Task<QuorTradeQuote> QuorTradingController::quoteSteps(
    QuorTradeSelection selection, std::uint64_t epoch, Intent intent)
{
    // Copied now: the snapshot and the records are replaced while the steps below wait.
    const auto hub = m_coordinator.lock();
    const auto& shown = model().snapshot();
    const auto* own = rowWith(shown.ownParty, selection.ownPokemonID);
    const auto* peer = rowWith(shown.nearbyPlayers, selection.peerID);
    const auto* wanted = peer ? rowWith(peer->party, selection.peerPokemonID) : nullptr;
    // A non-null `wanted` implies a non-null `peer`, so `peer` may be dereferenced further along
    // this chain; keep that order.
    if (!hub || !m_context || !own || !wanted || !own->canSelectForTrade() || !wanted->canSelectForTrade()
        || !peer->canSelect)
        throw TradeRequestError(TradeRequestError::Case::staleReview);
    const auto ownRecord = m_ownRecords.find(own->id);
    const auto* advisoryShown = lookUp(m_peerRecords, peer->id, wanted->id);
    if (ownRecord == m_ownRecords.end() || !advisoryShown)
        throw TradeRequestError(TradeRequestError::Case::staleReview);
    // `own`, `peer`, `wanted` and both record lookups point into state that can be replaced during
    // a wait. Only these copies may be used after the first `co_await`.
    const QuorTradePokemon offered = *own;
    const QuorTradePokemon requested = *wanted;
    const std::string peerName = peer->displayName;
    const pryltrade::PartyMon given = ownRecord->second;
    const trading::Advisory advisory = *advisoryShown;
    const Context starting = *m_context;

    co_await check(starting, epoch, true);
    checkPeer(selection.peerID, requested.slot, advisory, starting);
    requireUnsent(intent);
    // From here `prepared` is the context to check against, since its admission is the one the
    // quote's baseline must match; `starting` still supplies the game selection compared below.
    const auto prepared = co_await prepareSelectedTrade(selection, starting, epoch, intent);
    requireUnsent(intent);
    auto review = co_await hub->quoteTrade(selection.peerID, offered.slot, requested.slot);
    requireUnsent(intent);
    co_await check(prepared, epoch, true);
    requireUnsent(intent);
    // The rows were picked from this snapshot, so it is tested once more now that the waits are
    // over.
    requireSnapshot(selection.snapshotID);
    checkPeer(selection.peerID, requested.slot, advisory, prepared);

    const auto& terms = review.quote;
    // A translation counts as cross-region even when both ROM hashes are equal, and the result
    // also decides whether the player must confirm.
    const bool crossRegion = terms.peer.scope.romSHA1 != starting.selection.romSHA1 || terms.translation;
    // A translation that changes the level says so in a note.
    const bool levelNoted = terms.translation
        && std::ranges::any_of(
            terms.translation->notes, [](const auto& note) { return note.starts_with("level "); });
    const auto& admission = prepared.admission;
    // Species is compared only within a region, level unless a note explains the change. With an
    // advisory of species 25 at level 30, a same-region quote at level 31 is refused, while a
    // translated one passes if a note starts with "level ". The save head, the given Pokémon, the
    // player and both slots must match in either case.
    const bool agrees = admission && admission->head == terms.baseline && terms.given == given
        && terms.peer.scope.playerID == selection.peerID
        && (crossRegion || terms.incoming.species() == advisory.species)
        && (levelNoted || terms.incoming.level() == advisory.level) && terms.slot == offered.slot
        && terms.peerSlot == requested.slot;
    if (!agrees)
        throw QuorTradeUserError("Party details changed. Refresh the players and choose again.");

    QuorTradeQuote display { .id = QUuid(QString::fromStdString(review.id)),
        .selection = selection,
        .peerName = peerName,
        .offered = offered,
        .requested = requested,
        .detail = quoteDetail(terms, crossRegion, selection.peerID, requested.id),
        .needsConfirmation = crossRegion };
    // `terms` refers into `review`, so nothing may read it after this move. `display` is copied
    // because the caller gets the same value, which `sendSteps` later compares.
    m_quoted = trading::Quoted { display, std::move(review), prepared, intent };
    co_return display;
}

std::string QuorTradingController::quoteDetail(const pryltrade::ServiceLedgerTradeQuote& terms,
    bool crossRegion, const std::string& peerID, const std::string& rowID) const
{
    const auto& incoming = terms.incoming;
    if (crossRegion) {
        std::string detail = "Arrives as: " + trading::speciesName(loadedNames(), incoming.species())
            + "  Level " + std::to_string(incoming.level());
        for (const auto& line : trading::translationLines(terms.translation))
            detail += "\n" + line;
        return detail + "\nReview the changes above, then send the request.";
    }
    // The card the player looked at must be the Pokémon the server will deliver.
    const auto* card = lookUp(m_peerSummaries, peerID, rowID);
    // A missing card is accepted; only a differing one throws. For example, a card with item 0
    // against an incoming item 5 is refused even if species and level agree.
    if (card && *card != trading::CardSummary::of(incoming))
        throw QuorTradeUserError("This Pokémon’s details changed. Refresh and review it again.");
    return verified;
}

QCoro::Task<> QuorTradingController::send(QuorTradeQuote quote)
{
    requireSnapshot(quote.selection.snapshotID);
    const auto epoch = m_revision;
    std::exception_ptr failure;
    try {
        co_await sendSteps(std::move(quote), epoch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        fail(failure, epoch, Refusal::final);
}

QCoro::Task<> QuorTradingController::sendSteps(QuorTradeQuote quote, std::uint64_t epoch)
{
    const auto hub = m_coordinator.lock();
    // Equality covers the whole displayed quote, so one replaced by a newer quote can no longer be
    // sent.
    if (!hub || !m_quoted || m_quoted->display != quote)
        throw TradeRequestError(TradeRequestError::Case::staleReview);
    // Copied because `m_quoted` may be replaced or reset while the steps below wait.
    const trading::Quoted kept = *m_quoted;
    requireUnsent(kept.intent);
    co_await check(kept.context, epoch, true);
    requireUnsent(kept.intent);
    const auto& selection = quote.selection;
    // Looked up after the wait, and used before the next one, so the pointer still refers to the
    // current record.
    const auto* advisory = lookUp(m_peerRecords, selection.peerID, selection.peerPokemonID);
    if (!advisory)
        throw TradeRequestError(TradeRequestError::Case::staleReview);
    checkPeer(selection.peerID, quote.requested.slot, *advisory, kept.context);
    // No wait lies between this test and setting the flag, so nothing else on the main thread can
    // change the intent in between.
    requireUnsent(kept.intent);
    // From here this choice never reserves again, whatever the confirmation answers.
    kept.intent->reserveStarted = true;
    const auto review = co_await hub->confirmTrade(kept.authority);
    co_await check(kept.context, epoch, true);
    // Reached only when the confirmation and the check after it succeed. If either throws, the
    // quote stays stored, but its intent is already marked as started.
    m_quoted.reset();
    co_await show(review, kept.context);
}

} // namespace quorhost
