/*
 * Takes one character's run from its profile to a running game bound to the rules. The order is
 * `create`, then `seedBeforeLoad`, which opens the rules session and compares the device's state
 * with the service's, then `prepareNative`, which refuses to bind a game before that has
 * succeeded. The coordinator reaches the service through `request` on the owner's client, while
 * `areaTracker` makes a separate client for its read. The creator can leave the character during a
 * wait, so the `current` callback is asked again around the waits.
 */
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeNativeJournalDriver.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeReplacementDriver.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "QuorHost/nuzlocke/NuzlockeDeadIdentities.hpp"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <nlohmann/json.hpp>

#include <chrono>

namespace quorhost {

using prylfeatures::NuzlockeBinding;

namespace {

bool replacementRom(const std::string& rom)
{
    return NuzlockeBinding::replacementRoms().contains(rom);
}

constexpr auto accountSettleLimit = std::chrono::seconds(30);
constexpr auto accountSettlePoll = std::chrono::milliseconds(10);

} // namespace

std::shared_ptr<QuorNuzlockeRunOwner> QuorNuzlockeRunOwner::create(prylservices::ServiceGameProfile profile,
    std::shared_ptr<prylservices::ServiceAccount> account, const std::filesystem::path& directory,
    Current current, bool recoveryOnly)
{
    // Support for the rules is required either way; an ended run is accepted only for recovery.
    if (!profile.supportsNuzlockeRules() || (!recoveryOnly && profile.runEnded()))
        throw Failure(Failure::Case::unsupported);
    // The constructor is private, so `make_shared` could not call it.
    std::shared_ptr<QuorNuzlockeRunOwner> owner(
        new QuorNuzlockeRunOwner(std::move(profile), std::move(account), std::move(current)));
    // An exception from here on destroys the half-built owner together with whatever it had
    // already opened.
    owner->m_recovery = std::make_unique<prylfeatures::NuzlockeRecoveryStore>(directory, owner->m_profile.id);
    owner->m_client = makeClient(owner->m_account);
    // The transport holds no reference to the owner, so the coordinator never keeps it alive.
    auto transport = [client = owner->m_client, profile = owner->m_profile, current = owner->m_current](
                         Bytes body) { return request(client, std::move(body), profile, current); };
    owner->m_coordinator = std::make_unique<prylfeatures::NuzlockeSessionCoordinator>(
        directory, owner->m_profile.id, std::move(transport));
    return owner;
}

// `m_lastSaveRevision` reads the member `m_profile`, not the moved-from parameter, and relies on
// that member being declared earlier. A profile without a save revision counts as 0.
QuorNuzlockeRunOwner::QuorNuzlockeRunOwner(prylservices::ServiceGameProfile profile,
    std::shared_ptr<prylservices::ServiceAccount> account, Current current)
    : m_profile(std::move(profile))
    , m_account(std::move(account))
    , m_current(std::move(current))
    , m_lastSaveRevision(m_profile.saveRevision.value_or(0))
{
}

QuorNuzlockeRunOwner::~QuorNuzlockeRunOwner()
{
    // A destructor cannot wait as `stopPolling` does, so the loop is only told to stop.
    if (m_polling)
        m_polling->cancelled = true;
}

std::shared_ptr<prylservices::ServiceNuzlockeClient> QuorNuzlockeRunOwner::makeClient(
    std::shared_ptr<prylservices::ServiceAccount> account)
{
    return std::make_shared<prylservices::ServiceNuzlockeClient>(std::move(account),
        std::make_shared<prylnetwork::URLSessionHTTPClient>(),
        std::make_shared<prylnetwork::SystemSpeechScheduler>());
}

void QuorNuzlockeRunOwner::checkCurrency(const PollTask* task) const
{
    if (!m_current() || (task && task->cancelled))
        throw Failure(Failure::Case::retired);
}

QCoro::Task<QuorNuzlockeRunOwner::Bytes> QuorNuzlockeRunOwner::request(
    std::shared_ptr<prylservices::ServiceNuzlockeClient> client, Bytes body,
    prylservices::ServiceGameProfile profile, Current current)
{
    if (!current())
        throw Failure(Failure::Case::retired);
    client->setActive(true);
    // A QPromise can only be moved; sharing it lets the callback be copied and keeps the promise
    // alive until the reply.
    auto promise = std::make_shared<QPromise<prylservices::ServiceNuzlockeResult>>();
    auto replied = promise->future();
    promise->start();
    // The request's cancellation token is not kept: a stopped operation still waits for its reply.
    client->start(std::move(body), profile.id, [promise](prylservices::ServiceNuzlockeResult result) {
        promise->addResult(std::move(result));
        promise->finish();
    });
    prylservices::ServiceNuzlockeResult result = co_await replied;
    // Tested before `current`, so a service error is thrown as itself even when the creator has
    // left in the meantime.
    if (auto* error = std::get_if<prylservices::ServiceSaveError>(&result))
        throw std::move(*error);
    if (!current())
        throw Failure(Failure::Case::retired);
    co_return std::get<Bytes>(std::move(result));
}

bool QuorNuzlockeRunOwner::replacementRegion() const
{
    return replacementRom(m_profile.rom);
}

QCoro::Task<prylfeatures::NuzlockeServerSnapshot> QuorNuzlockeRunOwner::areaTracker()
{
    checkCurrency();
    // A client of its own, so that the read can run while the rules session waits for a reply.
    auto client = makeClient(m_account);
    std::exception_ptr failure;
    // The client is shut down before the snapshot is returned and again on the failure path, so
    // neither leaves it active.
    try {
        const std::string body = nlohmann::json { { "v", 1 }, { "action", "state" } }.dump();
        const Bytes reply = co_await request(client, Bytes(body.begin(), body.end()), m_profile, m_current);
        checkCurrency();
        auto snapshot = prylfeatures::NuzlockeServerSnapshot::parse(reply);
        client->shutdown();
        co_return snapshot;
    } catch (...) {
        failure = std::current_exception();
    }
    client->shutdown();
    std::rethrow_exception(failure);
}

QCoro::Task<> QuorNuzlockeRunOwner::accountSettled()
{
    using State = prylservices::ServiceAccountState;
    co_await m_account->restore();
    const auto until = std::chrono::steady_clock::now() + accountSettleLimit;
    // Only loading and updating are waited out. The steady clock keeps the limit independent of
    // changes to the wall clock, and running out of time returns normally.
    while ((m_account->state() == State::loading || m_account->state() == State::updating)
        && std::chrono::steady_clock::now() < until) {
        co_await QCoro::sleepFor(accountSettlePoll);
        // Checked on each turn, so leaving the character ends the wait after about one poll
        // instead of the full 30 seconds.
        checkCurrency();
    }
}

QCoro::Task<std::optional<QuorNuzlockeRunOwner::Bytes>> QuorNuzlockeRunOwner::seedBeforeLoad(std::string rom)
{
    checkCurrency();
    if (rom != m_profile.rom || !NuzlockeBinding::roms().contains(rom))
        throw Failure(Failure::Case::unsupported);
    // Once the session is open, later calls go straight to the seed and open no second one.
    if (!m_opened) {
        // Past the limit the request below fails as an account without a credential does.
        co_await accountSettled();
        checkCurrency();
        prylfeatures::NuzlockeServerSnapshot snapshot = co_await m_coordinator->openSession();
        checkCurrency();
        auto state = m_coordinator->currentState();
        checkCurrency();
        const bool replacement = replacementRom(rom);
        // With the service at sequence 4 and the device at 6, the replay runs; both views are then
        // taken anew, because the check below must not compare values from before it.
        if (replacement && snapshot.sequence < state.sequence) {
            // The device journaled encounters of an earlier game that never reached the service.
            snapshot = co_await m_coordinator->replayColdReplacementEncounters(rom);
            checkCurrency();
            state = m_coordinator->currentState();
            checkCurrency();
        }
        // A replacement ROM's run reconciles its cold encounters with the next save instead.
        const bool agreed = snapshot.sequence == state.sequence && !snapshot.ended
            && (replacement || !snapshot.pendingCleanup)
            && (replacement || snapshot.reconciledSequence == snapshot.sequence || snapshot.activeEncounter);
        // With no cleanup pending, an ordinary run at sequence 7 on both sides but reconciled to 5
        // passes only while an encounter is active; a replacement run passes either way. Differing
        // sequences or an ended run are refused for both.
        if (!agreed)
            throw Failure(Failure::Case::cleanupRequired);
        m_lastSaveRevision = snapshot.saveRevision;
        // Set only after the two sides agreed, so a refused attempt goes through the whole opening
        // again next time.
        m_opened = true;
        // Remembers the gap that the check above tolerates for replacement ROMs: the next save
        // still has to reconcile it.
        if (replacement && snapshot.reconciledSequence != snapshot.sequence)
            m_coldReconciliationSavePending = true;
    }
    co_return m_coordinator->binding().seed(rom);
}

QCoro::Task<> QuorNuzlockeRunOwner::prepareNative(std::shared_ptr<prylruntime::EmulatorSession> session,
    prylruntime::EmulatorCartridgeIdentity identity, prylcore::CartridgeImage romData)
{
    checkCurrency();
    // The seed step must have succeeded, and the running cartridge must be the character's own.
    if (!m_opened || identity.romSHA1 != m_profile.rom)
        throw Failure(Failure::Case::unsupported);
    if (m_native) {
        if (m_native->generation == identity.generation)
            co_return;
        // Another generation may replace the binding, except while a save is still requested.
        if (m_saveRequested)
            throw Failure(Failure::Case::cleanupRequired);
    }
    // The loop drains the running game, so it has to finish before the driver and the binding
    // change.
    co_await stopPolling();
    const auto state = m_coordinator->currentState();
    checkCurrency();
    if (state.ended)
        throw Failure(Failure::Case::terminalRecoveryRequired);
    co_await session->prepareNuzlockeWithIdentities(
        identity.generation, identity.romSHA1, nuzlockeDeadIdentityBytes(state.dead));
    checkCurrency();
    auto rules = prylfeatures::NuzlockeSpeciesRules::make(romData);
    const std::string token = platform::freshIdentifier();
    // Copied before `rules` is moved into one of the drivers below.
    m_species = rules;
    m_nativeOwnerToken = token;
    if (replacementRom(identity.romSHA1)) {
        // Kept in a local until its preparation is through, so an error or a retirement on the way
        // leaves the driver member and `m_native` as they were.
        auto driver = std::make_unique<prylfeatures::NuzlockeReplacementDriver>(
            *m_coordinator, std::move(rules), identity.generation, token);
        co_await driver->prepareColdOwner(m_lastSaveRevision);
        checkCurrency();
        m_replacementDriver = std::move(driver);
    } else {
        // This driver also gets the recovery store, as ordinary runs keep checkpoints and
        // replacement runs do not. The pointer is a plain one; the owner keeps the store.
        auto driver = std::make_unique<prylfeatures::NuzlockeNativeJournalDriver>(
            *m_coordinator, std::move(rules), identity.generation, token, m_recovery.get());
        co_await driver->prepareColdOwner(m_lastSaveRevision);
        checkCurrency();
        m_driver = std::move(driver);
    }
    // Assigned last, because a matching generation here makes later calls return early. A first
    // attempt that failed can therefore be repeated for the same game.
    m_native = Native { std::move(session), identity.generation, identity.romSHA1 };
}

QCoro::Task<> QuorNuzlockeRunOwner::stopPolling()
{
    ++m_pollEpoch;
    // Cleared before the wait, so `polling()` says no at once; the local pointer keeps the task
    // and its promise alive until the loop reports `finished`.
    auto task = std::exchange(m_polling, nullptr);
    if (!task)
        co_return;
    task->cancelled = true;
    co_await task->finished.future();
}

} // namespace quorhost
