/*
 * Arms the two battle controls, next catch and 5x experience, in the running game and follows them
 * until they end. Arming takes the game under a scope, obtains a grant in two calls, gives the
 * session a permit, stores a lease in the slot of its kind and starts a watch. The watch polls the
 * session, confirms the grant from time to time and renews 5x experience before it runs out. A
 * lease is in force only while its slot still holds that same object, which is why the coroutines
 * compare again after waiting.
 */
#include "QuorHost/player/admin/PlayerAdminTools.hpp"

#include "QuorHost/player/admin/AdminLeasePolicy.hpp"

#include "Platform/CancellationError.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"

#include <chrono>

namespace quorhost {

namespace {

using Request = prylservices::ServiceAdminNativeRequest;
using prylruntime::BattleAdminKind;

constexpr std::chrono::seconds revalidationInterval { 5 };
// 5x experience is renewed once its grant has this little left.
constexpr double renewalMargin = 30;
constexpr double resumptionPause = 15;
constexpr double resumeSettledWithin = 0.5;

const char* const gameBusyText = "The current game is busy.";

// Makes a new operation id on each call, so code that must repeat a request keeps the returned one
// instead of building it again.
Request controlRequest(BattleAdminKind kind, std::string rom, std::uint64_t generation)
{
    Request request;
    request.operation = newAdminOperation();
    request.purpose
        = kind == BattleAdminKind::nextCatch ? Request::Purpose::nextCatch : Request::Purpose::battleXP5;
    request.rom = std::move(rom);
    request.generation = generation;
    request.requestSHA256 = prylruntime::authorizationDigest(kind);
    return request;
}

// The permit lasts as long as the grant has left at this moment: 290 remaining seconds give a
// permit of 290 seconds, bound to the request's generation and ROM.
std::shared_ptr<prylruntime::BattleAdminPermit> controlPermit(
    BattleAdminKind kind, const Request& request, const prylservices::ServiceAdminNativeAuthorization& grant)
{
    return std::make_shared<prylruntime::BattleAdminPermit>(request.generation, request.rom,
        prylruntime::authorizationDigest(kind), std::chrono::duration<double>(grant.remainingSeconds()));
}

} // namespace

// What the watch of one lease follows: the request and grant in force, and a renewal asked for but not yet
// granted, which a retry sends again unchanged.
struct PlayerAdminTools::BattleWatch {
    // Weak, because the lease owns the watch, whose step owns this record; a strong pointer would
    // close the circle and the lease would not be destroyed.
    std::weak_ptr<AdminBattleLease> lease;
    Request request;
    prylservices::ServiceAdminNativeAuthorization grant;
    std::optional<Request> pendingRenewal;
    AdminAuthorize authorize;
    std::chrono::steady_clock::time_point lastCheck;
};

std::shared_ptr<AdminBattleLease>& PlayerAdminTools::adminLeaseSlot(BattleAdminKind kind)
{
    return kind == BattleAdminKind::nextCatch ? m_adminCatchLease : m_adminXPLease;
}

// Compares the object, not just the kind, so a lease that was replaced by a newly armed one no
// longer counts as owned.
bool PlayerAdminTools::ownsAdminBattle(const std::shared_ptr<AdminBattleLease>& lease) const
{
    const auto& current = lease->kind == BattleAdminKind::nextCatch ? m_adminCatchLease : m_adminXPLease;
    return current == lease && keepsAdminControl(lease->token);
}

void PlayerAdminTools::endAdminBattle(const std::shared_ptr<AdminBattleLease>& lease)
{
    // A lease already replaced by a newer one is left alone.
    if (lease && adminLeaseSlot(lease->kind) == lease)
        cancelAdminBattle(lease->kind);
}

// Works on an empty slot too: the published values are still reset, which is how the text left by
// a completed catch is cleared.
void PlayerAdminTools::cancelAdminBattle(BattleAdminKind kind)
{
    if (kind == BattleAdminKind::battleXP5) {
        if (auto lease = std::exchange(m_adminXPLease, nullptr))
            lease->revoke();
        publishControl(m_adminXPEnabled, false);
        publishControl(m_adminXPApplications, quint64(0));
        return;
    }
    m_nuzlockeCatchAuthorization = nullptr;
    if (auto lease = std::exchange(m_adminCatchLease, nullptr))
        lease->revoke();
    publishControl(m_adminCatchStatus, QString());
}

void PlayerAdminTools::cancelPrivilegedAdminLeases()
{
    // An encounter armed from a gift stays armed here; cancelAllAdminLeases ends that one as well.
    if (!m_adminEncounterIsGift)
        cancelAdminEncounter();
    cancelAdminBattle(BattleAdminKind::nextCatch);
    cancelAdminBattle(BattleAdminKind::battleXP5);
}

void PlayerAdminTools::cancelAllAdminLeases()
{
    cancelAdminEncounter();
    cancelAdminBattle(BattleAdminKind::nextCatch);
    cancelAdminBattle(BattleAdminKind::battleXP5);
    if (std::exchange(m_radicalRedAdminEntitled, false))
        applyRadicalRedAdmin();
}

QCoro::Task<> PlayerAdminTools::armAdminBattle(
    BattleAdminKind kind, bool resuming, AdminAuthorize authorize, std::stop_token cancellation)
{
    // Tested before anything is touched, so a refusal leaves an already armed control of this kind
    // running.
    if (!admitsAdminEdit(!(resuming && kind == BattleAdminKind::battleXP5)))
        throw prylruntime::EmulatorError::native(gameBusyText);
    cancelAdminBattle(kind);
    // This object may be destroyed during an await, so members are used only after `self` is
    // checked. The session is held separately because the clean-up after a failure needs it even
    // then.
    const QPointer<PlayerAdminTools> self(this);
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    const OwnedCartridge cartridge = *m_core.ownedCartridge;
    const auto scope = openAdminNativeScope(cancellation);
    m_surroundings.setBusy(true);
    m_surroundings.setPaused(true);
    m_surroundings.withholdSaveAdmission();
    // Run after the authorisation calls, during which the game may have been lost to something
    // else.
    const auto requireHeld = [&] {
        if (!self)
            throw prylruntime::EmulatorError::native(adminBusyText);
        requireAdminNative(*scope);
    };
    std::exception_ptr failure;
    try {
        const AdminControlGame game = co_await takeGameForControl(cartridge, scope);
        if (!game.identityMatches)
            throw prylruntime::EmulatorError::native("Character identity changed.");
        if (!game.trainerID)
            throw prylruntime::EmulatorError::native("Invalid character identity.");

        const Request request = controlRequest(kind, game.snapshot.romID, game.snapshot.generation);
        // The first call asks for the grant, the second confirms it for the same request; the
        // permit's time comes from the confirmed one.
        co_await authorize(request, false);
        requireHeld();
        const auto grant = co_await authorize(request, true);
        requireHeld();
        const auto permit = controlPermit(kind, request, grant);
        co_await session->armBattleAdmin(kind, permit, *game.trainerID, scope->reservation);
        if (!self)
            throw prylruntime::EmulatorError::native(adminBusyText);

        auto lease
            = std::make_shared<AdminBattleLease>(kind, cartridge.token, game.snapshot.generation, permit);
        // The slot is filled only once the session has accepted the permit. From here
        // cancelAdminBattle can find the lease and end it.
        adminLeaseSlot(kind) = lease;
        if (kind == BattleAdminKind::battleXP5) {
            publishControl(m_adminXPEnabled, true);
            publishControl(m_adminXPApplications, quint64(0));
        } else {
            publishControl(m_adminCatchStatus,
                QStringLiteral("Next eligible wild catch · one ball · expires in 5 minutes"));
            // The callback holds the lease weakly, so keeping the callback does not keep the
            // control armed. `first` is shared between copies of the callback, so the arming
            // operation is handed out once.
            if (m_core.joined && m_core.joined->profile.nuzlocke())
                m_nuzlockeCatchAuthorization =
                    [self, weak = std::weak_ptr<AdminBattleLease>(lease),
                        first = std::make_shared<std::optional<std::string>>(request.operation), request,
                        authorize] { return authorizeNuzlockeCatch(self, weak, first, request, authorize); };
        }
        co_await returnGameAfterControl(session, scope);
        auto watch = std::make_shared<BattleWatch>(BattleWatch {
            lease, request, grant, std::nullopt, std::move(authorize), std::chrono::steady_clock::now() });
        // If the lease was cancelled while the game was being returned, it is destroyed when the
        // local pointer goes, and its destructor cancels this watch before the first step.
        lease->task = AdminWatch::start([self, watch](std::shared_ptr<const AdminWatch> task) {
            return watchBattle(self, watch, std::move(task));
        });
    } catch (...) {
        // Kept for later because a catch handler cannot contain co_await, and giving the game back
        // has to be awaited.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (self)
        cancelAdminBattle(kind);
    // Runs even when the tools are gone: the session may already have accepted the control, so the
    // callback cancels it there under the reservation.
    co_await abandonControl(session, scope, [session, kind](prylruntime::Reservation reservation) {
        return session->cancelBattleAdmin(kind, reservation);
    });
    std::rethrow_exception(failure);
}

// One tick of the watch, answering whether to run another. It is static and takes a QPointer
// because the tools may be destroyed while it waits.
QCoro::Task<bool> PlayerAdminTools::watchBattle(QPointer<PlayerAdminTools> tools,
    std::shared_ptr<BattleWatch> watch, std::shared_ptr<const AdminWatch> task)
{
    // Held strongly for the whole step, so the lease stays valid across the awaits even if its
    // slot is emptied meanwhile.
    const std::shared_ptr<AdminBattleLease> lease = watch->lease.lock();
    const auto end = [&] {
        if (tools)
            tools->endAdminBattle(lease);
        return false;
    };
    if (!tools || !lease || task->cancelled() || !tools->ownsAdminBattle(lease))
        co_return end();
    const std::shared_ptr<prylruntime::EmulatorSession> session = tools->m_core.session;
    prylruntime::BattleAdminStatus status;
    try {
        status = co_await session->battleAdminStatus(lease->kind);
    } catch (...) {
        co_return end();
    }
    // A different generation means the game is no longer the one the control was armed in, so its
    // status says nothing about this lease.
    if (!tools || status.generation != lease->generation || !tools->ownsAdminBattle(lease))
        co_return end();
    using Phase = prylruntime::OperatorControlPhase;
    if (lease->kind == BattleAdminKind::battleXP5) {
        tools->publishControl(tools->m_adminXPApplications, quint64(status.applications));
        if (status.phase != Phase::pending)
            co_return end();
        // Renewal takes the place of the ordinary confirmation: with 31 seconds left the grant is
        // only confirmed, with 30 it is renewed.
        if (watch->grant.remainingSeconds() <= renewalMargin)
            co_return co_await renewBattleXP5(tools, watch, task, status.generation);
    } else if (status.phase == Phase::consumed) {
        // Dropping the lease ends its permit; the text stays until the next cancel or arming.
        tools->m_adminCatchLease.reset();
        tools->publishControl(
            tools->m_adminCatchStatus, QStringLiteral("One catch completed; the ball was consumed."));
        co_return false;
    } else if (status.phase != Phase::pending) {
        co_return end();
    }

    const auto now = std::chrono::steady_clock::now();
    // Ticks come about a second apart, so most of them stop here having asked only the session and
    // not the service.
    if (now - watch->lastCheck < revalidationInterval)
        co_return true;
    try {
        watch->grant = co_await watch->authorize(watch->request, true);
        // `now` was read before the call, so the five seconds count from the start of the
        // confirmation. A failure skips this line and leaves the old time.
        watch->lastCheck = now;
    } catch (...) {
        // A passing failure keeps the lease, to be revalidated at the next tick.
        if (QuorAdminLeasePolicy::revokeAfterRefreshFailure(std::current_exception()))
            co_return end();
    }
    co_return true;
}

// Replaces the permit of a running 5x experience control under a new request, without reserving or
// pausing the game as arming does.
QCoro::Task<bool> PlayerAdminTools::renewBattleXP5(QPointer<PlayerAdminTools> tools,
    std::shared_ptr<BattleWatch> watch, std::shared_ptr<const AdminWatch> task, std::uint64_t generation)
{
    constexpr auto kind = BattleAdminKind::battleXP5;
    const auto end = [&] {
        if (tools)
            tools->endAdminBattle(watch->lease.lock());
        return false;
    };
    // Built only when none is waiting, and cleared only after the session has taken the new
    // permit.
    if (!watch->pendingRenewal)
        watch->pendingRenewal = controlRequest(kind, watch->request.rom, generation);
    const Request request = *watch->pendingRenewal;
    prylservices::ServiceAdminNativeAuthorization grant;
    try {
        co_await watch->authorize(request, false);
        grant = co_await watch->authorize(request, true);
    } catch (...) {
        if (QuorAdminLeasePolicy::revokeAfterRefreshFailure(std::current_exception()))
            co_return end();
        // The same request, with its operation id, is sent again at the next tick.
        co_return !task->cancelled();
    }
    // Looked up again because the lease may have been cancelled or replaced while the service was
    // answering.
    const std::shared_ptr<AdminBattleLease> lease = watch->lease.lock();
    if (!tools || !lease || !tools->ownsAdminBattle(lease))
        co_return end();
    const auto permit = controlPermit(kind, request, grant);
    try {
        co_await tools->m_core.session->renewBattleXP5(permit);
    } catch (...) {
        co_return end();
    }
    // The old permit is revoked only after the session has accepted the new one; the other order
    // would leave the control without a valid permit in between.
    lease->permit->revoke();
    lease->permit = permit;
    // Later confirmations must name the renewed operation, so request and grant change together.
    watch->request = request;
    watch->grant = grant;
    watch->lastCheck = std::chrono::steady_clock::now();
    watch->pendingRenewal.reset();
    co_return true;
}

QCoro::Task<> PlayerAdminTools::resumeAdminXPIfReady(AdminAuthorize authorize, std::stop_token cancellation)
{
    const double now = m_surroundings.uptime();
    // Needs a settled sighting less than half a second old: one at 100.0 serves at 100.4 but not
    // at 100.5. A zero time means there was none.
    if (cancellation.stop_requested() || m_adminXPEnabled || now < m_adminXPResumeAfter
        || m_adminXPResumeReadyAt <= 0 || now - m_adminXPResumeReadyAt >= resumeSettledWithin
        || !gameSettledForAdmin())
        co_return;
    // Set before the attempt, so a failure or a second call meanwhile also waits: after an attempt
    // at 40 the next may start at 55.
    m_adminXPResumeAfter = now + resumptionPause;
    const QPointer<PlayerAdminTools> self(this);
    try {
        co_await armAdminBattle(
            BattleAdminKind::battleXP5, true, std::move(authorize), std::move(cancellation));
    } catch (...) {
        // The next attempt comes after the pause; the console keeps the operator's wish.
    }
    // Done after success and failure alike, since arming paused the game.
    if (self)
        co_await m_surroundings.reconcilePlayback();
}

// The first catch uses the operation the control was armed under, without asking the service;
// later ones get a grant of their own.
QCoro::Task<std::string> PlayerAdminTools::authorizeNuzlockeCatch(QPointer<PlayerAdminTools> tools,
    std::weak_ptr<AdminBattleLease> lease, std::shared_ptr<std::optional<std::string>> firstOperation,
    Request arming, AdminAuthorize authorize)
{
    const auto current = [&] {
        const auto held = lease.lock();
        return tools && held && tools->m_adminCatchLease == held;
    };
    {
        // Confined to this block so that the strong hold does not keep a cancelled lease alive
        // during the calls below. current() comes first because it proves `held` is not null.
        const auto held = lease.lock();
        if (!current() || !tools->m_core.ownedCartridge || tools->m_core.ownedCartridge->token != held->token)
            throw platform::CancellationError();
    }
    if (auto first = std::exchange(*firstOperation, std::nullopt))
        co_return *first;
    // ROM, generation and digest stay those of the arming; only the operation id is new.
    Request request = arming;
    request.operation = newAdminOperation();
    co_await authorize(request, false);
    const auto grant = co_await authorize(request, true);
    // The control may have ended while the service answered, so a grant alone is not enough.
    if (grant.remainingSeconds() > 0 && current())
        co_return request.operation;
    throw platform::CancellationError();
}

} // namespace quorhost
