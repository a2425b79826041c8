/*
 * Builds the recovery and delivery coordinators on first use and implements the hub operations
 * that their ports call. Recovery talks to the ledger through sendRecoveryTrade, and deals with
 * the running game either through restoreForTrade, which puts a battery save back, or through
 * preserveLiveTrade, which tries to keep the live game; deliverTrade handles both outcomes. The
 * long operations note m_revision and stop if it changes across an await. m_controlledBase marks a
 * live game being held, m_controlledTrade a trade being delivered.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeHubPorts.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestPorts.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"

#include <QUrl>

namespace prylsavecoordinator {

namespace {

using WiringWeak = std::weak_ptr<SaveTradeCoordinator>;
using WiringGameplayError = ControlledGameplayError;

std::shared_ptr<SaveTradeCoordinator> wiredHub(const WiringWeak& weak, const std::exception& gone)
{
    // The strong reference returned here lasts only for the calling expression, so the hub
    // coroutines reached through it take their own in self.
    auto hub = weak.lock();
    if (!hub)
        throw gone;
    return hub;
}

// Ledger actions leave through the service hub's ledger client, as every other trade request does.
QCoro::Task<pryltrade::ServiceLedgerTradeReply> wiredTrade(
    std::shared_ptr<prylservices::QuorServices> services, pryltrade::ServiceLedgerTradeAction action,
    std::optional<std::string> sessionID)
{
    // services, action and sessionID are by-value parameters, so the coroutine frame owns them and
    // the service hub outlives the wait for the reply.
    co_return co_await sendLedgerTradeAction(
        hubports::ledger(*services), std::move(action), std::move(sessionID));
}

std::string wiredFolderURL(const std::filesystem::path& folder)
{
    return QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString().toStdString();
}

} // namespace

TradeRecoveryCoordinator& SaveTradeCoordinator::tradeRecovery()
{
    // The coordinator is kept after the first call, so later calls share its state.
    if (!m_tradeRecovery)
        m_tradeRecovery = makeTradeRecovery();
    return *m_tradeRecovery;
}

TradeDeliveryCoordinator& SaveTradeCoordinator::tradeDelivery()
{
    if (!m_tradeDelivery)
        m_tradeDelivery = makeTradeDelivery();
    return *m_tradeDelivery;
}

std::unique_ptr<TradeRecoveryCoordinator> SaveTradeCoordinator::makeTradeRecovery()
{
    // The hub owns this coordinator, so its ports hold the hub weakly; a strong capture would form
    // a cycle and neither would be freed. The hub must already be owned by a shared_ptr, or this
    // pointer is empty and the ports find no hub.
    const WiringWeak weak = weak_from_this();
    const auto services = m_services;
    const TradeRecoveryError gone(TradeRecoveryError::Case::retired);
    TradeRecoveryPorts ports;
    ports.trade = [weak, gone](pryltrade::ServiceLedgerTradeAction action) {
        return wiredHub(weak, gone)->sendRecoveryTrade(std::move(action));
    };
    ports.identity = m_ports.identity;
    // The selection is not passed on: restoreForTrade asks for the running identity itself and
    // checks it against the permit and the replacement.
    ports.restore
        = [weak, gone](TradeRecoverySelection, prylruntime::AuthoritativeBatteryReplacement replacement,
              std::shared_ptr<prylruntime::AuthoritativeRestorePermit> permit) {
              return wiredHub(weak, gone)->restoreForTrade(std::move(replacement), std::move(permit));
          };
    ports.currentPresence = hubports::presence(services);
    ports.resetTransports = hubports::resetTrades(services);
    ports.newOperationID = TradeRequestPorts::randomOperationID;
    ports.preserveLive =
        [weak](TradeRecoverySelection selection,
            SaveReconciliationAccount account) -> QCoro::Task<std::shared_ptr<const HeldLiveTradeBaseline>> {
        // With the hub gone this port answers null instead of throwing, the same answer
        // preserveLiveTrade gives when no live game qualifies.
        const auto hub = weak.lock();
        if (!hub)
            co_return std::shared_ptr<const HeldLiveTradeBaseline>();
        co_return co_await hub->preserveLiveTrade(std::move(selection), std::move(account));
    };
    ports.currentAccount = hubports::optionalAccount(weak);
    const std::filesystem::path trades = m_supportDirectory / "Tellurim" / "Trades";
    // The two folders are passed in different forms: Trades as a file URL, TradesAside as a plain
    // path.
    return std::make_unique<TradeRecoveryCoordinator>(m_journal,
        TradeJournalLeftovers(
            wiredFolderURL(trades), (m_supportDirectory / "Tellurim" / "TradesAside").string()),
        std::move(ports));
}

std::unique_ptr<TradeDeliveryCoordinator> SaveTradeCoordinator::makeTradeDelivery()
{
    const WiringWeak weak = weak_from_this();
    const auto services = m_services;
    const SaveReconciliationError gone(SaveReconciliationError::Case::retired);
    TradeDeliveryPorts ports;
    ports.deliver = [weak, gone](RecoveredTradeSession recovered, TradeDeliveryPlanSeal seal) {
        return wiredHub(weak, gone)->deliverTrade(std::move(recovered), std::move(seal));
    };
    ports.trade = [weak, services, gone](
                      pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID) {
        // Called only to check that the hub still exists; the action itself leaves through the
        // captured services.
        wiredHub(weak, gone);
        return wiredTrade(services, std::move(action), std::move(sessionID));
    };
    ports.identity = m_ports.identity;
    ports.account = hubports::optionalAccount(weak);
    ports.currentPresence = hubports::presence(services);
    ports.retireGameplay = hubports::retireGameplay(weak);
    ports.resetTransports = hubports::resetTrades(services);
    ports.newOperationID = TradeRequestPorts::randomOperationID;
    auto made = std::make_unique<TradeDeliveryCoordinator>(m_journal, std::move(ports));
    made->setOnChange(hubports::deliveryChanged(weak));
    return made;
}

QCoro::Task<pryltrade::ServiceLedgerTradeReply> SaveTradeCoordinator::sendRecoveryTrade(
    pryltrade::ServiceLedgerTradeAction action)
{
    const auto self = shared_from_this();
    // Nothing else reaches the ledger for the save while a cancelled trade is settled against it.
    if (m_cancelledTradeSettlement)
        co_await requireCancelledTradeSettlement(*m_cancelledTradeSettlement);
    co_return co_await wiredTrade(m_services, std::move(action), std::nullopt);
}

QCoro::Task<bool> SaveTradeCoordinator::retryTradeRecovery()
{
    const auto self = shared_from_this();
    // The running game may stay the trade's baseline only while no controlled gameplay holds it.
    std::optional<ReconciledSaveSession> base;
    // Prefers the current admission and falls back to the base kept by an earlier retry. With any
    // controlled state set, base stays empty and recovery will not try to keep the live game.
    if (!m_controlledGameplay && !m_controlledTrade && !m_controlledBase)
        base = m_admission ? m_admission : m_liveRecoveryBase;
    retire(m_renewingProfileCredential);
    // Read after retire, so a revision change made by retire itself is not mistaken for an
    // interruption.
    const std::uint64_t epoch = m_revision;
    if (!co_await finishControlledRecovery() || m_revision != epoch)
        co_return false;
    // Must be set before prepareForPlayback, because preserveLiveTrade declines when this is
    // empty.
    m_liveRecoveryBase = std::move(base);
    co_return co_await prepareForPlayback();
}

QCoro::Task<TradeRecoveryRestoration> SaveTradeCoordinator::restoreForTrade(
    prylruntime::AuthoritativeBatteryReplacement replacement,
    std::shared_ptr<prylruntime::AuthoritativeRestorePermit> permit)
{
    const auto self = shared_from_this();
    const auto stale = [] { return TradeRecoveryError(TradeRecoveryError::Case::retired); };
    const std::uint64_t epoch = m_revision;
    const SaveReconciliationSelection running = co_await m_ports.identity();
    // Permit and replacement must both fit the running game. If the permit expects generation 7
    // and the game is at 8, nothing is written.
    if (m_revision != epoch || running.generation != permit->expectedGeneration()
        || running.romSHA1 != replacement.context().romSHA1())
        throw stale();
    // The digest of the stored save goes along with the replacement; it is nullopt when the store
    // has no save for this ROM.
    const std::optional<prylruntime::LoadedBatterySave> before = m_store->load(running.romSHA1);
    if (m_revision != epoch)
        throw stale();
    const prylruntime::AuthoritativeRestoreReceipt receipt = co_await m_session->replaceAuthoritativeBattery(
        std::make_shared<const prylruntime::AuthoritativeBatteryReplacement>(std::move(replacement)),
        *m_store, std::move(permit), before ? std::optional(before->image.digest()) : std::nullopt);
    if (m_revision != epoch)
        throw stale();
    const std::optional<prylruntime::LoadedBatterySave> after = m_store->load(running.romSHA1);
    // Reads the store back and compares it with the receipt, so the game is rebound only to bytes
    // that were really stored.
    if (m_revision != epoch || !after || after->image.digest() != receipt.batteryDigest)
        throw stale();
    co_await m_ports.rebind(receipt, after->image.bytes());
    if (m_revision != epoch)
        throw stale();
    // Token and ROM stay the same, but the generation comes from the receipt, so presence connects
    // for the restored session and not the one before it.
    const SaveReconciliationSelection restored { running.token, running.romSHA1, receipt.generation };
    prylservices::ServicePresenceContext presence = co_await connectPresence(restored, epoch);
    co_return TradeRecoveryRestoration { receipt, restored, std::move(presence) };
}

QCoro::Task<std::shared_ptr<const HeldLiveTradeBaseline>> SaveTradeCoordinator::preserveLiveTrade(
    TradeRecoverySelection selection, SaveReconciliationAccount account)
{
    const auto self = shared_from_this();
    // Only a committed trade the service has not applied to the live session's save keeps the game.
    if (!m_liveRecoveryBase || m_liveRecoveryBase->account != account
        || m_liveRecoveryBase->head != selection.receipt
        || selection.stage != pryltrade::ServiceLedgerTradeStage::committed
        || selection.receipt != selection.debt.baseline)
        co_return std::shared_ptr<const HeldLiveTradeBaseline>();
    // A copy, because the member can change during the awaits; current() compares the two to
    // detect that.
    const ReconciledSaveSession base = *m_liveRecoveryBase;
    const auto stale = [] { return TradeRecoveryError(TradeRecoveryError::Case::retired); };
    const std::uint64_t epoch = m_revision;
    const SaveReconciliationSelection running = co_await m_ports.identity();
    if (m_revision != epoch || running != base.selection || currentAccount() != account)
        throw stale();
    const prylservices::ServicePresenceContext presence = co_await connectPresence(running, epoch);
    const auto current = [&] {
        if (m_revision != epoch || m_liveRecoveryBase != base || currentAccount() != account)
            throw stale();
    };
    current();
    // Marks the live game as held before suspending: until this is cleared, deliverTrade without a
    // live baseline answers busy and retryTradeRecovery picks no base.
    m_controlledBase = base;
    const ControlledTradeGameplay::Lease lease
        = co_await prepareControlled(running, base.head.scope.lineage, base.head.counter);
    // Adds the presence to the checks in current(), since the baseline is validated against that
    // exact context.
    const auto held = [&] {
        current();
        if (m_services->presence()->context() != presence)
            throw stale();
    };
    held();
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the release below needs one.
    std::exception_ptr failure;
    try {
        std::shared_ptr<HeldLiveTradeBaseline> live = co_await m_controlledGameplay->validateLiveBaseline(
            lease, selection.receipt, selection.image, account, presence);
        held();
        co_return live;
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a game played on since the save falls back to a restore; other failures, including a
    // stale check in held(), go to the caller.
    if (!playedOnSinceTradeSave(failure))
        std::rethrow_exception(failure);
    // The game was played on since its trade save: no proof could ever hold, so the trade lands the way a
    // new start lands it, on the trade's save restored, and the player is told what was put back.
    co_await releaseControlledGameplay();
    // Has to run before the reset below, since current() compares m_liveRecoveryBase with base and
    // would throw once it is empty.
    current();
    m_liveRecoveryBase.reset();
    m_tradeSaveRestoredOverPlay = true;
    co_return std::shared_ptr<const HeldLiveTradeBaseline>();
}

QCoro::Task<ControlledSaveCompletion> SaveTradeCoordinator::deliverTrade(
    RecoveredTradeSession recovered, std::function<QCoro::Task<void>(pryltrade::TradeDeliveryPlan)> seal)
{
    const auto self = shared_from_this();
    const std::uint64_t epoch = m_revision;
    const auto stale = [] { return SaveReconciliationError(SaveReconciliationError::Case::retired); };
    const pryltrade::ServiceLedgerTradeDebt debt = recovered.recovery.debt;
    // A non-null live() means preserveLiveTrade kept the game. The lease, the gameplay and the
    // prepared baseline must still be the same objects; an equal baseline at another address is
    // refused.
    if (const HeldLiveTradeBaseline* live = recovered.native.live()) {
        // The live game was proven the trade's baseline under the gameplay that still holds it.
        if (!m_controlledGameplay || !m_controlledLease || !live->owns(*m_controlledLease)
            || m_controlledRetired || m_controlledGameplay->preparedLive().get() != live || m_controlledTrade)
            throw WiringGameplayError(WiringGameplayError::Case::retired);
        // The hold passes from the base to the trade: m_controlledTrade now marks the gameplay as
        // taken, and the recovery base is used up.
        m_controlledBase.reset();
        m_controlledTrade = recovered;
        m_liveRecoveryBase.reset();
        if (m_revision != epoch)
            throw stale();
        co_return co_await m_controlledGameplay->deliver(
            debt, m_controlledLease, m_controlledGameplay->preparedLive(), std::move(seal));
    }
    // Without a live baseline this delivery prepares its own gameplay, so it refuses to start over
    // one that is already held.
    if (m_controlledGameplay || m_controlledBase || m_controlledTrade)
        throw WiringGameplayError(WiringGameplayError::Case::busy);
    // Set before the first await, so a second delivery arriving during preparation is answered
    // busy.
    m_controlledTrade = recovered;
    const pryltrade::ServiceSaveReceipt& receipt = recovered.recovery.receipt;
    const ControlledTradeGameplay::Lease lease
        = co_await prepareControlled(recovered.selection(), receipt.scope.lineage, receipt.counter);
    if (m_revision != epoch)
        throw stale();
    // The null argument stands where the other branch passes its proven live baseline.
    co_return co_await m_controlledGameplay->deliver(debt, lease, nullptr, std::move(seal));
}

} // namespace prylsavecoordinator
