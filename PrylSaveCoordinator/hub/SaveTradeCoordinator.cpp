/*
 * Builds the save and trade hub, creates its save reconciliation and ordinary save recovery on
 * first use, and gives them ports back into the hub. Those ports hold the hub weakly, so work that
 * outlives it fails as retired. The hub's own coroutines hold it strongly and compare m_revision
 * after an await, to avoid storing results for a session that has been replaced. Admission,
 * preparation progress and reconciliation state pass through small setters here that keep related
 * fields and the displayed status in step.
 */
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "PrylRuntime/library/DataFolder.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeHubPorts.hpp"
#include "PrylSaveCoordinator/request/TradeRequestPorts.hpp"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QUrl>

#include <chrono>

namespace prylsavecoordinator {

namespace {

using Retired = SaveReconciliationError;
using Weak = std::weak_ptr<SaveTradeCoordinator>;

// The service's save a game last played from on this device, which a later game start reads
// ("tellurim.savehub").
Q_LOGGING_CATEGORY(admittedSaveLog, "tellurim.savehub")

std::string fileURL(const std::filesystem::path& folder)
{
    // The journals take their folder as a file URL string. QUrl does the escaping, so a folder
    // with a space or a percent sign still makes a valid URL.
    return QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString().toStdString();
}

// Gives a port a strong reference for one call, or throws retired when the hub is gone, so callers
// need no null test.
std::shared_ptr<SaveTradeCoordinator> lockedHub(const Weak& weak)
{
    auto hub = weak.lock();
    if (!hub)
        throw Retired(Retired::Case::retired);
    return hub;
}

// The ports forward through these coroutines, which own what they use for the whole call.
QCoro::Task<std::vector<pryltradestorage::TradeJournalSnapshot>> hubOpenTrades(
    std::shared_ptr<pryltradestorage::TradeJournal> journal)
{
    co_return journal->inspectActiveRecovery();
}

QCoro::Task<std::optional<pryltradestorage::TradeJournalSnapshot>> hubTradeOfScope(
    std::shared_ptr<pryltradestorage::TradeJournal> journal, pryltradestorage::TradeJournalScope scope)
{
    co_return journal->load(scope, std::nullopt);
}

// A game without a stored battery yields no digest, which keeps a missing save distinct from any
// real one.
QCoro::Task<std::optional<std::string>> hubBatteryDigest(
    std::shared_ptr<prylruntime::BatterySaveStore> store, std::string romSHA1)
{
    const std::optional<prylruntime::LoadedBatterySave> stored = store->load(romSHA1);
    co_return stored ? std::optional(stored->image.digest()) : std::nullopt;
}

// The session receives the store by reference. The shared pointer in this coroutine's frame keeps
// the store alive until the restore has finished.
QCoro::Task<prylruntime::AuthoritativeRestoreReceipt> hubRestore(
    std::shared_ptr<prylruntime::EmulatorSession> session,
    std::shared_ptr<prylruntime::BatterySaveStore> store,
    std::shared_ptr<const prylruntime::AuthoritativeBatteryReplacement> replacement,
    std::shared_ptr<prylruntime::AuthoritativeRestorePermit> permit, std::optional<std::string> expected)
{
    co_return co_await session->replaceAuthoritativeBattery(
        std::move(replacement), *store, std::move(permit), std::move(expected));
}

QCoro::Task<> hubRecoverOrdinarySave(Weak weak, std::string accountID)
{
    // The locked pointer is a temporary that lives to the end of the whole awaited expression, so
    // the hub stays alive until the recovery returns.
    co_await lockedHub(weak)->recoverOrdinarySave(std::move(accountID));
}

QCoro::Task<> hubSetAsideUnheldSave(Weak weak, pryltrade::ServiceSaveReceipt head)
{
    co_await lockedHub(weak)->setAsideUnheldSave(std::move(head));
}

QCoro::Task<prylservices::ServicePresenceContext> hubConnectPresence(
    Weak weak, SaveReconciliationSelection selection)
{
    const auto hub = lockedHub(weak);
    // The revision is read as the connection begins, so connectPresence gives up if the hub moves
    // on after this point.
    co_return co_await hub->connectPresence(std::move(selection), hub->revision());
}

} // namespace

// The answer when the owner supplies no port of its own: do not continue.
QCoro::Task<bool> SaveTradeCoordinatorPorts::noGeographyContinue(ReconciledSaveSession)
{
    co_return false;
}

// Seconds on a clock that never runs backwards, so differences between two readings survive
// changes to the wall clock. A reading of 1500 milliseconds gives 1.5; the starting point has no
// meaning of its own.
double SaveTradeCoordinatorPorts::systemUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The hub has to be owned by a shared pointer from the start, because its coroutines call
// shared_from_this and its ports are made from weak_from_this.
std::shared_ptr<SaveTradeCoordinator> SaveTradeCoordinator::create(
    std::shared_ptr<prylservices::QuorServices> services,
    std::shared_ptr<prylruntime::EmulatorSession> session,
    std::shared_ptr<prylruntime::BatterySaveStore> store, Ports ports)
{
    return std::shared_ptr<SaveTradeCoordinator>(new SaveTradeCoordinator(
        std::move(services), std::move(session), std::move(store), std::move(ports)));
}

// Members are initialized in the order the class declares them, not in the order of this list.
// m_ports must therefore be declared before m_supportDirectory, which reads it, and
// m_supportDirectory before the journals and stores whose paths are built from it.
SaveTradeCoordinator::SaveTradeCoordinator(std::shared_ptr<prylservices::QuorServices> services,
    std::shared_ptr<prylruntime::EmulatorSession> session,
    std::shared_ptr<prylruntime::BatterySaveStore> store, Ports ports)
    : m_services(std::move(services))
    , m_session(std::move(session))
    , m_store(std::move(store))
    , m_ports(std::move(ports))
    , m_supportDirectory(m_ports.supportDirectory.value_or(prylruntime::datafolder::root().parent_path()))
    , m_journal(std::make_shared<pryltradestorage::TradeJournal>(
          fileURL(m_supportDirectory / "Tellurim" / "Trades")))
    , m_ordinarySaves(std::make_shared<OrdinarySaveJournalWorker>(
          fileURL(m_supportDirectory / "Tellurim" / "OnlineSaves")))
    , m_untoldTrades(m_supportDirectory / "Tellurim" / "UntoldTrades")
    , m_untoldRequests(m_supportDirectory / "Tellurim" / "UntoldTradeRequests")
    , m_setAsideSaves(SetAsideSaves::ofCharacter(m_supportDirectory))
    , m_admittedSaves(m_supportDirectory / "Tellurim" / "AdmittedSaves")
    , m_untoldExchanges(m_supportDirectory / "Tellurim" / "UntoldExchanges")
    , m_exchangeAccepts(m_supportDirectory / "Tellurim" / "UntoldExchangeAccepts")
    , m_replacementFiles(m_supportDirectory)
{
}

// Passing no session ends the admission but leaves m_profileRenewalBase at the last admitted one.
// A new session replaces both and has its digest remembered under its ROM.
void SaveTradeCoordinator::setAdmission(std::optional<ReconciledSaveSession> session)
{
    m_admission = std::move(session);
    if (!m_admission)
        return;
    m_profileRenewalBase = m_admission;
    // The battery now holds the service's save: a later game start must not take it for this device's own.
    try {
        // Failing to remember the digest does not undo the admission. It is only logged, because
        // the cost is at most an unneeded copy set aside at a later start.
        m_admittedSaves.remember(m_admission->selection.romSHA1, m_admission->head.digest);
    } catch (const std::exception& error) {
        qCWarning(admittedSaveLog).noquote()
            << "The server's save the game plays from could not be remembered; a later game start may set "
               "aside a copy of it:"
            << error.what();
    }
}

// Keeps the prepared pair in step with the progress: progress that carries no pair drops the
// earlier one, so a stale pair cannot be used. The progress is handed back so that a caller can
// record and return it in one expression.
TradePreparationProgress SaveTradeCoordinator::recordPreparation(TradePreparationProgress progress)
{
    m_tradePreparationProgress = progress;
    if (const TradePreparedPair* pair = progress.pair())
        m_preparedTradePair = *pair;
    else
        m_preparedTradePair.reset();
    return progress;
}

// Made on first use and not in the constructor, where weak_from_this would still be empty and the
// ports would find no hub.
SaveReconciliation& SaveTradeCoordinator::reconciliation()
{
    if (!m_reconciliation)
        m_reconciliation = makeReconciliation();
    return *m_reconciliation;
}

OrdinarySaveRecovery& SaveTradeCoordinator::ordinaryRecovery()
{
    if (!m_ordinaryRecovery)
        m_ordinaryRecovery = makeOrdinaryRecovery();
    return *m_ordinaryRecovery;
}

// The hub owns the reconciliation and the reconciliation owns these ports, so a strong reference
// to the hub in them would form a cycle and neither would be freed. Services, session, store and
// journal are held strongly, which lets a call under way finish with them.
std::unique_ptr<SaveReconciliation> SaveTradeCoordinator::makeReconciliation()
{
    const Weak weak = weak_from_this();
    const auto services = m_services;
    SaveReconciliationPorts ports;
    // The lambdas here return a task from another coroutine and are not coroutines themselves, so
    // their captures are not read again after a suspension.
    ports.inspectJournal = [journal = m_journal] { return hubOpenTrades(journal); };
    ports.reconcilePendingSave
        = [weak](std::string accountID) { return hubRecoverOrdinarySave(weak, std::move(accountID)); };
    ports.save = [services](pryltrade::ServiceSaveAction action) {
        return sendSaveAction(services->saves(), std::move(action));
    };
    ports.trade = [services](pryltrade::ServiceLedgerTradeAction action) {
        return sendLedgerTradeAction(hubports::ledger(*services), std::move(action));
    };
    ports.identity = m_ports.identity;
    ports.batteryDigest
        = [store = m_store](std::string romSHA1) { return hubBatteryDigest(store, std::move(romSHA1)); };
    ports.restore = [session = m_session, store = m_store](auto replacement, auto permit, auto expected) {
        return hubRestore(session, store, std::move(replacement), std::move(permit), std::move(expected));
    };
    ports.rebind = m_ports.rebind;
    ports.connectPresence = [weak](SaveReconciliationSelection selection) {
        return hubConnectPresence(weak, std::move(selection));
    };
    ports.currentPresence = hubports::presence(services);
    ports.resetTransports = hubports::resetSavesAndTrades(services);
    ports.loadTradeJournal = [journal = m_journal](pryltradestorage::TradeJournalScope scope) {
        return hubTradeOfScope(journal, std::move(scope));
    };
    ports.currentAccount = hubports::optionalAccount(weak);
    ports.hasPendingOrdinarySave = [weak](std::string accountID) -> QCoro::Task<bool> {
        // The lock is a temporary, which suffices because hasPendingOrdinarySave takes its own
        // shared pointer to the hub as it starts.
        return lockedHub(weak)->hasPendingOrdinarySave(std::move(accountID));
    };
    ports.keepUnheldSave
        = [weak](pryltrade::ServiceSaveReceipt head) { return hubSetAsideUnheldSave(weak, std::move(head)); };
    auto made = std::make_unique<SaveReconciliation>(std::move(ports));
    made->onChange = hubports::reconciliationChanged(weak);
    return made;
}

// Save actions go through the hub's requestSave here, while the reconciliation's save port sends
// them straight to the service.
std::unique_ptr<OrdinarySaveRecovery> SaveTradeCoordinator::makeOrdinaryRecovery()
{
    const Weak weak = weak_from_this();
    const auto services = m_services;
    // The ports are filled by position, so the entries must stay in the order in which
    // OrdinarySaveRecoveryPorts declares its members.
    OrdinarySaveRecoveryPorts ports {
        [weak](
            pryltrade::ServiceSaveAction action) { return lockedHub(weak)->requestSave(std::move(action)); },
        hubports::failingAccount(weak, Retired(Retired::Case::retired)),
        m_ports.identity,
        hubports::presence(services),
        hubports::resetSaves(services),
        TradeRequestPorts::randomOperationID,
    };
    // The leftovers look in the same OnlineSaves folder that the constructor gives to
    // m_ordinarySaves; change the two paths together, or leftovers would be sought where the
    // journal does not write.
    return std::make_unique<OrdinarySaveRecovery>(m_ordinarySaves,
        OrdinarySaveLeftovers(fileURL(m_supportDirectory / "Tellurim" / "OnlineSaves"),
            (m_supportDirectory / "Tellurim" / "OnlineSavesAside").string()),
        m_setAsideSaves, std::move(ports));
}

// Combines the given account ID with the origin and path prefix of the current profile, so equal
// IDs on two servers have separate journal entries. Without a profile there is no owner, and the
// call throws retired.
pryltradestorage::OrdinarySaveOwner SaveTradeCoordinator::owner(const std::string& accountID) const
{
    const std::optional<prylservices::ServiceProfile> profile = m_services->account()->profile();
    if (!profile)
        throw Retired(Retired::Case::retired);
    return pryltradestorage::OrdinarySaveOwner::make(
        accountID, profile->origin, profile->pathPrefix.value_or(""));
}

QCoro::Task<> SaveTradeCoordinator::recoverOrdinarySave(std::string accountID)
{
    const auto self = shared_from_this();
    const std::uint64_t epoch = m_revision;
    // Account and journal owner are read before the first await, so both belong to the epoch noted
    // above.
    const SaveReconciliationAccount account = currentAccount();
    const pryltradestorage::OrdinarySaveOwner journalOwner = owner(accountID);
    const SaveReconciliationSelection selection = co_await m_ports.identity();
    if (m_revision != epoch)
        throw Retired(Retired::Case::retired);
    std::optional<RetainedOrdinarySave> retained
        = co_await ordinaryRecovery().resolve(journalOwner, account, selection);
    // Resolving may take a while. If the hub was moved on meanwhile, the result belongs to the old
    // session and must not replace the new one's retained save.
    if (m_revision != epoch)
        throw Retired(Retired::Case::retired);
    // Assigned even when nothing was retained, which clears a save kept by an earlier recovery.
    m_retainedOrdinarySave = std::move(retained);
}

// The journal is read first and the hub's fields and the session after it, so those are current
// when the answer is given. One save in any of these places is enough: finished but not yet
// journaled, draining, retained, or journaled and still pending.
QCoro::Task<bool> SaveTradeCoordinator::hasPendingOrdinarySave(std::string accountID)
{
    const auto self = shared_from_this();
    const std::optional<OrdinarySaveSnapshot> journaled = co_await m_ordinarySaves->load(owner(accountID));
    co_return (journaled && journaled->isPending()) || m_retainedOrdinarySave || m_drainingSave
        || m_retiredCompletion || m_session->pendingBatterySave() || m_session->pendingCompletedSave();
}

// Starts a connection for the selected game and waits until the service reports it. Throws retired
// if the epoch or the save policy changes, and presenceChanged if the wait runs out.
QCoro::Task<prylservices::ServicePresenceContext> SaveTradeCoordinator::connectPresence(
    SaveReconciliationSelection selection, std::uint64_t epoch)
{
    using Policy = prylservices::QuorServices::SavePolicy;
    static constexpr auto poll = std::chrono::milliseconds(20);
    // Twelve seconds at 20 milliseconds a poll allows at most about 600 looks at the presence.
    static constexpr auto patience = std::chrono::seconds(12);
    const auto self = shared_from_this();
    const auto current = [&] {
        if (m_revision != epoch || m_services->savePolicy() != Policy::online)
            throw Retired(Retired::Case::retired);
    };
    current();
    // Set before connecting, so the service already knows a save session is active when the
    // presence comes up.
    m_services->setSaveSessionActive(true);
    co_await m_ports.connect(selection);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Checked on every round, so a hub that has moved on ends the wait within about one poll
        // instead of at the deadline.
        current();
        const prylservices::ServicePresenceSnapshot snapshot = m_services->presence()->snapshot();
        // Being connected is not enough, as the presence may still be that of an earlier run. If
        // generation 4 is connected while generation 5 is wanted, polling goes on even for the
        // same ROM.
        if (snapshot.status == prylservices::PresenceStatus::connected && snapshot.context
            && snapshot.context->romID == selection.romSHA1
            && snapshot.context->emulationGeneration == selection.generation)
            co_return prylservices::ServicePresenceContext(*snapshot.context);
        // Tested after the snapshot, so a connection that appears just as the time runs out is
        // still accepted.
        if (std::chrono::steady_clock::now() >= deadline)
            throw Retired(Retired::Case::presenceChanged);
        co_await QCoro::sleepFor(poll);
    }
}

// Translates a reconciliation state into the save synchronization shown for the game and, where
// there is one, a status text.
void SaveTradeCoordinator::changed(const SaveReconciliation::State& state)
{
    using Synchronization = prylservices::GameConnectionDisplayState::SaveSynchronization;
    using State = SaveReconciliation::State;
    struct Published {
        Synchronization synchronization;
        std::optional<std::string> status;
    };
    // States not named in the branches fall to the last one and show as in progress, so a new kind
    // of state that needs the player's attention must get a branch of its own.
    const Published published = std::visit(
        [](const auto& value) -> Published {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, State::Ready>)
                return { Synchronization::accepted, "Server save synchronized" };
            else if constexpr (std::is_same_v<Case, State::TradeRecovery>)
                return { Synchronization::required, "Finishing saved trade recovery…" };
            else if constexpr (std::is_same_v<Case, State::Held>)
                return { Synchronization::required, value.message };
            else if constexpr (std::is_same_v<Case, State::Idle>)
                return { Synchronization::required, std::nullopt };
            else
                return { Synchronization::inProgress, "Synchronizing server save…" };
        },
        state.value);
    // Set for every state. Idle has no text, so it marks synchronization as required but leaves
    // the last status message standing.
    m_services->setSaveSynchronization(published.synchronization);
    // The callback is optional; without one the synchronization above is still updated.
    if (published.status && onStatus)
        onStatus(*published.status);
}

} // namespace prylsavecoordinator
