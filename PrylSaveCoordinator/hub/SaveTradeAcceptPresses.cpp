/*
 * Remembers on disk which trade requests the player accepted or sent, so that one cut short by a
 * closed game is still explained later. A press is kept when it is made and forgotten when it ends
 * normally. What remains is compared with the trade journal: a journaled trade is left to trade
 * recovery, an acceptance the journal does not hold is cancelled where still open and queued in
 * m_untoldEndings. The kept entry goes away only once acceptTold or a later look finds it told.
 * Disk access runs through tolerantly, so a failing folder delays the message and does not stop
 * the game.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylSaveCoordinator/hub/LateWordFiles.hpp"
#include "PrylSaveCoordinator/request/TradeRequestRules.hpp"

#include <QLoggingCategory>

#include <algorithm>

namespace prylsavecoordinator {

using pryltradestorage::UntoldTradeRequest;

namespace {

Q_LOGGING_CATEGORY(acceptPressLog, "tellurim.trade")

bool keptForAccount(
    const SaveReconciliationAccount& account, const pryltradestorage::TradeJournalScope& scope)
{
    // The credential revision is not compared, so a request kept before the credential changed
    // still belongs to the same account.
    return scope.playerID == account.playerID && scope.origin == account.origin
        && scope.pathPrefix == account.pathPrefix;
}

} // namespace

void SaveTradeCoordinator::keepAcceptPress(const TradeRequestReview& review, std::string peerName)
{
    if (review.direction != pryltrade::ServiceLedgerTradeDirection::incoming)
        return;
    m_acceptCutOff = false;
    // The press is held in memory before it goes to disk. Even if keeping it fails,
    // settleAcceptPresses still knows that this request is in flight.
    m_acceptPress = UntoldTradeRequest { review.account.journalScope(
                                             ownSide(review.request, review.direction).receipt.scope),
        review.request.requestID, review.request.from.scope.playerID, std::move(peerName), true, false };
    tolerantly([&] { m_untoldRequests.keep(*m_acceptPress); });
}

void SaveTradeCoordinator::keepOwnRequest(const TradeRequestReview& requested)
{
    const std::string& peer = requested.request.to.scope.playerID;
    const auto peers = m_services->presence()->snapshot().peers;
    const auto listed = std::ranges::find(peers, peer, &prylservices::PresencePeer::id);
    // The name comes from the presence list. For a peer that is not listed there is no name to
    // remember, so nothing is kept.
    if (listed == peers.end())
        return;
    tolerantly([&] {
        // The two flags say that this is no acceptance and that it has not been told. Such an
        // entry only lends its peer name to an ending.
        m_untoldRequests.keep(
            { requested.account.journalScope(ownSide(requested.request, requested.direction).receipt.scope),
                requested.request.requestID, peer, listed->name, false, false });
    });
}

void SaveTradeCoordinator::endAcceptPress()
{
    // The press is taken out of memory in either case. If it was cut off, its entry stays on disk
    // for settleAcceptPresses to end; the flag is cleared for the next press.
    const std::optional<UntoldTradeRequest> press = std::exchange(m_acceptPress, std::nullopt);
    if (!press || std::exchange(m_acceptCutOff, false))
        return;
    tolerantly([&] { m_untoldRequests.forget(press->requestID); });
}

void SaveTradeCoordinator::tellAcceptNotMade(const UntoldTradeRequest& accept)
{
    // Several looks can find the same kept acceptance before the player has read of it, so an
    // ending already queued under this request is not queued again.
    if (std::ranges::none_of(m_untoldEndings,
            [&](const EndedTradeRequest& told) { return told.requestID == accept.requestID; }))
        m_untoldEndings.push_back({ accept.peerPlayerID, EndedTradeRequest::Ending::acceptNotMade,
            accept.peerName, accept.requestID });
}

void SaveTradeCoordinator::gatherRecoveredEndings()
{
    // Moves the endings that trade recovery found into the queue for the player, and fills in
    // missing names from the kept requests of the same peer.
    if (!m_tradeRecovery)
        return;
    std::vector<EndedTradeRequest> recovered = m_tradeRecovery->takeEndedRequests();
    if (recovered.empty())
        return;
    std::vector<UntoldTradeRequest> kept;
    // If this read fails the list stays empty, and the endings are still queued, just without a
    // name.
    tolerantly([&] { kept = m_untoldRequests.kept(); });
    for (EndedTradeRequest& ended : recovered) {
        const auto named = std::ranges::find_if(kept, [&](const UntoldTradeRequest& accept) {
            return accept.peerPlayerID == ended.peerPlayerID && !accept.peerName.empty();
        });
        if (ended.peerName.empty() && named != kept.end())
            ended.peerName = named->peerName;
        m_untoldEndings.push_back(std::move(ended));
    }
}

void SaveTradeCoordinator::acceptTold(const std::string& requestID)
{
    // An ID of the wrong form is dropped before it reaches the folder of kept requests.
    if (!UntoldTradeRequest::validID(requestID))
        return;
    tolerantly([&] {
        // An acceptance ended in this run has nothing left to do, so its entry is deleted.
        // Otherwise the entry is marked as told below, and the next settling cancels what is open
        // and forgets it without a second message.
        if (m_endedAccepts.erase(requestID) > 0) {
            m_untoldRequests.forget(requestID);
            return;
        }
        for (UntoldTradeRequest accept : m_untoldRequests.kept()) {
            if (accept.requestID != requestID)
                continue;
            accept.told = true;
            m_untoldRequests.keep(accept);
        }
    });
}

QCoro::Task<std::optional<TradeRequestReview>> SaveTradeCoordinator::settleAcceptPresses(
    std::optional<TradeRequestReview> open)
{
    // Goes through the kept requests of the current account and decides each by the journal.
    // Returns the open request it was given, or none when that request was an accepted one and has
    // been cancelled here.
    const SaveReconciliationAccount account = currentAccount();
    std::vector<UntoldTradeRequest> kept;
    tolerantly([&] { kept = m_untoldRequests.kept(); });
    for (const UntoldTradeRequest& accept : kept) {
        // Entries of another account wait until that account is in use, and the press in flight is
        // left to the accept that is running.
        if (!keptForAccount(account, accept.scope)
            || (m_acceptPress && m_acceptPress->requestID == accept.requestID))
            continue;
        // Once the journal holds the trade, trade recovery ends it and tells it.
        std::optional<bool> journaled;
        // Together with journaled this gives three outcomes: unreadable journal (journaled stays
        // empty), trade found, and trade not found. Treating unreadable as not found would report
        // a failed acceptance for a trade that may have gone through.
        bool journalClosed = false;
        tolerantly([&] {
            const auto latest = m_journal->load(accept.scope, std::nullopt);
            // The request can stand in the latest entry under either of two IDs, so a match with
            // one is enough.
            journaled = latest
                && (latest->intent.requestID == accept.requestID || latest->requestID == accept.requestID);
            journalClosed = latest
                && (latest->phase == pryltradestorage::TradeJournalPhase::collected
                    || latest->phase == pryltradestorage::TradeJournalPhase::released);
        });
        // A journal that cannot be read now is asked again at the next look.
        if (!journaled)
            continue;
        if (*journaled) {
            // Kept to name the other player in what the recovery tells of it until the trade is over.
            gatherRecoveredEndings();
            // The endings were gathered just before, while the entry could still supply the name;
            // forgetting it first would leave them nameless.
            if (journalClosed)
                tolerantly([&] { m_untoldRequests.forget(accept.requestID); });
            continue;
        }
        // The player's own request that the journal moved past has nothing left to name.
        if (!accept.acceptance) {
            tolerantly([&] { m_untoldRequests.forget(accept.requestID); });
            continue;
        }
        // The player accepted it: it is not offered again, but ended as an acceptance that did not go
        // through.
        if (open && open->direction == pryltrade::ServiceLedgerTradeDirection::incoming
            && open->request.requestID == accept.requestID) {
            // The cancellation comes before the entry is forgotten or told. If it throws, the
            // entry is untouched and the next look tries again.
            co_await tradeRequests().cancel(*open);
            open.reset();
        }
        if (accept.told) {
            tolerantly([&] { m_untoldRequests.forget(accept.requestID); });
            continue;
        }
        // Marks the entry for deletion by acceptTold. Until then it stays on disk, so a game
        // closed before the message is read finds it again.
        m_endedAccepts.insert(accept.requestID);
        tellAcceptNotMade(accept);
    }
    co_return open;
}

QCoro::Task<> SaveTradeCoordinator::settleAcceptPressesAtStart()
{
    const auto self = shared_from_this();
    const SaveReconciliationAccount account = currentAccount();
    std::vector<UntoldTradeRequest> kept;
    tolerantly([&] { kept = m_untoldRequests.kept(); });
    // A press still in flight is the running accept's, which a look at the ledger would make stale.
    if (std::ranges::none_of(kept, [&](const UntoldTradeRequest& accept) {
            return accept.acceptance && keptForAccount(account, accept.scope)
                && !(m_acceptPress && m_acceptPress->requestID == accept.requestID);
        }))
        co_return;
    try {
        // The incoming request is fetched first so that an accepted one can be cancelled. The
        // review that comes back is not used here.
        co_await settleAcceptPresses(co_await tradeRequests().incoming());
    } catch (const std::exception& error) {
        qCWarning(acceptPressLog).noquote()
            << "An acceptance kept from an earlier run was not settled as the game started, so the first "
               "look at trades settles it:"
            << error.what();
    }
}

} // namespace prylsavecoordinator
