/*
 * Turns each step of a trade into a JournalEvent and adds it to the scope's chain of records, or
 * answers with the current snapshot when the step proves to be a repeat. Calls that write take
 * m_serial, check the poison flag and go through one of four frames: reserve, takeOver,
 * reserveAfter or advance. Each frame brings the scope's replay up to date under the disk lock,
 * looks for a repeat, checks the caller's token and ends in append. The repeat test comes before
 * the token check because a retry may still hold the token from before its own record.
 */
#include "PrylTradeStorage/trade/TradeJournal.hpp"

#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

namespace pryltradestorage {
namespace {

using ErrorCase = TradeJournalError::Case;

// Room a new reservation needs for its records, and a re-prepared plan for what may follow it.
constexpr std::int64_t reservationHeadroom = 40;
constexpr std::int64_t repreparationHeadroom = 12;
// These two bound one inspectActiveRecovery call over the whole root: 256 scopes, and 268435456
// bytes, which is 256 times 1048576.
constexpr std::int64_t recoveryScopes = 256;
constexpr std::int64_t recoveryBytes = 268435456;

[[noreturn]] void refuse(ErrorCase errorCase)
{
    throw TradeJournalError(errorCase);
}

// Counts each coming record at its largest size, so a true result holds however big the records
// turn out. For a reservation's 40 records, the count may be at most maximumRecords - 40, and the
// bytes must leave room for 40 records of maximumRecordBytes.
bool hasHeadroom(const JournalLedger& ledger, std::int64_t records)
{
    return ledger.count + records <= static_cast<std::int64_t>(JournalDisk::maximumRecords)
        && ledger.byteCount + records * static_cast<std::int64_t>(JournalDisk::maximumRecordBytes)
        <= static_cast<std::int64_t>(JournalDisk::maximumLedgerBytes);
}

// The head check: the caller's token must be of the scope and name the current head exactly.
void checkHead(const std::optional<TradeJournalToken>& token, const TradeJournalSnapshot& current,
    const TradeJournalScope& scope)
{
    // A missing token is reported as wrongScope, the same as a token of another scope. Only a
    // token of this scope can be stale.
    if (!token || token->scopeKey != scope.storageKey())
        refuse(ErrorCase::wrongScope);
    if (*token != current.token)
        refuse(ErrorCase::staleRevision);
}

// Whether the ledger's last record is `event` appended by a call made with `token`, which then was
// the head just before it.
bool lastRecordAppendedWith(
    const JournalLedger& ledger, const JournalEvent& event, const TradeJournalToken& token)
{
    // With a token at revision 7, the last record must have revision 8 and carry the token's
    // digest as its previous digest. That is how a caller who never saw the answer to its first
    // call is recognised when it repeats it with the old token.
    return ledger.record->event == event && ledger.record->previousDigest == token.digest
        && ledger.record->revision == token.revision + 1;
}

// Whether `event` takes over another device's delivery of the trade `current`, an open reservation here,
// committed to; the transition decides whether that delivery overtook it.
bool overtakes(const JournalEvent& event, const TradeJournalSnapshot& current)
{
    // Any other event, a plain Adopted included, leaves this pointer null, so only a delivered
    // takeover can pass an open reservation. A reservation without a debt has no trade to compare
    // and cannot be overtaken either.
    const auto* delivered = std::get_if<JournalEvent::AdoptedDelivered>(&event.value);
    return delivered && current.debt && current.debt->tradeID == delivered->debt.tradeID;
}

} // namespace

TradeJournal::TradeJournal(std::string directory, JournalFault fault)
    : m_disk(std::move(directory), std::move(fault))
{
}

void TradeJournal::requireUsable() const
{
    if (m_poisoned)
        refuse(ErrorCase::poisoned);
}

// The return type is deduced from the body, so this definition has to stay above its first use.
// The caller must already hold m_serial, which guards m_poisoned as well as the replays.
template <typename Body> auto TradeJournal::underLock(const TradeJournalScope& scope, Body&& body)
{
    try {
        return m_disk.withLock(scope, std::forward<Body>(body));
    } catch (const TradeJournalError& error) {
        // Only an io failure leaves the state of the files in doubt. Refusals such as
        // staleRevision or outstandingReservation pass through, and the journal stays usable.
        if (error.errorCase() == ErrorCase::io)
            m_poisoned = true;
        throw;
    }
}

TradeJournal::Replay& TradeJournal::replayed(int folder, const TradeJournalScope& scope)
{
    std::string key = scope.storageKey();
    std::optional<Replay> last;
    // The kept replay leaves the map before it is handed to reread. If reread throws, no
    // half-updated replay remains under the key, and the next call for the scope starts without
    // one.
    if (auto kept = m_replays.extract(key))
        last = std::move(kept.mapped());
    // The returned reference points into a std::map node, so entries for other scopes do not move
    // it. It must still not outlive the call that holds m_serial, since the next call for this
    // scope extracts the entry.
    return m_replays
        .insert_or_assign(std::move(key),
            m_disk.reread(folder, scope, std::move(last), JournalDisk::maximumLedgerBytes, &m_watch))
        .first->second;
}

// Neither checks nor sets the poison flag, so it still answers after a disk failure. It takes
// m_serial like the other calls but no scope lock.
TradeJournalLegacyBoundary TradeJournal::inspectLegacyRecovery()
{
    const std::scoped_lock serial(m_serial);
    return m_disk.legacyBoundary();
}

std::vector<TradeJournalSnapshot> TradeJournal::inspectActiveRecovery()
{
    const std::scoped_lock serial(m_serial);
    requireUsable();
    // No single scope is named here, so underLock cannot be used and its rule for io failures is
    // repeated. The kept replays and the watch are handed over, which is why m_serial must be held
    // throughout.
    try {
        return m_disk.activeRecovery(m_replays, recoveryScopes, recoveryBytes, &m_watch);
    } catch (const TradeJournalError& error) {
        if (error.errorCase() == ErrorCase::io)
            m_poisoned = true;
        throw;
    }
}

std::optional<TradeJournalSnapshot> TradeJournal::load(
    const TradeJournalScope& scope, const std::optional<std::string>& reservationID)
{
    const std::scoped_lock serial(m_serial);
    requireUsable();
    return underLock(scope, [&](int folder) -> std::optional<Snapshot> {
        const JournalLedger& ledger = replayed(folder, scope).ledger;
        if (!reservationID)
            return ledger.snapshot;
        // This test also covers an empty ledger. The next line reads the snapshot without checking
        // it, relying on the rule that a ledger that knows a reservation has a snapshot.
        if (!ledger.reservations.contains(*reservationID))
            return std::nullopt;
        if (ledger.snapshot->reservationID == *reservationID)
            return ledger.snapshot;
        // An earlier reservation's last state is found only by replaying up to its end.
        return m_disk.read<JournalLedger>(folder, scope, reservationID).selected;
    });
}

TradeJournalSnapshot TradeJournal::reserve(const TradeJournalScope& scope, const std::string& reservationID,
    const TradeJournalIntent& intent, const TradeJournalBaseline& baseline,
    const std::optional<Token>& replacing)
{
    const std::scoped_lock serial(m_serial);
    requireUsable();
    scope.validate();
    intent.validate(scope);
    baseline.validate(false);
    return underLock(scope, [&](int folder) {
        Replay& replay = replayed(folder, scope);
        const JournalLedger& ledger = replay.ledger;
        // An empty ledger has no head, so a token to replace can only be out of date. The first
        // reservation of a scope must come without one.
        if (!ledger.snapshot) {
            if (replacing)
                refuse(ErrorCase::staleRevision);
        } else {
            const Snapshot& current = *ledger.snapshot;
            // A repeat is recognised by its content alone: `replacing` is not looked at, nor is
            // the phase. A retry therefore gets the current snapshot even if the trade has moved
            // on since the reservation was made.
            if (current.reservationID == reservationID && current.intent == intent
                && current.baseline == baseline)
                return current;
            if (current.phase != TradeJournalPhase::collected && current.phase != TradeJournalPhase::released)
                refuse(ErrorCase::outstandingReservation);
            // A finished trade may be followed only by a caller who has seen its end. Passing no
            // token here is refused as wrongScope.
            checkHead(replacing, current, scope);
        }
        // Reservation ids are used once per scope. Reusing that of an earlier trade would make
        // load by id ambiguous, so an id is refused here even when its trade has long ended.
        if (ledger.reservations.contains(reservationID))
            refuse(ErrorCase::invalidInput);
        if (!hasHeadroom(ledger, reservationHeadroom))
            refuse(ErrorCase::capacityExceeded);
        return append({ JournalEvent::Reserved { reservationID, intent, baseline } }, scope, replay, folder);
    });
}

TradeJournalSnapshot TradeJournal::adopt(const TradeJournalScope& scope, const std::string& reservationID,
    const std::string& peer, const TradeJournalBaseline& baseline, const TradeJournalDebt& debt,
    const std::optional<Token>& replacing)
{
    return takeOver(
        { JournalEvent::Adopted { reservationID, peer, baseline, debt } }, scope, reservationID, replacing);
}

TradeJournalSnapshot TradeJournal::adoptDelivered(const TradeJournalScope& scope,
    const std::string& reservationID, const std::string& peer, const TradeJournalBaseline& delivered,
    const TradeJournalDebt& debt, const std::optional<Token>& replacing)
{
    return takeOver({ JournalEvent::AdoptedDelivered { reservationID, peer, delivered, debt } }, scope,
        reservationID, replacing);
}

// Shared by adopt and adoptDelivered, which differ only in the event they pass. The reservation id
// is given separately because the checks need it without looking inside the event.
TradeJournalSnapshot TradeJournal::takeOver(const JournalEvent& event, const TradeJournalScope& scope,
    const std::string& reservationID, const std::optional<Token>& replacing)
{
    const std::scoped_lock serial(m_serial);
    requireUsable();
    scope.validate();
    return underLock(scope, [&](int folder) {
        Replay& replay = replayed(folder, scope);
        const JournalLedger& ledger = replay.ledger;
        if (!ledger.snapshot) {
            if (replacing)
                refuse(ErrorCase::staleRevision);
        } else {
            const Snapshot& current = *ledger.snapshot;
            // Only the last record is compared. Once a later step has been recorded, the same
            // takeover is no longer seen as a repeat and goes on to the checks below, where its
            // reservation id is already taken.
            if (ledger.record->event == event && current.reservationID == reservationID)
                return current;
            if (current.phase != TradeJournalPhase::collected && current.phase != TradeJournalPhase::released
                && !overtakes(event, current))
                refuse(ErrorCase::outstandingReservation);
            // Overtaking an open reservation lifts only the phase rule above. The caller must
            // still name the current head, so it cannot end a state it has not seen.
            checkHead(replacing, current, scope);
        }
        if (ledger.reservations.contains(reservationID))
            refuse(ErrorCase::invalidInput);
        if (!hasHeadroom(ledger, reservationHeadroom))
            refuse(ErrorCase::capacityExceeded);
        return append(event, scope, replay, folder);
    });
}

TradeJournalSnapshot TradeJournal::reserveAfterCollected(const TradeJournalScope& scope,
    const std::string& reservationID, const TradeJournalIntent& intent,
    const std::vector<std::uint8_t>& saveBytes, const std::string& storageDigest,
    const pryltrade::TradePartyImage& party, const pryltrade::PartyMon& offered,
    const TradeCollectedHeadReconciliation& reconciliation, const Token& replacing)
{
    // The lock is taken here and not in reserveAfter, because m_serial is not recursive and
    // reserveAfter runs with it already held.
    const std::scoped_lock serial(m_serial);
    requireUsable();
    if (replacing.scopeKey != scope.storageKey())
        refuse(ErrorCase::wrongScope);
    // The baseline becomes part of the event, and reserveAfter finds a repeat by comparing whole
    // events. A retry must therefore pass the same save, party and server head, or it counts as a
    // new reservation.
    const TradeJournalBaseline baseline = TradeJournalBaseline::makeCollected(
        saveBytes, storageDigest, party, offered, reconciliation.currentServerHead);
    return reserveAfter(
        { JournalEvent::ReservedAfterCollected { reservationID, intent, baseline, reconciliation } },
        reservationID, scope, replacing);
}

TradeJournalSnapshot TradeJournal::reserveAfterAborted(const TradeJournalScope& scope,
    const std::string& reservationID, const TradeJournalIntent& intent,
    const std::vector<std::uint8_t>& saveBytes, const std::string& storageDigest,
    const pryltrade::TradePartyImage& party, const pryltrade::PartyMon& offered,
    const TradeAbortedHeadReconciliation& reconciliation, const Token& replacing)
{
    // Takes no lock, since the overload it calls does and a second lock on the same thread would
    // be an error. The baseline is built first, so a failure there surfaces before the poison and
    // scope checks.
    return reserveAfterAborted(scope, reservationID, intent,
        TradeJournalBaseline::makeCollected(
            saveBytes, storageDigest, party, offered, reconciliation.currentServerHead),
        reconciliation, replacing);
}

TradeJournalSnapshot TradeJournal::reserveAfterAborted(const TradeJournalScope& scope,
    const std::string& reservationID, const TradeJournalIntent& intent, const TradeJournalBaseline& baseline,
    const TradeAbortedHeadReconciliation& reconciliation, const Token& replacing)
{
    const std::scoped_lock serial(m_serial);
    requireUsable();
    if (replacing.scopeKey != scope.storageKey())
        refuse(ErrorCase::wrongScope);
    return reserveAfter(
        { JournalEvent::ReservedAfterAborted { reservationID, intent, baseline, reconciliation } },
        reservationID, scope, replacing);
}

TradeJournalSnapshot TradeJournal::reserveAfterCancelled(const TradeJournalScope& scope,
    const std::string& reservationID, const TradeJournalIntent& intent,
    const std::vector<std::uint8_t>& saveBytes, const std::string& storageDigest,
    const pryltrade::TradePartyImage& party, const pryltrade::PartyMon& offered,
    const TradeCancelledHeadReconciliation& reconciliation, const Token& replacing)
{
    return reserveAfterCancelled(scope, reservationID, intent,
        TradeJournalBaseline::makeCollected(
            saveBytes, storageDigest, party, offered, reconciliation.currentServerHead),
        reconciliation, replacing);
}

TradeJournalSnapshot TradeJournal::reserveAfterCancelled(const TradeJournalScope& scope,
    const std::string& reservationID, const TradeJournalIntent& intent, const TradeJournalBaseline& baseline,
    const TradeCancelledHeadReconciliation& reconciliation, const Token& replacing)
{
    const std::scoped_lock serial(m_serial);
    requireUsable();
    if (replacing.scopeKey != scope.storageKey())
        refuse(ErrorCase::wrongScope);
    return reserveAfter(
        { JournalEvent::ReservedAfterCancelled { reservationID, intent, baseline, reconciliation } },
        reservationID, scope, replacing);
}

// Expects m_serial held, the journal usable and the token's scope already checked by the caller.
// Unlike reserve, it needs an earlier trade to follow, and it leaves the judgement of that trade's
// phase to append.
TradeJournalSnapshot TradeJournal::reserveAfter(const JournalEvent& event, const std::string& reservationID,
    const TradeJournalScope& scope, const Token& replacing)
{
    return underLock(scope, [&](int folder) {
        Replay& replay = replayed(folder, scope);
        const JournalLedger& ledger = replay.ledger;
        if (!ledger.snapshot)
            refuse(ErrorCase::staleRevision);
        const Snapshot& current = *ledger.snapshot;
        // A repeat may come with either of two tokens: the one the first call returned, which is
        // now the head, or the one it was given. If revision 7 was replaced by record 8, both
        // token 8 and token 7 get the snapshot of record 8.
        if (ledger.record->event == event && current.reservationID == reservationID
            && (current.token == replacing || lastRecordAppendedWith(ledger, event, replacing)))
            return current;
        checkHead(replacing, current, scope);
        if (ledger.reservations.contains(reservationID) || !hasHeadroom(ledger, reservationHeadroom))
            refuse(ErrorCase::capacityExceeded);
        return append(event, scope, replay, folder);
    });
}

TradeJournalSnapshot TradeJournal::advance(
    const JournalEvent& event, const TradeJournalScope& scope, const Token& expected, const Matches& matches)
{
    const std::scoped_lock serial(m_serial);
    requireUsable();
    if (expected.scopeKey != scope.storageKey())
        refuse(ErrorCase::wrongScope);
    return underLock(scope, [&](int folder) {
        Replay& replay = replayed(folder, scope);
        const JournalLedger& ledger = replay.ledger;
        if (!ledger.snapshot || !ledger.record)
            refuse(ErrorCase::staleRevision);
        const Snapshot& current = *ledger.snapshot;
        const bool sameReservation = current.reservationID == expected.reservationID;
        // With `matches`, the step may lie further back than the last record, but the token must
        // be the current head. Without it, the last record itself must hold the same event.
        if (matches) {
            if (current.token == expected && matches(current))
                return current;
        } else if (sameReservation && current.token == expected && ledger.record->event == event) {
            return current;
        }
        // Covers a retry with the token from before its own record, whether or not `matches` was
        // given. If anything has been appended since, this fails and the token check reports
        // staleRevision.
        if (sameReservation && lastRecordAppendedWith(ledger, event, expected))
            return current;
        checkHead(expected, current, scope);
        return append(event, scope, replay, folder);
    });
}

TradeJournalSnapshot TradeJournal::append(
    const JournalEvent& event, const TradeJournalScope& scope, Replay& replay, int folder)
{
    const JournalLedger& ledger = replay.ledger;
    // Checked here and not in the frames, so a repeated call is answered even when the ledger is
    // nearly full. Other steps draw on the room their reservation was checked for.
    if (std::holds_alternative<JournalEvent::Reprepared>(event.value)
        && !hasHeadroom(ledger, repreparationHeadroom))
        refuse(ErrorCase::capacityExceeded);
    if (const auto* prepared = std::get_if<JournalEvent::ActionPrepared>(&event.value)) {
        const std::string& operationID = prepared->intent.operationID;
        // An operation id must be new to the whole ledger, including the ids that came in with
        // baselines. A true repeat has already returned from advance, so a match here means a
        // different use of the id.
        if (ledger.operationIDs.contains(operationID) || ledger.baselineOperationIDs.contains(operationID))
            refuse(ErrorCase::invalidTransition);
    }
    JournalRecord record;
    record.scope = scope;
    // Revisions count from 1 without gaps: an empty ledger gives 1 and no previous digest, one of
    // 7 records gives 8 and the digest of the seventh.
    record.revision = static_cast<std::uint64_t>(ledger.count) + 1;
    if (ledger.snapshot)
        record.previousDigest = ledger.snapshot->token.digest;
    record.event = event;
    JournalRecord::Encoded encoded = record.encoded();
    const JournalHead head { scope.storageKey(), record.revision, JournalCodec::digest(encoded.payload) };
    // The transition is worked out before anything is written, so an event refused here, or a
    // record too large below, leaves the files and the replay as they were.
    TradeJournalSnapshot next = record.applying(ledger.snapshot, *head.digest);
    if (encoded.file.size() > JournalDisk::maximumRecordBytes)
        refuse(ErrorCase::capacityExceeded);
    try {
        m_disk.append(encoded.file, head, folder);
    } catch (...) {
        // Any exception counts here, not just an io error. Once the write has begun, it is unknown
        // how much of the record or head reached the disk, so nothing more may be built on this
        // replay.
        m_poisoned = true;
        throw;
    }
    replay.head = head;
    // The replay follows the disk only after the write succeeded. The file's size must be read
    // here, before the next line moves its bytes away.
    replay.ledger.add(std::move(record), next, encoded.file.size(), std::nullopt);
    replay.revisions.push_back(journalfiles::KeptFile::written(std::move(encoded.file)));
    m_watch.settle(folder, head.revision - 1, head.revision);
    return next;
}

TradeJournalSnapshot TradeJournal::prepareAction(
    const TradeJournalActionIntent& intent, const TradeJournalScope& scope, const Token& expected)
{
    return advance(
        { JournalEvent::ActionPrepared { intent } }, scope, expected, [&](const Snapshot& current) {
            // An action whose abort is proven is not answered as a repeat. The call goes on to
            // append, which refuses an operation id the ledger already holds, so a new attempt
            // needs a new id.
            return !current.hasAbortProof(intent.operationID)
                && std::ranges::any_of(current.actions,
                    [&](const TradeJournalActionRecord& record) { return record.intent == intent; });
        });
}

TradeJournalSnapshot TradeJournal::recordActionCompletion(
    const TradeJournalActionCompletion& completion, const TradeJournalScope& scope, const Token& expected)
{
    return advance(
        { JournalEvent::ActionCompleted { completion } }, scope, expected, [&](const Snapshot& current) {
            // Looks through all actions, so a completion is recognised even when other steps were
            // recorded after it, provided the caller holds the current head.
            return std::ranges::any_of(current.actions,
                [&](const TradeJournalActionRecord& record) { return record.completion == completion; });
        });
}

TradeJournalSnapshot TradeJournal::recordPeerDebt(const TradeJournalDebt& debt,
    const std::string& reserveOperationID, const std::string& requestDigest, const TradeJournalScope& scope,
    const Token& expected)
{
    return advance(
        { JournalEvent::PeerCommitted { debt, reserveOperationID, requestDigest } }, scope, expected);
}

TradeJournalSnapshot TradeJournal::noteRequest(
    const std::string& requestID, const TradeJournalScope& scope, const Token& expected)
{
    return advance({ JournalEvent::Requested { requestID } }, scope, expected);
}

TradeJournalSnapshot TradeJournal::recordDebt(
    const TradeJournalDebt& debt, const TradeJournalScope& scope, const Token& expected)
{
    return advance({ JournalEvent::Committed { debt } }, scope, expected);
}

TradeJournalSnapshot TradeJournal::recordPlan(
    const pryltrade::TradeDeliveryPlan& plan, const TradeJournalScope& scope, const Token& expected)
{
    // The plan is converted before the comparison, so a repeat is judged by the journal's own form
    // of it.
    return advance({ JournalEvent::Prepared { TradeJournalPlan::of(plan) } }, scope, expected);
}

TradeJournalSnapshot TradeJournal::recordRecoveryPlan(const pryltrade::TradeDeliveryPlan& plan,
    const TradeCommittedPlanRecovery& recovery, const TradeJournalScope& scope, const Token& expected)
{
    return advance({ JournalEvent::Reprepared { TradeJournalPlan::of(plan), recovery } }, scope, expected);
}

TradeJournalSnapshot TradeJournal::recordDeliveredSave(
    const TradeDeliveredSaveReceipt& receipt, const TradeJournalScope& scope, const Token& expected)
{
    return advance({ JournalEvent::Delivered { receipt } }, scope, expected);
}

TradeJournalSnapshot TradeJournal::recordServerSynchronizedSave(
    const TradeServerSaveReceipt& receipt, const TradeJournalScope& scope, const Token& expected)
{
    return advance({ JournalEvent::Synchronized { receipt } }, scope, expected);
}

TradeJournalSnapshot TradeJournal::confirmCollected(const TradeJournalScope& scope, const Token& expected)
{
    // The event carries no data and so equals any other Collected. The token alone ties a repeat
    // to its trade.
    return advance({ JournalEvent::Collected {} }, scope, expected);
}

TradeJournalSnapshot TradeJournal::release(
    TradeJournalReleaseReason reason, const TradeJournalScope& scope, const Token& expected)
{
    // The reason is part of the event: a second release with another reason is not taken for a
    // repeat.
    return advance({ JournalEvent::Released { reason } }, scope, expected);
}

} // namespace pryltradestorage
