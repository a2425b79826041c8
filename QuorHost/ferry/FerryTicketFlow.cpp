/*
 * Decides whether an A press at a harbour opens the ferry's destination menu or goes on to the
 * game. prepare loads a detector for the cartridge, observe feeds it frames and keeps its verdict
 * in m_ready, and interceptA acts on that verdict: it reserves the input, reads the game's memory
 * and either opens the menu or releases the input. An open menu is m_request together with
 * m_reservation, and retire ends both. Everything is tied to a scope that currentScope rebuilds
 * from the host, so a change of account, save or cartridge during a wait is noticed.
 */
#include "QuorHost/ferry/FerryTicketFlow.hpp"

#include "PrylFeatures/world/FerryTicketMenu.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace quorhost {

using prylfeatures::FerryDockScope;
using prylfeatures::FerryTicketAAction;
using prylfeatures::FerryTicketInteractionController;
using prylfeatures::GameFerryDockSession;
using prylruntime::NativeFrameObservationEvent;
using prylruntime::NativeFrameProgression;
using prylruntime::Reservation;
using prylsavecoordinator::ReconciledSaveSession;
using prylservices::QuorServices;

FerryTicketGame FerryTicketGame::of(std::shared_ptr<prylruntime::EmulatorSession> session)
{
    return {
        [session](std::uint64_t generation, std::string romID) {
            return session->reserveInput(generation, std::move(romID));
        },
        [session](Reservation reservation) { return session->captureReservedMemory(std::move(reservation)); },
        [session](
            Reservation reservation) { return session->releaseInputReservation(std::move(reservation)); },
        [session] { return session->pause(); },
    };
}

// The functions read the services at each call and store no values, so a later sign-in or policy
// change shows at once. The host's other functions are not set here.
void FerryTicketHost::readServices(std::shared_ptr<QuorServices> services)
{
    online = [services] { return services->savePolicy() == QuorServices::SavePolicy::online; };
    credentialRevision = [services] { return services->account()->credentialRevision(); };
    servicePlayerID = [services]() -> std::optional<std::string> {
        const auto profile = services->account()->profile();
        return profile ? std::optional(profile->playerID) : std::nullopt;
    };
    presenceConnected = [services] {
        return services->presence()->snapshot().status == prylservices::PresenceStatus::connected;
    };
}

FerryTicketFlow::FerryTicketFlow(FerryTicketHost host)
    : m_host(std::move(host))
{
}

FerryTicketFlow::~FerryTicketFlow()
{
    // A destructor cannot wait, so the reservation is cancelled here and not released through the
    // session.
    if (m_reservation)
        m_reservation->cancel();
}

namespace {

bool isRegionFerryGame(const std::string& romID)
{
    return GameFerryDockSession::sendsByRegionFerry(romID);
}

} // namespace

QCoro::Task<> FerryTicketFlow::prepare(FerryTicketCartridge cartridge)
{
    // Cleared before the wait, so the former cartridge's detector cannot answer for the new one.
    m_detector.reset();
    m_boundScope.reset();
    m_ready.reset();
    m_observedSequence = 0;
    const auto access = m_host.ferryAccount();
    // A region ferry game gets a detector even without a ferry account; other games need an
    // account that offers travel.
    if (!(access && access->travelOffered()) && !isRegionFerryGame(cartridge.romID))
        co_return;
    std::weak_ptr<int> alive = m_lifetime;
    auto detector = co_await FerryTicketInteractionController::prepare(cartridge.rom);
    // Another cartridge opened meanwhile, or the flow is gone.
    const auto loaded = alive.expired() ? std::nullopt : m_host.cartridge();
    // If cartridge 2 opens while 1 is being prepared, the tokens differ and this detector is
    // dropped, leaving the one for 2 alone.
    if (loaded && loaded->token == cartridge.token)
        m_detector = std::move(detector);
}

std::optional<FerryDockScope> FerryTicketFlow::admittedScope(const FerryTicketCharacter& character,
    const ReconciledSaveSession& admitted, const FerryTicketCartridge& cartridge) const
{
    // Without a service profile this is empty and equals no profile id, so the scope is refused.
    const auto servicePlayer = m_host.servicePlayerID();
    if (admitted.head.scope.playerID != character.profile.id
        || admitted.head.scope.accountID != character.authorityAccount
        || admitted.selection.token != cartridge.token
        || admitted.account.credentialRevision != m_host.credentialRevision()
        || servicePlayer != character.profile.id)
        return std::nullopt;
    // A negative revision is no revision a harbour can be bound to.
    if (character.profile.regionRevision < 0)
        return std::nullopt;
    // The check above keeps a revision of -1 from turning into 18446744073709551615 in this cast.
    return FerryDockScope { character.profile.id, cartridge.romID, admitted.head.scope.lineage,
        cartridge.token, admitted.selection.generation, admitted.account.credentialRevision,
        static_cast<std::uint64_t>(character.profile.regionRevision) };
}

// This way asks for neither a ferry account nor a presence connection, unlike the rest of
// currentScope. The clerk function may be unset and is tested before it is called.
std::optional<FerryDockScope> FerryTicketFlow::regionFerryScope() const
{
    if (!m_host.regionFerryClerk || !m_host.regionFerryClerk() || !m_host.online())
        return std::nullopt;
    const auto character = m_host.character();
    const auto admitted = m_host.tradeAdmission();
    const auto cartridge = m_host.cartridge();
    if (!character || !admitted || !cartridge || !isRegionFerryGame(cartridge->romID)
        || cartridge->romID != character->profile.rom)
        return std::nullopt;
    return admittedScope(*character, *admitted, *cartridge);
}

std::optional<FerryDockScope> FerryTicketFlow::currentScope() const
{
    const auto cartridge = m_host.cartridge();
    // A region ferry game is settled here, even with an empty result; it never falls back to the
    // account's ferry.
    if (cartridge && isRegionFerryGame(cartridge->romID))
        return regionFerryScope();
    const auto access = m_host.ferryAccount();
    if (!access || !access->isCurrent() || !access->travelOffered() || !m_host.online())
        return std::nullopt;
    const auto character = m_host.character();
    const auto admitted = m_host.tradeAdmission();
    if (!character || !admitted || !cartridge || character->profile.id != access->profileID()
        || character->loginAccount != access->account())
        return std::nullopt;
    auto scope = admittedScope(*character, *admitted, *cartridge);
    if (!scope || !m_host.presenceConnected())
        return std::nullopt;
    return scope;
}

// Keeps the loaded detector but starts its observation over. m_ready goes too, as it rests on the
// frames now forgotten.
void FerryTicketFlow::resetDetector()
{
    if (m_detector)
        m_detector->reset();
    m_ready.reset();
}

void FerryTicketFlow::observe(const NativeFrameObservationEvent& event)
{
    // An open menu, blocked input or an expanded chat counts as no scope, so the detector gathers
    // nothing meanwhile.
    const auto scope
        = m_request || !m_host.acceptsInput() || m_host.chatExpanded() ? std::nullopt : currentScope();
    // m_boundScope stays, so a game that comes back under the same scope can use its detector
    // again without a new preparation.
    if (!scope) {
        resetDetector();
        return;
    }
    // Until reprepare finishes there is no detector and no verdict, so interceptA lets each press
    // through. The task is not awaited: a QCoro task starts at once and runs on after its object
    // is dropped.
    if (m_boundScope && m_boundScope != scope) {
        m_detector.reset();
        m_ready.reset();
        m_boundScope = scope;
        if (auto cartridge = m_host.cartridge())
            reprepare(std::move(*cartridge), *scope);
        return;
    }
    m_boundScope = scope;
    const auto* frame = std::get_if<NativeFrameObservationEvent::Frame>(&event.value);
    if (!frame) {
        resetDetector();
        m_observedSequence = 0;
        return;
    }
    if (frame->progression != NativeFrameProgression::autonomous) {
        resetDetector();
        return;
    }
    m_ready = m_detector ? m_detector->observe(frame->capture, *scope) : std::nullopt;
    // Recorded even without a detector, because consume waits for this number to reach the frame
    // it captured.
    m_observedSequence = frame->capture.sequence;
}

// Takes its arguments by value, since observe returns while this still waits.
QCoro::Task<> FerryTicketFlow::reprepare(FerryTicketCartridge cartridge, FerryDockScope scope)
{
    std::weak_ptr<int> alive = m_lifetime;
    auto detector = co_await FerryTicketInteractionController::prepare(cartridge.rom);
    // A controller prepared for an older scope is dropped.
    if (alive.expired() || currentScope() != scope)
        co_return;
    m_detector = std::move(detector);
    m_boundScope = std::move(scope);
}

// True means the menu took the press, false that it did not. The tests before the reservation keep
// ordinary presses from touching the session's input.
QCoro::Task<bool> FerryTicketFlow::interceptA()
{
    const auto scope = currentScope();
    if (!scope || !m_detector || !m_ready || !m_ready->readyToPresent() || m_ready->scope != *scope)
        co_return false;
    const std::uint64_t lifecycle = m_host.lifecycle();
    // A refusal holds nothing and goes to the caller as it is.
    auto reservation = co_await m_host.game.reserve(scope->generation, scope->romSHA1);
    std::exception_ptr failure;
    try {
        // consume gets its own copy of the reservation, so moving it there still leaves one for
        // giveBack.
        co_return co_await consume(*scope, reservation, lifecycle);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await giveBack(reservation, lifecycle, *scope);
    std::rethrow_exception(failure);
}

QCoro::Task<bool> FerryTicketFlow::consume(
    FerryDockScope scope, Reservation reservation, std::uint64_t lifecycle)
{
    std::weak_ptr<int> alive = m_lifetime;
    // If the capture holds frame 120 and observe has reached 118, the loop below naps 2 ms at a
    // time until 120 arrives or catchUpNaps runs out. Running out is no error here; the frame
    // number goes on to the detector.
    const auto held = co_await m_host.game.capture(reservation);
    // Observation may still be handing over the frames before the held one.
    for (int nap = 0; nap < catchUpNaps && !alive.expired() && m_observedSequence < held.frameSequence; ++nap)
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    // The capture and the naps gave everything time to change. This error reaches interceptA,
    // which gives the reservation back.
    if (alive.expired() || m_host.lifecycle() != lifecycle || !m_host.acceptsInput() || m_host.chatExpanded()
        || currentScope() != scope || !reservation->isActive())
        throw prylservices::ferry::ServiceFerrySourceError(
            prylservices::ferry::ServiceFerrySourceError::Case::ownerChanged);
    const auto action = m_detector
        ? m_detector->consumeA(held.memory, scope, held.generation, held.romID, held.frameSequence, true)
        : FerryTicketAAction { FerryTicketAAction::ForwardNative {} };
    const auto* present = std::get_if<FerryTicketAAction::PresentDestinations>(&action.value);
    if (!present) {
        // Released before false is returned, so the input is free again when the caller learns
        // that the press was not taken.
        co_await m_host.game.release(reservation);
        co_return false;
    }
    // From here the flow owns the reservation until retire. The state is complete before the host
    // is told, so whoever reacts to changed finds the open menu.
    m_reservation = std::move(reservation);
    m_request = present->request;
    m_pickingDestination = false;
    m_host.holdGame();
    m_host.changed();
    co_return true;
}

QCoro::Task<> FerryTicketFlow::giveBack(
    const Reservation& reservation, std::uint64_t lifecycle, const FerryDockScope& scope)
{
    // An inactive reservation leaves nothing to give back.
    if (!reservation->isActive())
        co_return;
    try {
        // Only the same game in the same scope gets its input released; otherwise the game is
        // paused. Errors end here so that interceptA rethrows the first one.
        if (m_host.lifecycle() == lifecycle && m_host.sceneActive() && currentScope() == scope)
            co_await m_host.game.release(reservation);
        else
            co_await m_host.game.pause();
    } catch (const std::exception&) {
    }
}

QCoro::Task<bool> FerryTicketFlow::takeRegionFerry(std::string destination)
{
    const auto route = m_request ? prylfeatures::route(*m_request, destination) : std::nullopt;
    // Worked out before pauseAndRetire, which clears the request and reservation it depends on.
    // The menu closes whatever the answer is.
    const bool handedOver = route
        && std::holds_alternative<prylfeatures::FerryTicketRoute::RegionFerry>(route->value)
        && m_request->scope == currentScope() && m_reservation && m_reservation->isActive();
    co_await pauseAndRetire();
    co_return handedOver;
}

QCoro::Task<> FerryTicketFlow::close()
{
    co_await pauseAndRetire();
}

QCoro::Task<> FerryTicketFlow::pauseAndRetire()
{
    std::weak_ptr<int> alive = m_lifetime;
    try {
        // A pause that fails must not keep the menu open, so retire still follows.
        co_await m_host.game.pause();
    } catch (const std::exception&) {
    }
    if (alive.expired())
        co_return;
    retire();
    co_await m_host.reconcilePlayback();
}

void FerryTicketFlow::retire()
{
    if (m_reservation)
        m_reservation->cancel();
    m_reservation.reset();
    // Read before the fields are cleared. A second retire finds nothing open and reports no
    // change.
    const bool wasOpen = m_request.has_value() || m_pickingDestination;
    m_request.reset();
    m_pickingDestination = false;
    resetDetector();
    m_observedSequence = 0;
    if (wasOpen)
        m_host.changed();
}

void FerryTicketFlow::pickDestination()
{
    if (!m_request || m_pickingDestination)
        return;
    m_pickingDestination = true;
    m_host.changed();
}

// Stricter than a present request: the reservation may have ended or the scope moved while the
// menu still shows. prepareFerryQA relies on this before it pauses the game.
bool FerryTicketFlow::holdsOpenMenu() const
{
    return m_request && m_reservation && m_reservation->isActive() && currentScope() == m_request->scope;
}

} // namespace quorhost
