/*
 * Obtains ledger quotes and supplies guards that the coordinator's operations share. A quote
 * occupies the coordinator, starts a new epoch, makes sure that neither journal nor ledger has
 * unfinished work, gets a baseline, asks the ledger and compares the reply with the question
 * before it stores a review. The epoch links these steps: retiring or starting a quote raises it,
 * and an operation that resumes with an older value fails at its next check.
 */
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/OperationOccupation.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestRules.hpp"

namespace prylsavecoordinator {

using Error = TradeRequestError::Case;

TradeRequestCoordinator::TradeRequestCoordinator(
    std::shared_ptr<pryltradestorage::TradeJournal> journal, TradeRequestPorts ports)
    : m_journal(std::move(journal))
    , m_ports(std::move(ports))
{
}

void TradeRequestCoordinator::retire()
{
    // Raised first, so a suspended operation finds itself stale when it resumes. The occupation is
    // left alone, and new operations get busy until the old one has unwound.
    ++m_epoch;
    m_quoteReview.reset();
    m_requestReview.reset();
    m_ports.resetTransport();
    assign(State::idle);
}

void TradeRequestCoordinator::assign(State next)
{
    // Stored before the callback, so an observer that reads the state sees the new one.
    m_state = next;
    if (m_onChange)
        m_onChange(next);
}

void TradeRequestCoordinator::fail(std::uint64_t epoch, State failure)
{
    // Keeps a stale operation from overwriting a newer state: if one of epoch 5 fails after
    // retirement raised the epoch to 6, the state stays idle.
    if (m_epoch == epoch)
        assign(failure);
}

void TradeRequestCoordinator::check(std::uint64_t epoch, const SaveReconciliationAccount& account) const
{
    if (epoch != m_epoch || m_cancellation.stop_requested())
        throw TradeRequestError(Error::retired);
    if (m_ports.account() != account)
        throw TradeRequestError(Error::retired);
}

void TradeRequestCoordinator::transition(
    State next, std::uint64_t epoch, const SaveReconciliationAccount& account)
{
    check(epoch, account);
    assign(next);
    check(epoch, account);
}

QCoro::Task<void> TradeRequestCoordinator::checkBaseline(
    TradeRequestBaseline baseline, std::uint64_t epoch, bool lease, std::optional<TradePreparedPair> pair)
{
    auto pairActive = [&] {
        if (pair)
            pair->requireActive(m_cancellation);
    };
    pairActive();
    check(epoch, baseline.account());
    // The loaded cartridge is read asynchronously, so epoch, account and pair are checked on both
    // sides of this wait.
    const SaveReconciliationSelection selection = co_await m_ports.identity();
    check(epoch, baseline.account());
    pairActive();
    if (selection != baseline.selection())
        throw TradeRequestError(Error::retired);
    // Without a lease the session and presence do not matter; with one, the baseline must still
    // match both.
    if (lease && !liveSession(baseline, m_ports.currentSession(), m_ports.currentPresence()))
        throw TradeRequestError(Error::leaseRequired);
    check(epoch, baseline.account());
    pairActive();
}

void TradeRequestCoordinator::clearJournal(const SaveReconciliationAccount& account,
    const std::optional<std::string>& accountID, std::uint64_t revision)
{
    // The journal is read for all active trades, and the scope comparison picks out those of this
    // player; trades of others do not block.
    const auto active = m_journal->inspectActiveRecovery();
    check(revision, account);
    for (const auto& snapshot : active) {
        if (sameServerPlayer(snapshot.scope, account, accountID))
            throw TradeRequestError(Error::recoveryRequired);
    }
}

QCoro::Task<TradeQuoteReview> TradeRequestCoordinator::quote(TradePreparedPair prepared,
    std::string peerPlayerID, std::int64_t ownSlot, std::int64_t peerSlot, std::stop_token cancellation)
{
    // Both checks run before the coordinator is occupied or the epoch raised, so a refused pair
    // leaves an earlier quote valid.
    prepared.requireActive(cancellation);
    if (peerPlayerID != prepared.peerHead().scope.playerID)
        throw TradeRequestError(Error::invalidReply);
    co_return co_await quote(
        std::move(peerPlayerID), ownSlot, peerSlot, std::move(prepared), std::move(cancellation));
}

QCoro::Task<TradeQuoteReview> TradeRequestCoordinator::quote(
    std::string peerPlayerID, std::int64_t ownSlot, std::int64_t peerSlot, std::stop_token cancellation)
{
    co_return co_await quote(
        std::move(peerPlayerID), ownSlot, peerSlot, std::nullopt, std::move(cancellation));
}

QCoro::Task<TradeQuoteReview> TradeRequestCoordinator::quote(std::string peerPlayerID, std::int64_t ownSlot,
    std::int64_t peerSlot, std::optional<TradePreparedPair> prepared, std::stop_token cancellation)
{
    // Must precede the epoch increment: a call refused as busy would otherwise make the running
    // operation stale.
    const OperationOccupation occupation(m_occupied, TradeRequestError(Error::busy));
    m_cancellation = std::move(cancellation);
    // Also outdates earlier reviews: after a step from 7 to 8, a review of epoch 7 is refused by
    // confirmation.
    const std::uint64_t epoch = ++m_epoch;
    const SaveReconciliationAccount account = m_ports.account();
    try {
        co_return co_await quoted(
            std::move(peerPlayerID), ownSlot, peerSlot, std::move(prepared), epoch, account);
    } catch (...) {
        fail(epoch, State::held);
        throw;
    }
}

QCoro::Task<TradeQuoteReview> TradeRequestCoordinator::quoted(std::string peerPlayerID, std::int64_t ownSlot,
    std::int64_t peerSlot, std::optional<TradePreparedPair> prepared, std::uint64_t epoch,
    SaveReconciliationAccount account)
{
    // Cleared before the transition, so an observer of preparing does not find the previous
    // reviews.
    m_quoteReview.reset();
    m_requestReview.reset();
    transition(State::preparing, epoch, account);
    // The ledger account id is not known yet, so this first pass goes by the account alone, before
    // anything is sent. The second pass repeats it with the id from the ledger's reply.
    clearJournal(account, std::nullopt, epoch);
    const auto work = co_await m_ports.trade({ pryltrade::ServiceLedgerTradeAction::Work {} }, std::nullopt);
    check(epoch, account);
    requireReply(work.playerID == account.playerID && work.credentialRevision == account.credentialRevision);
    const auto* pending = std::get_if<pryltrade::ServiceLedgerTradeReply::Work>(&work.state);
    // Open work on the ledger blocks a new quote, and so does a reply that is not a work reply.
    if (!pending || pending->work)
        throw TradeRequestError(Error::recoveryRequired);
    clearJournal(account, work.accountID, epoch);

    std::optional<TradeRequestBaseline> made;
    if (prepared) {
        prepared->requireActive(m_cancellation);
        // A pair brings the save made for its preparation; preparing another would give a head
        // that differs from the one both sides agreed on.
        made = prepared->baseline();
    } else {
        made = co_await m_ports.prepareBaseline(std::nullopt);
    }
    const TradeRequestBaseline baseline = std::move(*made);
    check(epoch, account);
    // A controlled baseline is built with a session, so this check also backs the session
    // dereference in the ledger call below.
    if (baseline.account() != account || !baseline.controlled()
        || baseline.head().scope.accountID != work.accountID)
        throw TradeRequestError(Error::invalidBaseline);
    co_await checkBaseline(baseline, epoch, true, prepared);
    // Throws invalidBaseline for a slot outside the party before the ledger is asked.
    const pryltrade::PartyMon offered = baseline.mon(ownSlot);
    transition(State::quoting, epoch, account);
    // The transition ran the observer, which may have changed the session or ended the pair, so
    // the whole baseline is checked again before sending.
    co_await checkBaseline(baseline, epoch, true, prepared);

    const auto& head = baseline.head();
    std::optional<std::string> preparationID;
    if (prepared)
        preparationID = prepared->preparation().preparationID;
    const auto reply = co_await m_ports.trade({ pryltrade::ServiceLedgerTradeAction::Quote {
                                                  head, peerPlayerID, ownSlot, peerSlot, preparationID } },
        baseline.session()->sessionID);
    co_await checkBaseline(baseline, epoch, true, prepared);

    // The reply must come under the same credential revision as the work reply; a change between
    // the two calls refuses the quote.
    requireReply(reply.playerID == account.playerID && reply.credentialRevision == work.credentialRevision
        && reply.accountID == head.scope.accountID);
    const auto* quote = std::get_if<pryltrade::ServiceLedgerTradeQuote>(&reply.state);
    requireReply(quote != nullptr);
    // From here on the quote is compared with each part of the question, so a reply for another
    // head, peer, slot or record is not stored for confirmation.
    requireReply(quote->baseline == head);
    requireReply(quote->peer.scope.playerID == peerPlayerID && peerPlayerID != account.playerID);
    requireReply(pryltrade::ServiceLedgerTradeROMs::pairable(head.scope.romSHA1, quote->peer.scope.romSHA1));
    requireReply(quote->slot == ownSlot && quote->peerSlot == peerSlot);
    requireReply(sameRecord(quote->given, offered));
    // A quote for a pair must name its preparation and the exact peer receipt, not just the same
    // peer player.
    if (prepared)
        requireReply(quote->preparationID == preparationID && quote->peer == prepared->peerHead());
    // A quote that could not be journaled as a reserve is refused now rather than at confirmation.
    pryltrade::ServiceLedgerTradeMutation(pryltrade::ServiceLedgerTradeMutation::Reserve {
                                              *quote, std::string(placeholderOperationID), std::nullopt })
        .persistenceData();

    m_quoteReview = TradeQuoteReview { platform::randomUuid(), *quote, epoch, baseline, std::move(prepared) };
    // The review is stored first, so an observer of quoted can read it. If that observer retires
    // the coordinator, the second check throws before the emptied review is dereferenced.
    transition(State::quoted, epoch, account);
    // A copy: co_return moves from an lvalue.
    co_return TradeQuoteReview(*m_quoteReview);
}

} // namespace prylsavecoordinator
