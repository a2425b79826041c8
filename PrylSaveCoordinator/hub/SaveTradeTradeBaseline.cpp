/*
 * Produces the save baseline a trade request starts from, by one of three routes. An expected head
 * is proven with bytes held on the device, a cached baseline is reused while its session is still
 * admitted, and otherwise the running game is put under control, saved and uploaded. The hub's
 * revision is captured at entry as the epoch and compared again after suspensions, so work begun
 * before a retirement does not go on as current. Once the fresh route has taken the game, a
 * failure retires the session and finishes recovery before the error is rethrown.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <algorithm>

namespace prylsavecoordinator {

namespace {

using BaselineCase = TradeRequestError::Case;

// Save bytes with the digest they are stored under.
struct ProvenSave {
    std::vector<std::uint8_t> bytes;
    std::string storageDigest;
};

// The device's battery save when it is exactly the image the head names; a save that fails validation
// only means the device cannot prove the head.
std::optional<ProvenSave> batteryProof(
    const std::optional<prylruntime::LoadedBatterySave>& stored, const pryltrade::ServiceSaveReceipt& head)
{
    // Null both when no battery save is stored and when no profile matches the ROM; either way
    // there is no proof.
    const prylruntime::GameSaveProfile* profile
        = stored ? prylruntime::GameSaveProfile::matching(head.scope.romSHA1) : nullptr;
    if (!profile)
        return std::nullopt;
    try {
        // The head is matched by the digest that validation yields, while the returned proof
        // carries the image's own storage digest. The two are kept apart.
        if (profile->validate(stored->image.bytes()).digest != head.digest)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return ProvenSave { stored->image.bytes(), stored->image.digest() };
}

// Whether an unfinished reservation of the journal belongs to this player on this service.
bool ownReservation(const pryltradestorage::TradeJournalSnapshot& reserved,
    const SaveReconciliationAccount& account, const std::string& accountID)
{
    const pryltradestorage::TradeJournalScope& scope = reserved.scope;
    // Either identity is enough, but the service must match in both origin and path prefix. The
    // same account under a different player ID still counts; the same player under another prefix
    // does not.
    return (scope.playerID == account.playerID || scope.accountID == accountID)
        && scope.origin == account.origin && scope.pathPrefix == account.pathPrefix;
}

} // namespace

// Chooses the route: an expected head comes first and ignores the claim, and a claim bypasses the
// cache. A cache that no longer applies falls through to a fresh baseline instead of failing.
QCoro::Task<TradeRequestBaseline> SaveTradeCoordinator::prepareTradeBaseline(
    std::optional<pryltrade::ServiceSaveReceipt> expectedHead,
    std::optional<TradePreparationClaim> preparationClaim, bool settleForLocalPicker)
{
    const auto self = shared_from_this();
    const std::uint64_t epoch = m_revision;
    const SaveReconciliationAccount account = currentAccount();
    if (expectedHead)
        co_return co_await headTradeBaseline(std::move(*expectedHead), account, epoch);
    if (!preparationClaim && m_preparedTradeBaseline) {
        if (std::optional<TradeRequestBaseline> cached = co_await cachedTradeBaseline(account, epoch))
            co_return std::move(*cached);
    }
    co_return co_await freshTradeBaseline(std::move(preparationClaim), account, settleForLocalPicker, epoch);
}

// Proves the head from the battery save first and from the trade journal second, and throws
// invalidBaseline when neither holds its bytes. This route takes no new save and uploads nothing.
QCoro::Task<TradeRequestBaseline> SaveTradeCoordinator::headTradeBaseline(
    pryltrade::ServiceSaveReceipt head, SaveReconciliationAccount account, std::uint64_t epoch)
{
    const auto self = shared_from_this();
    const auto current = [&] {
        if (m_revision != epoch)
            throw TradeRequestError(BaselineCase::retired);
    };
    const SaveReconciliationSelection selection = co_await m_ports.identity();
    if (m_revision != epoch || head.scope.playerID != account.playerID
        || head.scope.romSHA1 != selection.romSHA1)
        throw TradeRequestError(BaselineCase::invalidBaseline);
    const std::optional<prylruntime::LoadedBatterySave> stored = m_store->load(selection.romSHA1);
    current();
    std::optional<ProvenSave> proven = batteryProof(stored, head);
    if (!proven) {
        // The trade journal recorded the bytes when its reservation was made from exactly this head.
        const pryltradestorage::TradeJournalScope scope = account.journalScope(head.scope);
        const std::optional<pryltradestorage::TradeJournalSnapshot> reserved
            = m_journal->load(scope, std::nullopt);
        if (!reserved)
            throw TradeRequestError(BaselineCase::invalidBaseline);
        // The whole receipt is compared, since a reservation made from another head would supply
        // bytes that this head does not name.
        if (pryltradestorage::TradeServerSaveReceipt::make(scope, head) != reserved->baseline.serverSave)
            throw TradeRequestError(BaselineCase::invalidBaseline);
        proven = ProvenSave { reserved->baseline.saveBytes, reserved->baseline.storageDigest };
        current();
    }
    // The identity is asked for again because the selection may have changed since the first
    // answer. The revision is tested after the await, so a retirement during that wait is caught
    // too.
    if (co_await m_ports.identity() != selection || m_revision != epoch)
        throw TradeRequestError(BaselineCase::retired);
    // The session is attached when the admission agrees on head, account, selection and presence.
    // Otherwise the baseline is still returned, just without a session.
    std::optional<ReconciledSaveSession> session;
    if (m_admission && m_admission->head == head && m_admission->account == account
        && m_admission->selection == selection && m_services->presence()->context() == m_admission->presence)
        session = m_admission;
    co_return TradeRequestBaseline::make(std::move(head), std::move(proven->bytes),
        std::move(proven->storageDigest), selection, account, std::move(session));
}

QCoro::Task<std::optional<TradeRequestBaseline>> SaveTradeCoordinator::cachedTradeBaseline(
    SaveReconciliationAccount account, std::uint64_t epoch)
{
    const auto self = shared_from_this();
    // Copied before the suspension below, as the member can be reset meanwhile. The caller has
    // already checked that it holds a value.
    const TradeRequestBaseline cached = *m_preparedTradeBaseline;
    // The cached session must equal the present admission in full, so an admission that has since
    // moved to a newer head makes the cache useless.
    if (!m_admission || !cached.session() || cached.session() != m_admission
        || m_admission->account != account)
        co_return std::nullopt;
    const ReconciledSaveSession admitted = *m_admission;
    prylservices::ServicePresenceController& presence = *m_services->presence();
    if (presence.snapshot().status != prylservices::PresenceStatus::connected
        || presence.context() != admitted.presence)
        co_return std::nullopt;
    if (co_await m_ports.identity() != admitted.selection || m_revision != epoch)
        co_return std::nullopt;
    co_return cached;
}

QCoro::Task<TradeRequestBaseline> SaveTradeCoordinator::freshTradeBaseline(
    std::optional<TradePreparationClaim> claim, SaveReconciliationAccount account, bool settleForLocalPicker,
    std::uint64_t epoch)
{
    const auto self = shared_from_this();
    prylservices::ServicePresenceController& presence = *m_services->presence();
    // A fresh baseline needs an admitted session of this account and a live connection under the
    // same presence context, because the new save is uploaded in that session.
    if (!m_admission || m_admission->account != account
        || presence.snapshot().status != prylservices::PresenceStatus::connected
        || presence.context() != m_admission->presence)
        throw TradeRequestError(BaselineCase::leaseRequired);
    const ReconciledSaveSession admitted = *m_admission;
    if (claim) {
        // The claim must still be the hub's current one and name the admitted session; a
        // superseded claim ends here, before the game is touched.
        if (!m_preparationClaim || m_preparationClaim->id != claim->id || claim->session != admitted)
            throw TradePreparationError(TradePreparationError::Case::retired);
        // Dropped now so that, if this attempt fails, a later call without a claim cannot pick up
        // the older baseline.
        m_preparedTradeBaseline.reset();
    }
    const std::vector<pryltradestorage::TradeJournalSnapshot> open = m_journal->inspectActiveRecovery();
    if (m_revision != epoch || m_admission != admitted || currentAccount() != account)
        throw TradeRequestError(BaselineCase::retired);
    // An unfinished trade of this player on this service has to be recovered first. Reservations
    // of other players or services do not block.
    if (std::any_of(open.begin(), open.end(), [&](const pryltradestorage::TradeJournalSnapshot& reserved) {
            return ownReservation(reserved, account, admitted.head.scope.accountID);
        }))
        throw TradeRequestError(BaselineCase::recoveryRequired);
    if (m_controlledGameplay || m_controlledBase || m_controlledTrade || m_controlledReleaseTask
        || m_controlledRecoveryTask)
        throw ControlledGameplayError(ControlledGameplayError::Case::busy);

    // Marks the game as taken. There is no suspension between the busy test and this line, so two
    // calls on one thread cannot both get past it.
    m_controlledBase = admitted;
    std::exception_ptr failure;
    try {
        co_return co_await controlledTradeBaseline(admitted, account, settleForLocalPicker, epoch);
    } catch (...) {
        // The recovery below must be awaited, which a catch handler does not allow, so the
        // exception is kept until it is done. Success has already left through the co_return
        // above.
        failure = std::current_exception();
    }
    // Once the game was taken, nothing of this session can be trusted to continue.
    retire();
    co_await finishControlledRecovery();
    std::rethrow_exception(failure);
}

// Saves under a control lease, journals that save, uploads it, moves the admission to the accepted
// head and gives the game back. The order matters: each step relies on what the one before it
// recorded.
QCoro::Task<TradeRequestBaseline> SaveTradeCoordinator::controlledTradeBaseline(
    ReconciledSaveSession admitted, SaveReconciliationAccount account, bool settleForLocalPicker,
    std::uint64_t epoch)
{
    const auto self = shared_from_this();
    const auto retired = [] { return TradeRequestError(BaselineCase::retired); };
    const auto current = [&] {
        if (m_revision != epoch)
            throw retired();
    };
    const auto presenceContext = [&] { return m_services->presence()->context(); };

    const ControlledTradeGameplay::Lease lease
        = co_await prepareControlled(admitted.selection, admitted.head.scope.lineage, admitted.head.counter);
    // Read again after the suspension, since the member may have been cleared in the meantime. The
    // local shared pointer keeps the object alive through the awaits that follow.
    const std::shared_ptr<ControlledTradeGameplay> gameplay = m_controlledGameplay;
    if (!gameplay)
        throw retired();
    const ControlledSaveCompletion completion = co_await gameplay->save(lease);
    // The proof goes into the ordinary save journal before the battery write is acknowledged, so
    // an interruption between the two leaves a journal entry to work from.
    co_await retainControlledOrdinary(completion.proof, completion.battery, admitted);
    co_await acknowledgeControlledBattery(completion.battery);
    current();
    if (m_admission != admitted || presenceContext() != admitted.presence)
        throw retired();

    // The controlled save goes up as the ordinary upload on the admitted head that was just journaled.
    const pryltradestorage::OrdinarySaveOwner journalOwner = owner(admitted.head.scope.accountID);
    const std::optional<OrdinarySaveSnapshot> entry = co_await m_ordinarySaves->load(journalOwner);
    // What is uploaded is the entry read back, so it must be pending, have no abort intent, stand
    // on the admitted head and hold exactly the bytes just saved. Another save's entry fails here.
    if (!entry || !entry->isPending() || entry->abortIntent || entry->intent.base() != admitted.head
        || entry->intent.image() != completion.proof.image.bytes)
        throw TradeRequestError(BaselineCase::invalidBaseline);
    current();
    const pryltrade::ServiceSaveReply reply
        = co_await requestSave(entry->intent.uploadAction(admitted.sessionID));
    const auto* accepted = std::get_if<pryltrade::ServiceSaveReply::Accepted>(&reply.state);
    // The pointer is null for a reply in any other state, and it is tested before the session ID
    // is read through it. A reply for another player, credential revision or session is refused
    // even if it says accepted.
    if (reply.playerID != admitted.account.playerID
        || reply.credentialRevision != admitted.account.credentialRevision || !accepted
        || accepted->sessionID != admitted.sessionID)
        throw TradeRequestError(BaselineCase::invalidReply);
    entry->intent.validateAcceptedReceipt(accepted->receipt);
    // Recorded before the epoch is checked again: the service has already accepted the save, and
    // the journal must know that even if this session was retired during the request.
    co_await m_ordinarySaves->recordAccepted(accepted->receipt, journalOwner, entry->token);
    current();
    // From here on the session stands on the new head, so later comparisons use the moved session
    // in place of the admitted one.
    const ReconciledSaveSession moved = reconciliation().acceptedOrdinarySave(
        accepted->receipt, entry->intent, admitted.sessionID, admitted);
    setAdmission(moved);
    TradeRequestBaseline baseline = TradeRequestBaseline::make(moved, completion);

    // Settling suspends, so admission, account and presence are all compared again before the game
    // is released.
    if (settleForLocalPicker) {
        co_await gameplay->settleCompletedSave(lease);
        current();
        if (m_admission != moved || currentAccount() != account || presenceContext() != moved.presence)
            throw retired();
    }
    co_await releaseControlledGameplay();
    current();

    // The player's next in-game save is watched from the new head on.
    co_await watchGameSaves(moved.selection, epoch);
    // Cached last, after release and watching have both succeeded. Its session is the one just
    // admitted, which is what a later call without a claim compares.
    m_preparedTradeBaseline = baseline;
    co_return baseline;
}

QCoro::Task<> SaveTradeCoordinator::watchGameSaves(SaveReconciliationSelection selection, std::uint64_t epoch)
{
    const auto self = shared_from_this();
    auto permit = std::make_shared<prylruntime::RAMMutationPermit>();
    std::shared_ptr<prylruntime::GameSaveObservation> observation
        = co_await m_session->beginGameSaveObservation(selection.generation, selection.romSHA1, permit);
    // The observation began for a session that was retired during the wait. It is stopped before
    // throwing because no member refers to it yet, so nothing else in the hub could stop it.
    if (m_revision != epoch) {
        stopWatch(observation, permit);
        throw TradeRequestError(BaselineCase::retired);
    }
    // Permit and observation are stored as a pair, since stopping a watch takes both.
    m_savePermit = std::move(permit);
    m_saveObservation = std::move(observation);
}

} // namespace prylsavecoordinator
