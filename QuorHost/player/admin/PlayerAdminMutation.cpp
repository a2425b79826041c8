/*
 * Applies one private edit, either cheat codes or a spawned item, to the running game and carries
 * it through to a completed save. performAdminMutation admits the edit, opens a scope, pauses the
 * game, reserves input, waits for an idle frame, gets the change authorized, applies it and saves.
 * Other events can run during a wait, so requireHeld tests ownership again between steps. The
 * shared AdminNativeScope carries the reservation, the permits and the applied flag, and
 * endFailedAdminEdit reads from it what to release and whether a save is still owed.
 */
#include "QuorHost/player/admin/PlayerAdminTools.hpp"

#include "QuorHost/player/admin/AdminTransactionDigest.hpp"

#include "PrylFeatures/trade/GameAdminSession.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"

#include <QTimer>

namespace quorhost {

namespace {

constexpr int itemAttempts = 31;

// The edit goes on only while its tools live and its scope still holds the game.
void requireHeld(const QPointer<PlayerAdminTools>& tools, const AdminNativeScope& scope)
{
    // The pointer comes first: requireAdminNative is a member, and a QPointer cleared during a
    // wait would be null here.
    if (!tools)
        throw prylruntime::EmulatorError::native(adminBusyText);
    tools->requireAdminNative(scope);
}

} // namespace

QCoro::Task<QString> PlayerAdminTools::applyAdminCodes(
    prylruntime::CheatCodeFormat format, std::string text, AdminAuthorize authorize)
{
    // Built inside the coroutine, so anything the constructor throws reaches the caller through
    // the returned task, like a later failure.
    prylruntime::CheatCodeProgram program(format, text);
    co_return co_await performAdminMutation(std::move(program), std::move(authorize));
}

// Not a coroutine itself: it passes on the task of performAdminMutation. The item and quantity are
// not range-checked here and reach planItem unchanged.
QCoro::Task<QString> PlayerAdminTools::applyAdminItem(int item, int quantity, AdminAuthorize authorize)
{
    return performAdminMutation(AdminItemSelection { item, quantity }, std::move(authorize));
}

QCoro::Task<QString> PlayerAdminTools::performAdminMutation(AdminChange change, AdminAuthorize authorize)
{
    using Request = prylservices::ServiceAdminNativeRequest;
    // Refused before any state has changed, so this throw needs no cleanup. The true asks for the
    // menu to be open.
    if (!admitsAdminEdit(true))
        throw prylruntime::EmulatorError::native(
            "Finish saving, trading or travel before using private tools.");
    const QPointer<PlayerAdminTools> self(this);
    // The local copies keep the session alive and the cartridge fixed across the waits, even if
    // m_core moves on to another game.
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    const OwnedCartridge cartridge = *m_core.ownedCartridge;
    // Opened before the surroundings are touched: it throws when another scope is in force, and at
    // this point there is nothing to put back.
    const auto scope = openAdminNativeScope();
    m_surroundings.setBusy(true);
    m_surroundings.setPaused(true);
    m_surroundings.withholdSaveAdmission();
    std::exception_ptr failure;
    try {
        m_surroundings.quietGame();
        m_core.companions.worldPresence->holdSampling();
        co_await session->cancelScriptAndReleaseKeys();
        co_await session->pause();
        const auto identity = co_await session->cartridgeIdentity();
        requireHeld(self, *scope);
        // The reservation is tied to the generation and ROM hash just read, and goes straight into
        // the scope so that the failure path can find and release it.
        scope->reservation = co_await session->reserveInput(identity.generation, identity.romSHA1);
        requireHeld(self, *scope);
        const prylruntime::ReservedEmulatorSnapshot idle
            = (co_await adminIdle(cartridge, scope, scope->reservation)).snapshot;

        // The request describes the exact change: ROM and generation come from the idle snapshot,
        // and the digest from the program or transaction that is applied later.
        Request request;
        request.operation = newAdminOperation();
        request.rom = idle.romID;
        request.generation = idle.generation;
        std::optional<prylcore::GuardedRAMTransaction> transaction;
        if (const auto* program = std::get_if<prylruntime::CheatCodeProgram>(&change)) {
            request.purpose = Request::Purpose::cheatCodes;
            request.requestSHA256 = program->authorizationDigest();
            request.format = std::string(prylruntime::rawValue(program->format()));
            // The service takes 1 to 64 code lines.
            request.codeCount = program->lineCount();
        } else {
            // An item has to be planned before authorization, because the digest sent for approval
            // is taken over the finished transaction.
            transaction
                = co_await planAdminItem(cartridge, scope, idle, std::get<AdminItemSelection>(change));
            request.purpose = Request::Purpose::spawnItem;
            request.requestSHA256 = adminTransactionDigest(*transaction);
        }

        // The first call passes false and its result is dropped; the grant comes from the second.
        // Ownership is tested after both, as the game may have changed hands meanwhile.
        co_await authorize(request, false);
        requireHeld(self, *scope);
        const auto grant = co_await authorize(request, true);
        requireHeld(self, *scope);
        // Read after the last wait, so the time handed on is what is left now. Zero or less counts
        // as expired, as does a reservation that ended in the meantime.
        const double seconds = grant.remainingSeconds();
        if (seconds <= 0 || !scope->reservation->isActive())
            throw prylruntime::EmulatorError::native("Authorization expired. Try again.");
        // The transaction is set just when the change is not a code program, so it also tells
        // which alternative std::get may take.
        if (transaction)
            co_await applyAdminTransaction(std::move(*transaction), scope, seconds);
        else
            co_await runAdminCodesOnce(std::get<prylruntime::CheatCodeProgram>(change), scope, idle, seconds);
        requireHeld(self, *scope);
        co_await finishAdminSave(cartridge, scope, scope->reservation);
        // finishAdminSave returns quietly when the tools are gone, so that case is turned into an
        // error here before members are used.
        if (!self)
            throw prylruntime::EmulatorError::native(adminBusyText);
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a handler, and the cleanup has
        // to wait on the session.
        failure = std::current_exception();
    }
    if (failure) {
        co_await endFailedAdminEdit(scope);
        std::rethrow_exception(failure);
    }
    closeAdminNativeScope(scope);
    m_surroundings.setBusy(false);
    clearAdminRecovery();
    co_await m_surroundings.reconcilePlayback();
    co_return QStringLiteral("Applied once, saved and synchronized.");
}

// Offers captures to the admin session until one is accepted, then plans from the memory of that
// same capture. A refused capture advances the reserved game and is replaced, so acceptance on the
// third one means two advances. After 31 refusals it throws notIdle.
QCoro::Task<prylcore::GuardedRAMTransaction> PlayerAdminTools::planAdminItem(OwnedCartridge cartridge,
    std::shared_ptr<AdminNativeScope> scope, prylruntime::ReservedEmulatorSnapshot snapshot,
    AdminItemSelection selection)
{
    const QPointer<PlayerAdminTools> self(this);
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    std::optional<prylfeatures::GameAdminSession> admin
        = co_await prylfeatures::GameAdminSession::prepare(cartridge.rom);
    requireHeld(self, *scope);
    const auto admission = m_core.companions.saveHub->tradeAdmission();
    // A missing admission is reported as an unsupported ROM too; without it there is no lineage to
    // build the identity from.
    if (!admin || !admission)
        throw prylfeatures::GameAdminError(prylfeatures::GameAdminError::Case::unsupportedROM);
    // Built once from the first snapshot, so its generation stays the same while the loop replaces
    // the snapshot.
    const pryltrade::TradeDeliveryIdentity identity(snapshot.romID, admission->head.scope.lineage,
        prylsavecoordinator::SaveReconciliationSelection::bytesOf(cartridge.token), snapshot.generation);
    for (int attempt = 0; attempt < itemAttempts; ++attempt) {
        requireHeld(self, *scope);
        const prylcore::NativeMemoryCapture capture { snapshot.generation, snapshot.frameSequence,
            snapshot.emulatorFrame, snapshot.memory, false };
        if (admin->observe(capture, identity, true))
            co_return admin->planItem(snapshot.memory, identity, selection.item, selection.quantity);
        snapshot = co_await session->advanceReservedInput(adminIdleFrame(snapshot), scope->reservation);
    }
    throw prylfeatures::GameAdminError(prylfeatures::GameAdminError::Case::notIdle);
}

QCoro::Task<> PlayerAdminTools::runAdminCodesOnce(prylruntime::CheatCodeProgram program,
    std::shared_ptr<AdminNativeScope> scope, prylruntime::ReservedEmulatorSnapshot snapshot, double seconds)
{
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    // The permit is bound to this generation, ROM and program digest and lasts no longer than the
    // grant. It sits in the scope so that the failure path can revoke it.
    scope->cheatPermit = std::make_shared<prylruntime::CheatExecutionPermit>(snapshot.generation,
        snapshot.romID, program.authorizationDigest(), std::chrono::duration<double>(seconds));
    if (!scope->reservation)
        throw prylruntime::EmulatorError::native("Native owner changed.");
    const prylruntime::Reservation reservation = scope->reservation;
    co_await session->replaceCheats(std::move(program), scope->cheatPermit, reservation);
    // Set once the codes are installed but before the game advances with them: if that advance
    // throws, memory may already have changed and recovery must follow.
    scope->applied = true;
    co_await session->advanceReservedInput(adminIdleFrame(snapshot), reservation);
    // The codes go before saving starts, since adminIdle may advance the game further and they
    // would otherwise still be in force.
    co_await session->clearCheats(reservation);
    scope->cheatPermit->revoke();
    scope->cheatPermit.reset();
}

QCoro::Task<> PlayerAdminTools::applyAdminTransaction(
    prylcore::GuardedRAMTransaction transaction, std::shared_ptr<AdminNativeScope> scope, double seconds)
{
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    const auto permit = std::make_shared<prylruntime::RAMMutationPermit>();
    scope->mutationPermit = permit;
    // The permit cannot outlive the grant: a transaction still queued when it ends fails rather than applies
    // late.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [permit] { permit->revoke(); });
    // Rounded up so that a tiny positive grant still gets a timer above zero: 0.0004 seconds
    // becomes 1 ms.
    watchdog.start(std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds)));
    // Set before the attempt, unlike for codes: if the call throws, the edit is treated as
    // possibly made and goes to recovery.
    scope->applied = true;
    std::exception_ptr failure;
    try {
        co_await session->applyRAMTransaction(std::move(transaction), permit, scope->reservation);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success and failure alike, so the permit covers this one transaction and is not
    // left usable in the scope.
    watchdog.stop();
    permit->revoke();
    if (scope->mutationPermit == permit)
        scope->mutationPermit.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> PlayerAdminTools::endFailedAdminEdit(std::shared_ptr<AdminNativeScope> scope)
{
    const QPointer<PlayerAdminTools> self(this);
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    if (scope->cheatPermit)
        scope->cheatPermit->revoke();
    if (scope->mutationPermit)
        scope->mutationPermit->revoke();
    // Each step of the release is tried whatever the one before it did; the revocation below ends what they
    // could not.
    if (const prylruntime::Reservation reservation = scope->reservation) {
        try {
            co_await session->clearCheats(reservation);
        } catch (...) {
        }
        try {
            co_await session->releaseInputReservation(reservation);
        } catch (...) {
        }
    }
    scope->revoke();
    try {
        co_await session->pause();
    } catch (...) {
    }
    if (!self)
        co_return;
    // Recovery is offered when the edit reached the game and the same cartridge is still owned;
    // for another game there would be nothing to retry.
    if (scope->applied && m_core.ownedCartridge && m_core.ownedCartridge->token == scope->token) {
        m_adminRecoveryToken = scope->token;
        // May be empty. If a save was completed before the failure, its digest lets the retry
        // synchronize it without saving again.
        m_adminRecoveryDigest = scope->completedSaveDigest;
        setRecoveryPending(true);
        m_surroundings.setWantsPlayback(false);
        m_surroundings.withholdSaveAdmission();
        m_surroundings.setPaused(true);
        m_surroundings.setMessage(
            QStringLiteral("The private edit was applied but saving did not finish. Keep this game open "
                           "and retry saving from Admin Controls."));
        m_surroundings.setSaveStatus(QStringLiteral("Private edit save recovery required"));
    }
    // Compared first, so that a newer scope is not dropped by the end of an older edit.
    if (m_adminNativeScope == scope)
        m_adminNativeScope.reset();
    m_surroundings.setBusy(false);
    // With recovery pending the game has to stay paused, so playback is reconciled just in the
    // other case.
    if (!m_adminRecoveryPending)
        co_await m_surroundings.reconcilePlayback();
}

} // namespace quorhost
