/*
 * Finishes an admin edit with an ordinary autosave: it revokes the permits, waits for an idle
 * game, releases the reservation and only then saves. The idle game's autosave observer is carried
 * over into the save.
 */
#include "QuorHost/player/PlayerModel.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"

#include <QPointer>

namespace quorhost {

QCoro::Task<> PlayerModel::finishAdminSave(
    OwnedCartridge cartridge, std::shared_ptr<AdminNativeScope> scope, prylruntime::Reservation reservation)
{
    // Nothing more reaches the game through this edit.
    if (scope->cheatPermit)
        scope->cheatPermit->revoke();
    if (scope->mutationPermit)
        scope->mutationPermit->revoke();
    AdminIdleGame idle = co_await adminIdle(cartridge, scope, reservation);
    const QPointer<PlayerModel> self(this);
    co_await m_session->releaseInputReservation(reservation);
    if (!self)
        co_return;
    // Already released, so it is dropped here and a later revoke() of the scope has no reservation
    // to cancel.
    scope->reservation.reset();
    setAutosaving(true);
    const bool saved = co_await runOrdinaryAutosave(
        prylfeatures::GameAutoSaveReason::leaving, std::move(idle.autoSave), cartridge.token);
    if (!self)
        co_return;
    // A save that succeeded is not enough: the policy must be online and the hub ready for another
    // autosave of this cartridge.
    const bool confirmed = saved && m_services->savePolicy() == prylservices::QuorServices::SavePolicy::online
        && m_companions.saveHub->canStartOrdinaryAutosave(cartridge.token, cartridge.romID);
    setAutosaving(false);
    if (!confirmed)
        throw prylruntime::EmulatorError::native(
            "The edit is retained, but the completed save still needs synchronization.");
}

} // namespace quorhost
