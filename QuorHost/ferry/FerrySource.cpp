/*
 * Turns the running game into the source of a ferry journey: the game saves itself, that save is
 * matched with the head the service holds, and the game can then be kept paused until the journey
 * is given up or the game is torn down. prepareFerryQA enters from the open ticket menu and goes
 * on to prepareFerryDeparture, which runs prepareFerrySource and then inspects and quotes a
 * departure. The ferry services drive these steps through ports that call back into this object.
 * m_preparing and m_held mark the phase, and m_nativeProof carries the save from recordNativeProof
 * to saveAndSynchronize. Waits can outlive the object, so a weak pointer to m_lifetime is tested
 * before members are touched again.
 */
#include "QuorHost/ferry/FerrySource.hpp"

#include "Platform/OffThread.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylServices/ferry/ServiceFerrySourcePreparation.hpp"

#include <algorithm>
#include <utility>

namespace quorhost {

namespace {

using prylferry::FerryError;
using prylservices::ferry::ServiceFerryPreparedSource;
using prylservices::ferry::ServiceFerrySourceError;
using prylservices::ferry::ServiceFerrySourceOwner;
using prylservices::ferry::ServiceFerrySourceSave;
using prylservices::ferry::ServiceFerrySourceSnapshot;

[[noreturn]] void refuseSource(ServiceFerrySourceError::Case errorCase)
{
    throw ServiceFerrySourceError(errorCase);
}

// One error stands for a source that is gone and for one whose game, account or character no
// longer matches.
[[noreturn]] void sourceOwnerChanged()
{
    refuseSource(ServiceFerrySourceError::Case::ownerChanged);
}

} // namespace

// Each function keeps its own shared pointer to the session, so the session lives at least as long
// as this struct.
FerrySourceGame FerrySourceGame::of(std::shared_ptr<prylruntime::EmulatorSession> session)
{
    return {
        [session] { return session->cartridgeIdentity(); },
        [session] { return session->cancelScriptAndReleaseKeys(); },
        [session] { return session->pause(); },
        [session] { return session->unload(); },
        [session] { return session->pendingCompletedSave() || session->pendingBatterySave(); },
    };
}

FerrySource::FerrySource(FerrySourceHost host, FerryTicketFlow* tickets)
    : m_host(std::move(host))
    , m_tickets(tickets)
{
}

FerrySource::~FerrySource() = default;

// A save that completes outside a preparation is ignored. Within one, a later save replaces an
// earlier one, so saveAndSynchronize sees the latest.
void FerrySource::recordNativeProof(prylruntime::CompletedGameSave proof)
{
    if (m_preparing)
        m_nativeProof = std::move(proof);
}

bool FerrySource::currentAccess(const std::shared_ptr<QuorFerryAccountAccess>& access) const
{
    return access && access->isCurrent();
}

// The checks stand before the first wait, so a refusal there leaves the menu open and the game as
// it was. The pause comes before retire because retire cancels the input reservation the menu
// holds; the game is then already paused.
QCoro::Task<std::shared_ptr<FerrySource::Departure>> FerrySource::prepareFerryQA(
    prylferry::FerryRegion destination)
{
    const auto access = m_host.ferryAccount();
    if (!access || !access->travelOffered())
        throw FerryError(FerryError::Case::scopeChanged);
    // The menu must still hold this very game under the scope it was opened for.
    if (!m_tickets || !m_tickets->request() || !m_tickets->holdsOpenMenu())
        throw FerryError(FerryError::Case::scopeChanged);
    // The open menu's own list decides: a region that exists but was not offered in this request
    // is refused too.
    const auto wires = m_tickets->request()->destinationWires();
    if (std::find(wires.begin(), wires.end(), std::string(prylferry::rawValue(destination))) == wires.end())
        throw FerryError(FerryError::Case::scopeChanged);
    // m_lifetime is the sole owner of its int, so this pointer expires with the source. It lives
    // in the coroutine's frame and can still be asked when the members are gone.
    std::weak_ptr<int> alive = m_lifetime;
    co_await m_host.game.pause();
    if (alive.expired())
        throw FerryError(FerryError::Case::scopeChanged);
    m_tickets->retire();
    // The menu has to be closed before prepareFerrySource runs, since an open game menu keeps
    // idle() false and the preparation would be refused.
    co_await m_host.closeGameMenu();
    if (alive.expired())
        throw FerryError(FerryError::Case::scopeChanged);
    co_return co_await prepareFerryDeparture(destination);
}

// Ends in one of three ways: held and busy, given back after success, or given back after a
// failure that is then rethrown. The refusal at the top comes before any state changes and needs
// no cleanup.
QCoro::Task<ServiceFerryPreparedSource> FerrySource::prepareFerrySource(bool keepSourceHeld)
{
    // The same access serves the whole preparation. snapshot compares it with the host's current
    // one, so a change of account in between is noticed.
    const auto access = m_host.ferryAccount();
    if (!m_host.idle() || m_host.saveRunning() || m_host.game.savePending() || !currentAccess(access))
        refuseSource(ServiceFerrySourceError::Case::unavailable);
    // Preparing before busy: whoever hears of busy already finds trades held.
    m_preparing = true;
    m_host.setBusy(true);
    // A proof left from before must not pass for this preparation's save, because
    // saveAndSynchronize accepts whatever proof it finds here.
    m_nativeProof.reset();
    m_host.dropInput();

    std::weak_ptr<int> alive = m_lifetime;
    std::optional<ServiceFerryPreparedSource> prepared;
    std::exception_ptr failure;
    try {
        co_await m_host.game.releaseKeys();
        if (alive.expired())
            sourceOwnerChanged();
        const auto capabilities = co_await access->capabilities();
        if (alive.expired())
            sourceOwnerChanged();
        const auto preparation
            = prylservices::ferry::ServiceFerrySourcePreparation::create(sourcePorts(access));
        prepared = co_await preparation->prepare(capabilities);
    } catch (...) {
        // C++ allows no co_await inside a catch block, so the error is kept and dealt with below,
        // where playback can be awaited.
        failure = std::current_exception();
    }
    // With the source gone, neither its flags nor its host may be touched. An error already caught
    // is more precise than ownerChanged and goes first.
    if (alive.expired()) {
        if (failure)
            std::rethrow_exception(failure);
        sourceOwnerChanged();
    }
    // No wait and no call to the host lies between clearing m_preparing and setting m_held, so on
    // the main thread nobody sees a kept source with both flags false.
    m_preparing = false;
    m_nativeProof.reset();
    if (failure) {
        m_host.setBusy(false);
        co_await m_host.reconcilePlayback();
        std::rethrow_exception(failure);
    }
    m_held = keepSourceHeld;
    m_host.setBusy(keepSourceHeld);
    // A held source stays paused, as its save left it, for the lobby's review.
    if (!keepSourceHeld)
        co_await m_host.reconcilePlayback();
    co_return std::move(*prepared);
}

// Runs in a fixed order: journal, source, inspection, quote. An unresolved journey is found before
// the source is prepared, so it costs no save and leaves nothing held.
QCoro::Task<std::shared_ptr<FerrySource::Departure>> FerrySource::prepareFerryDeparture(
    prylferry::FerryRegion destination)
{
    // One held source backs one departure, so a second call is refused until the first source is
    // released or discarded.
    const auto access = m_host.ferryAccount();
    if (m_held || !currentAccess(access))
        refuseSource(ServiceFerrySourceError::Case::unavailable);
    auto journal = m_host.journal(*access);
    std::weak_ptr<int> alive = m_lifetime;
    // The journal's lock may be held by lobby work on a pool thread: it is read there too, not here.
    const bool unresolved
        = co_await platform::offThread([journal] { return journal->hasUnresolvedJourney(); });
    if (alive.expired())
        sourceOwnerChanged();
    if (unresolved)
        throw prylnetwork::ServiceProfileError::server("ferry_recovery_required");

    // From here the source is held, and an error no longer frees it by itself: releaseUnsent or
    // discardHeldFerrySource has to clear m_held.
    auto prepared = co_await prepareFerrySource(true);
    if (alive.expired())
        sourceOwnerChanged();
    auto departure = Departure::create(std::move(journal), departurePorts(access));
    m_departure = departure;
    // A failed inspection leaves the source held and the departure set for the lobby's recovery.
    co_await departure->inspect();
    if (alive.expired())
        sourceOwnerChanged();
    std::exception_ptr failure;
    try {
        // Asked again because the capabilities used by prepareFerrySource were fetched before the
        // game saved.
        const auto capabilities = co_await access->capabilities();
        co_await departure->quote(std::move(prepared), destination, capabilities);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return departure;
    // What the release says is not what the player needs to hear: the quote's failure is.
    try {
        co_await departure->abandonUnsent();
    } catch (const std::exception&) {
    }
    std::rethrow_exception(failure);
}

// Checks on both sides of its one wait. Before it, character, cartridge, profile and account must
// name the same player and game; after it, none of them may have moved. Both ports and
// saveAndSynchronize rely on this, so a mismatch throws instead of giving a partial result.
QCoro::Task<ServiceFerrySourceSnapshot> FerrySource::snapshot(std::shared_ptr<QuorFerryAccountAccess> access)
{
    const auto character = m_host.character();
    const auto cartridge = m_host.cartridge();
    const auto profile = m_host.serviceProfile();
    if (!(m_preparing || m_held) || !m_host.sceneActive() || !m_host.onScreen()
        || access != m_host.ferryAccount() || !access->isCurrent() || !character || !cartridge
        || access->account() != character->loginAccount || !profile || profile->origin != access->origin()
        || profile->pathPrefix.value_or("") != access->pathPrefix()
        || profile->playerID != character->profile.id || cartridge->romID != character->profile.rom)
        sourceOwnerChanged();

    // Taken before the wait for comparison after it: a lifecycle of 7 here and 8 afterwards means
    // the answer belongs to another state of the player, and it is refused.
    const std::uint64_t lifecycle = m_host.lifecycle();
    const std::uint64_t credentialRevision = m_host.credentialRevision();
    std::weak_ptr<int> alive = m_lifetime;
    const auto identity = co_await m_host.game.identity();
    if (alive.expired())
        sourceOwnerChanged();
    // Fetched anew, since the copy above dates from before the wait. The same ROM is not enough;
    // the token must match as well. The last frame must be present because it is dereferenced at
    // the end.
    const auto loaded = m_host.cartridge();
    if (m_host.lifecycle() != lifecycle || !loaded || loaded->token != cartridge->token
        || identity.romSHA1 != cartridge->romID || !m_host.sceneActive() || !access->isCurrent()
        || m_host.credentialRevision() != credentialRevision || !identity.lastFrameSequence)
        sourceOwnerChanged();

    // The generation is the one the session just reported, so the receipt is asked for exactly the
    // run that was identified.
    const auto head = m_host.sourceReceipt({ cartridge->token, cartridge->romID, identity.generation });
    // saveAndSynchronize compares a fresh owner with the one it was given. Head and frame sequence
    // stay outside the owner because saving moves both.
    ServiceFerrySourceOwner owner {
        .loginAccount = character->loginAccount,
        .profileID = character->profile.id,
        .authorityAccount = character->authorityAccount,
        .origin = access->origin(),
        .pathPrefix = access->pathPrefix(),
        .romSHA1 = cartridge->romID,
        .accountSession = access->id(),
        .cartridgeToken = cartridge->token,
        .generation = identity.generation,
        .lifecycle = static_cast<int>(lifecycle),
        .credentialRevision = credentialRevision,
        .presenceRevision = m_host.presenceRevision(),
        .regionRevision = character->profile.regionRevision,
    };
    co_return ServiceFerrySourceSnapshot { std::move(owner), head, *identity.lastFrameSequence };
}

// Expects m_preparing to be set, as recordNativeProof drops the proof otherwise and the save would
// be refused.
QCoro::Task<ServiceFerrySourceSave> FerrySource::saveAndSynchronize(
    ServiceFerrySourceOwner owner, std::shared_ptr<QuorFerryAccountAccess> access)
{
    std::weak_ptr<int> alive = m_lifetime;
    const bool saved = co_await m_host.saveBeforeLeaving();
    if (alive.expired())
        sourceOwnerChanged();
    // A save reported as done is not enough: without a proof there is nothing to compare with the
    // service's head.
    if (!saved || !m_nativeProof)
        refuseSource(ServiceFerrySourceError::Case::saveNotSynchronized);
    // Copied before the next wait, because recordNativeProof may replace the member while this
    // coroutine is suspended.
    const prylruntime::CompletedGameSave proof = *m_nativeProof;
    m_host.stopMeetings();
    co_await m_host.game.pause();
    if (alive.expired())
        sourceOwnerChanged();
    // A proof with image generation 12 needs a head with counter 12 and the same digest; a head
    // still at 11 is refused.
    const auto fresh = co_await snapshot(std::move(access));
    // The head the service holds now must be the very save the game just made.
    if (fresh.owner != owner || fresh.head.digest != proof.image.digest
        || fresh.head.counter != proof.image.generation)
        refuseSource(ServiceFerrySourceError::Case::saveNotSynchronized);
    // Generation and frame come from the proof, which belongs to the save itself, and not from the
    // snapshot, which was read later.
    co_return ServiceFerrySourceSave { fresh.head, proof.sessionGeneration, proof.frameSequence };
}

// The departure is shared with callers and can outlive the source, so the port tests alive before
// it uses this. Nothing waits between the test and the call.
std::function<QCoro::Task<ServiceFerrySourceSnapshot>()> FerrySource::snapshotPort(
    std::shared_ptr<QuorFerryAccountAccess> access)
{
    std::weak_ptr<int> alive = m_lifetime;
    return [this, alive, access]() -> QCoro::Task<ServiceFerrySourceSnapshot> {
        if (alive.expired())
            sourceOwnerChanged();
        co_return co_await snapshot(access);
    };
}

// registerSource needs only the account, so it is the one port here without a lifetime check.
prylservices::ferry::ServiceFerrySourcePorts FerrySource::sourcePorts(
    std::shared_ptr<QuorFerryAccountAccess> access)
{
    std::weak_ptr<int> alive = m_lifetime;
    return {
        .snapshot = snapshotPort(access),
        .hashSourceROM = [this, alive](ServiceFerrySourceOwner owner) -> QCoro::Task<std::string> {
            // The host is asked only while the source lives. A source that is gone and an empty
            // cartridge slot both give nullopt and share the refusal below.
            const auto cartridge = alive.expired() ? std::nullopt : m_host.cartridge();
            if (!cartridge || cartridge->token != owner.cartridgeToken)
                sourceOwnerChanged();
            // The image's SHA-1 was taken from its bytes, off the main thread, when it was read; the shared
            // image is never written afterwards.
            co_return cartridge->rom.sha1();
        },
        .saveAndSynchronize
        = [this, alive, access](ServiceFerrySourceOwner owner) -> QCoro::Task<ServiceFerrySourceSave> {
            if (alive.expired())
                sourceOwnerChanged();
            co_return co_await saveAndSynchronize(std::move(owner), access);
        },
        .registerSource
        = [access](prylferry::FerryRequest request) { return access->registerRequest(std::move(request)); },
    };
}

// hold, releaseUnsent and the begin action need a living source. query and the other actions go to
// the account alone and still work after the source is gone.
prylservices::ferry::ServiceFerryDeparturePorts FerrySource::departurePorts(
    std::shared_ptr<QuorFerryAccountAccess> access)
{
    std::weak_ptr<int> alive = m_lifetime;
    return {
        .snapshot = snapshotPort(access),
        .hold = [this, alive]() -> QCoro::Task<> {
            // Renews the hold of a source that is already held; it never sets m_held itself.
            if (alive.expired() || !m_held)
                sourceOwnerChanged();
            m_host.setBusy(true);
            m_host.stopMeetings();
            co_await m_host.game.pause();
        },
        .releaseUnsent = [this, alive]() -> QCoro::Task<> {
            if (alive.expired())
                sourceOwnerChanged();
            co_await releaseUnsent();
        },
        .query
        = [access](prylferry::FerryRequest request) { return access->queryDeparture(std::move(request)); },
        .perform = [this, alive, access](prylferry::FerryRequest request,
                       std::shared_ptr<prylferry::FerryJournal> journal,
                       prylservices::ferry::ServiceFerryDeparturePorts::Image destination)
            -> QCoro::Task<prylferry::FerryResponse> {
            // The departure may let its ports go while this waits.
            const auto sending = access;
            const auto source = alive;
            if (request.action() == prylferry::FerryAction::begin) {
                if (source.expired() || !m_held)
                    sourceOwnerChanged();
                // The run is closed before begin is sent, and releaseUnsent resumes it if the
                // journey stays unsent.
                if (const auto run = m_host.nuzlockeOwner()) {
                    co_await run->closeForFerry();
                    if (source.expired())
                        sourceOwnerChanged();
                }
            }
            co_return co_await sending->performDeparture(
                std::move(request), std::move(journal), std::move(destination));
        },
    };
}

// The run resumes while the game is still held and busy. If that fails, m_held stays set and the
// game is not set going again.
QCoro::Task<> FerrySource::releaseUnsent()
{
    std::weak_ptr<int> alive = m_lifetime;
    if (const auto run = m_host.nuzlockeOwner()) {
        co_await run->resumeAfterUnsentFerry();
        if (alive.expired())
            sourceOwnerChanged();
    }
    m_held = false;
    m_host.setBusy(false);
    co_await m_host.reconcilePlayback();
}

// Refuses while a save runs or waits, since unloading would take the game away beneath it. The
// flags fall last, so a step that throws leaves the source held and a new departure refused.
QCoro::Task<> FerrySource::discardHeldFerrySource()
{
    if (!m_held || m_preparing || m_host.saveRunning() || m_host.game.savePending())
        throw FerryError(FerryError::Case::conflict);
    m_host.leaveSourceGame();
    std::weak_ptr<int> alive = m_lifetime;
    if (const auto run = m_host.nuzlockeOwner()) {
        co_await run->close();
        // Unlike the preparation, a teardown whose source has gone returns normally and throws no
        // ownerChanged.
        if (alive.expired())
            co_return;
        // Dropped only after close has finished; the local pointer keeps the run alive during that
        // wait.
        m_host.dropNuzlockeOwner();
    }
    co_await m_host.game.pause();
    if (alive.expired())
        co_return;
    co_await m_host.game.unload();
    if (alive.expired())
        co_return;
    m_host.forgetSourceGame();
    m_held = false;
    m_departure.reset();
    m_host.setBusy(false);
}

} // namespace quorhost
