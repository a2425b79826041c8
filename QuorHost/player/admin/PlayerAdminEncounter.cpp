/*
 * Arms a single wild encounter, chosen by the operator or received as a gift, and watches it until
 * it is used or ends. Arming takes the game, authorises the request twice, stores the permit and
 * starts the watch; m_adminEncounterPermit tells which encounter is current. A gift also leaves a
 * record of its request, which outlives a failed attempt so that the next one can repeat it.
 * receiveEncounterGift then decides from the kind of failure whether the gift is settled or kept.
 */
#include "QuorHost/player/admin/PlayerAdminTools.hpp"

#include "QuorHost/player/admin/AdminLeasePolicy.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylFeatures/trade/GameAdminSession.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"

#include <QRandomGenerator>

#include <chrono>

namespace quorhost {

namespace {

using Request = prylservices::ServiceAdminNativeRequest;
using prylruntime::NextWildEncounterError;

constexpr std::chrono::seconds confirmationInterval { 5 };
// A gift or a resumption needs the game seen settled this recently.
constexpr double giftSettledWithin = 0.5;

NextWildEncounterError invalidOwner()
{
    return NextWildEncounterError(NextWildEncounterError::Case::invalidOwner);
}

double secondsSince1970()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

// What the watch of one armed encounter follows.
struct PlayerAdminTools::EncounterWatch {
    // Serves as the identity of the encounter: the watch acts on the tools' state only while they
    // still hold this same permit.
    std::shared_ptr<prylruntime::NextWildEncounterPermit> permit;
    QUuid token;
    std::uint64_t generation = 0;
    bool gift = false;
    Request request;
    AdminAuthorize authorize;
    std::chrono::steady_clock::time_point lastConfirmation;
};

void PlayerAdminTools::setAdminEncounterStatus(const QString& status)
{
    publishControl(m_adminEncounterStatus, status);
}

// Leaves the pending gift attempt alone, because armAdminEncounter calls this before it looks for
// an attempt to repeat.
void PlayerAdminTools::cancelAdminEncounter()
{
    m_nuzlockeEncounterReceipt.reset();
    if (auto permit = std::exchange(m_adminEncounterPermit, nullptr))
        permit->revoke();
    // The watch's own step can arrive here through its `end`; the hold in AdminWatch::runStep
    // keeps the watch alive until that step returns.
    if (auto task = std::exchange(m_adminEncounterTask, nullptr))
        task->cancel();
    setAdminEncounterStatus(QString());
    m_adminEncounterIsGift = false;
}

QCoro::Task<std::optional<prylfeatures::GameAdminSession>> PlayerAdminTools::adminCatalog()
{
    if (!m_core.ownedCartridge)
        co_return std::nullopt;
    const QPointer<PlayerAdminTools> self(this);
    const OwnedCartridge cartridge = *m_core.ownedCartridge;
    auto catalog = co_await prylfeatures::GameAdminSession::prepare(cartridge.rom);
    // Preparing takes time, so a catalogue made for a cartridge that has since been replaced or
    // removed is dropped.
    if (!self || !m_core.ownedCartridge || m_core.ownedCartridge->token != cartridge.token)
        co_return std::nullopt;
    co_return catalog;
}

bool PlayerAdminTools::canAcceptEncounterGift() const
{
    return !m_adminEncounterPermit && m_adminXPReadyAt > 0
        && m_surroundings.uptime() - m_adminXPReadyAt < giftSettledWithin && gameSettledForAdmin();
}

QCoro::Task<> PlayerAdminTools::armAdminEncounter(int species, int level, bool shiny,
    std::optional<prylservices::ServiceEncounterGift> gift, AdminAuthorize authorize,
    std::stop_token cancellation)
{
    const PlayerStanding model = m_surroundings.standing();
    // The operator's own encounter needs the menu open; a gift may also come in without it while
    // canAcceptEncounterGift holds. A refusal here comes before the cancel below and so leaves an
    // armed encounter standing.
    if (!m_core.sceneActive || !model.loaded || !(model.menuPresented || (gift && canAcceptEncounterGift()))
        || !admitsAdminEdit(false))
        throw invalidOwner();
    cancelAdminEncounter();
    // A gift brings its own entropy, so repeated attempts build the encounter from the same value;
    // otherwise the low 32 bits of a random number are used.
    const prylruntime::NextWildEncounterRequest encounter(species, level, shiny,
        gift ? gift->personalityEntropy
             : static_cast<std::uint32_t>(QRandomGenerator::system()->generate64()));

    const QPointer<PlayerAdminTools> self(this);
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    const OwnedCartridge cartridge = *m_core.ownedCartridge;
    const auto scope = openAdminNativeScope(cancellation);
    m_surroundings.setBusy(true);
    m_surroundings.setPaused(true);
    m_surroundings.withholdSaveAdmission();
    std::exception_ptr failure;
    try {
        const AdminControlGame game = co_await takeGameForControl(cartridge, scope);
        if (!game.identityMatches || !game.trainerID)
            throw invalidOwner();
        const auto& snapshot = game.snapshot;

        Request request;
        // Matched by gift id, so a record left by another gift is not reused but replaced below.
        const bool retry
            = gift && m_pendingEncounterGiftAttempt && m_pendingEncounterGiftAttempt->gift == gift->id;
        if (retry) {
            // A retried gift sends the very request it sent before, for the game it was made for.
            const auto& attempt = *m_pendingEncounterGiftAttempt;
            // The recorded request names a generation and ROM, so it cannot be sent for another
            // load of the game.
            if (attempt.token != cartridge.token || attempt.wire.generation != snapshot.generation
                || attempt.wire.rom != snapshot.romID)
                throw prylnetwork::ServiceProfileError(
                    prylnetwork::ServiceProfileError::Case::sessionChanged);
            request = attempt.wire;
        } else {
            request.operation = newAdminOperation();
            request.purpose = Request::Purpose::nextWildEncounter;
            request.rom = snapshot.romID;
            request.generation = snapshot.generation;
            request.requestSHA256 = encounter.authorizationDigest();
            request.species = encounter.species();
            request.level = encounter.level();
            request.shiny = encounter.shiny();
            request.personalityEntropy = encounter.personalityEntropy();
            // Recorded before the service is asked: if the reply is lost, the next attempt sends
            // the same operation id instead of opening a second one.
            if (gift)
                m_pendingEncounterGiftAttempt
                    = PendingEncounterGiftAttempt { gift->id, cartridge.token, request };
        }

        co_await authorize(request, false);
        if (!self)
            throw prylruntime::EmulatorError::native(adminBusyText);
        requireAdminNative(*scope);
        const auto grant = co_await authorize(request, true);
        if (!self)
            throw prylruntime::EmulatorError::native(adminBusyText);
        // Repeated after both calls, since the game may have been lost during either wait.
        requireAdminNative(*scope);
        const double seconds = grant.remainingSeconds();

        auto permit = std::make_shared<prylruntime::NextWildEncounterPermit>(snapshot.generation,
            snapshot.romID, encounter.authorizationDigest(), std::chrono::duration<double>(seconds));
        // Stored before the session is asked to arm, so a cancel during that wait finds the permit
        // and revokes it.
        m_adminEncounterPermit = permit;
        m_adminEncounterIsGift = gift.has_value();
        co_await session->armNextWildEncounter(encounter, permit, *game.trainerID, scope->reservation);
        if (!self)
            throw prylruntime::EmulatorError::native(adminBusyText);
        // Expiry is an absolute time: armed at second 1000 with 290 seconds left, the receipt runs
        // to 1290. Gifts get no receipt.
        if (!gift && m_core.joined && m_core.joined->profile.nuzlocke())
            m_nuzlockeEncounterReceipt = NuzlockeEncounterReceipt { request.operation, cartridge.token,
                snapshot.generation, secondsSince1970() + seconds };

        co_await returnGameAfterControl(session, scope);
        setAdminEncounterStatus(
            gift ? QString() : QStringLiteral("Next wild encounter armed · one use · expires in 5 minutes"));
        auto watch
            = std::make_shared<EncounterWatch>(EncounterWatch { permit, cartridge.token, snapshot.generation,
                gift.has_value(), request, std::move(authorize), std::chrono::steady_clock::now() });
        m_adminEncounterTask = AdminWatch::start([self, watch](std::shared_ptr<const AdminWatch> task) {
            return watchEncounter(self, watch, std::move(task));
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // Revokes the stored permit and clears the receipt before the game is given back; the gift's
    // record stays for receiveEncounterGift to judge.
    if (self)
        cancelAdminEncounter();
    co_await abandonControl(session, scope, [session](prylruntime::Reservation reservation) {
        return session->cancelNextWildEncounter(reservation);
    });
    std::rethrow_exception(failure);
}

// One tick of the watch: checks that the encounter is still current, asks the session for its
// phase and confirms the grant while it is pending.
QCoro::Task<bool> PlayerAdminTools::watchEncounter(QPointer<PlayerAdminTools> tools,
    std::shared_ptr<EncounterWatch> watch, std::shared_ptr<const AdminWatch> task)
{
    // Ends the encounter only while it is still the one this watch follows; without the tools the permit
    // ends on its own.
    const auto end = [&] {
        if (!tools)
            watch->permit->revoke();
        else if (tools->m_adminEncounterPermit == watch->permit)
            tools->cancelAdminEncounter();
        return false;
    };
    if (!tools || task->cancelled())
        co_return end();
    if (tools->m_adminEncounterPermit != watch->permit || !tools->keepsAdminControl(watch->token))
        co_return end();
    const std::shared_ptr<prylruntime::EmulatorSession> session = tools->m_core.session;
    prylruntime::NextWildEncounterStatus status;
    try {
        status = co_await session->nextWildEncounterStatus();
    } catch (...) {
        co_return end();
    }
    // The tools may have gone during the wait, and a status from another generation does not
    // describe this encounter.
    if (!tools || status.generation != watch->generation)
        co_return end();
    using Phase = prylruntime::OperatorControlPhase;
    switch (status.phase) {
    case Phase::pending: {
        const auto now = std::chrono::steady_clock::now();
        if (now - watch->lastConfirmation < confirmationInterval)
            co_return !task->cancelled();
        std::exception_ptr failure;
        try {
            co_await watch->authorize(watch->request, true);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            // Only a success moves this time forward, counted from before the call.
            watch->lastConfirmation = now;
            co_return !task->cancelled();
        }
        // A passing failure is tried again at every following tick until it succeeds.
        if (QuorAdminLeasePolicy::revokeAfterRefreshFailure(failure) || task->cancelled())
            co_return end();
        co_return true;
    }
    case Phase::consumed:
        // The game used the permit: it is forgotten, not revoked.
        tools->setAdminEncounterStatus(
            watch->gift ? QString() : QStringLiteral("Encounter started. Catch it normally."));
        // The receipt is left in place, unlike in cancelAdminEncounter, because the catch it
        // serves comes after the encounter has started.
        tools->m_adminEncounterPermit.reset();
        tools->m_adminEncounterTask.reset();
        co_return false;
    case Phase::off:
    case Phase::cancelled:
        break;
    }
    co_return end();
}

// Answers true when the gift is settled: armed, expired, meant for another profile or refused for
// good. False keeps it, with any recorded request, for another attempt.
QCoro::Task<bool> PlayerAdminTools::receiveEncounterGift(
    prylservices::ServiceEncounterGift gift, AdminAuthorize authorize, std::stop_token cancellation)
{
    // A gift whose expiry equals the current second already counts as expired.
    if (!m_core.joined || gift.targetProfile != m_core.joined->profile.id
        || static_cast<double>(gift.expiresAt) <= secondsSince1970()) {
        m_pendingEncounterGiftAttempt.reset();
        co_return true;
    }
    if (!canAcceptEncounterGift())
        co_return false;
    const QPointer<PlayerAdminTools> self(this);
    std::exception_ptr failure;
    try {
        // The gift form passes species 0 and level 0; the gift itself contributes its id and
        // entropy.
        co_await armAdminEncounter(0, 0, true, gift, std::move(authorize), std::move(cancellation));
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the tools no member may be read, so the outcome is left open.
    if (!self)
        co_return false;
    if (!failure) {
        m_pendingEncounterGiftAttempt.reset();
        co_await m_surroundings.reconcilePlayback();
        co_return true;
    }
    const auto& attempt = m_pendingEncounterGiftAttempt;
    const std::optional<QUuid> running
        = m_core.ownedCartridge ? std::optional<QUuid>(m_core.ownedCartridge->token) : std::nullopt;
    const std::optional<QUuid> attempted = attempt ? std::optional<QUuid>(attempt->token) : std::nullopt;
    // Two empty values compare equal, so no attempt and no cartridge is not another load. An
    // attempt with no cartridge running is.
    const bool otherLoad = attempted != running;
    bool delivered = false;
    try {
        std::rethrow_exception(failure);
    } catch (const NextWildEncounterError& error) {
        // This refusal can come before any request was recorded, so it settles the gift only when
        // an attempt exists and belongs to another load.
        if (error.errorCase() == NextWildEncounterError::Case::invalidOwner)
            delivered = attempt && otherLoad;
        else
            delivered = (otherLoad || m_core.sceneActive)
                && QuorAdminLeasePolicy::revokeAfterRefreshFailure(failure);
    } catch (const platform::CancellationError&) {
        // A stop within the same load keeps the gift and its request for repeating; once the load
        // has changed, the request can no longer be sent.
        delivered = otherLoad;
    } catch (...) {
        // Within the same load a refusal counts only while the scene is active; otherwise the gift
        // is kept.
        delivered
            = (otherLoad || m_core.sceneActive) && QuorAdminLeasePolicy::revokeAfterRefreshFailure(failure);
    }
    if (delivered)
        m_pendingEncounterGiftAttempt.reset();
    // Arming may have paused the game before it failed, so playback is brought back in line here
    // too.
    co_await m_surroundings.reconcilePlayback();
    co_return delivered;
}

} // namespace quorhost
