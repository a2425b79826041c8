/*
 * Builds the functions through which the save hub holds, drives and saves the running game. Ports
 * that need this object watch it through a QPointer and check it when called; the others share
 * ownership of the session that was current when the record was made. portsPort makes such a
 * record on demand, and releaseHostPort ends the hold by pausing the game and then clearing the
 * guest.
 */
#include "QuorHost/player/controlled/PlayerControlledGameplay.hpp"

#include "PrylRuntime/session/SessionClock.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

namespace quorhost {

namespace {

using prylsavecoordinator::ControlledGameplayError;
using prylsavecoordinator::ControlledGameplayPorts;
using prylsavecoordinator::GameplayCase;
using prylsavecoordinator::SaveReconciliationError;
using Identity = ControlledGameplayPorts::Identity;
using Reservation = ControlledGameplayPorts::Reservation;

} // namespace

ControlledGameplayPorts PlayerControlledGameplay::makePorts()
{
    QPointer<PlayerControlledGameplay> self(this);
    // Captured once: a record made before the model took another session goes on driving the old
    // one. The captures live in the closures, not in the coroutine frames, so a port's function
    // must outlive its running call.
    const std::shared_ptr<prylruntime::EmulatorSession> session = m_core.session;
    ControlledGameplayPorts ports;
    ports.identity = [self]() -> QCoro::Task<prylsavecoordinator::SaveReconciliationSelection> {
        if (!self)
            throw SaveReconciliationError(SaveReconciliationError::Case::noCartridge);
        co_return co_await self->m_surroundings.selection();
    };
    ports.prepareGuest = [self](Identity identity) -> QCoro::Task<void> {
        if (!self)
            throw SaveReconciliationError(SaveReconciliationError::Case::retired);
        co_await self->prepareGuest(std::move(identity));
    };
    // The generation and ROM hash of the identity go with the request, so the session is told
    // which load is meant and not just to watch whatever runs.
    ports.startObservation
        = [session](Identity identity) -> QCoro::Task<std::shared_ptr<prylruntime::NativeFrameObservation>> {
        co_return co_await session->beginNativeFrameObservation(
            identity.nativeGeneration(), identity.romSHA1());
    };
    ports.reserve = [session](Identity identity) -> QCoro::Task<Reservation> {
        co_return co_await session->reserveInput(identity.nativeGeneration(), identity.romSHA1());
    };
    ports.capture = [session](Reservation reservation) -> QCoro::Task<prylruntime::ReservedEmulatorSnapshot> {
        co_return co_await session->captureReservedMemory(std::move(reservation));
    };
    ports.advance = [session](prylruntime::GuardedInputBatch batch,
                        Reservation reservation) -> QCoro::Task<prylruntime::ReservedEmulatorSnapshot> {
        co_return co_await session->advanceReservedInput(std::move(batch), std::move(reservation));
    };
    ports.apply
        = [session](prylcore::GuardedRAMTransaction transaction, ControlledGameplayPorts::Permit permit,
              Reservation reservation) -> QCoro::Task<prylruntime::RAMTransactionReceipt> {
        co_return co_await session->applyRAMTransaction(
            std::move(transaction), std::move(permit), std::move(reservation));
    };
    ports.beginSaveObservation = [session](Identity identity, ControlledGameplayPorts::Permit permit)
        -> QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> {
        co_return co_await session->beginGameSaveObservation(
            identity.nativeGeneration(), identity.romSHA1(), std::move(permit));
    };
    ports.pendingBattery = [session] { return session->pendingBatterySave(); };
    ports.commitBattery
        = [self](prylruntime::CompletedBatterySave completed, prylruntime::CompletedGameSave proof,
              Reservation reservation) -> QCoro::Task<prylsavecoordinator::ControlledBatteryCommit> {
        if (!self)
            throw SaveReconciliationError(SaveReconciliationError::Case::retired);
        // The final argument makes the reservation mandatory: commitBattery refuses a null or
        // inactive one, or one for another load than the guest's.
        co_return co_await self->commitBattery(
            std::move(completed), std::move(proof), std::move(reservation), true);
    };
    // The released game stays paused until the hub gives it back to the player.
    ports.release = [session](Reservation reservation) -> QCoro::Task<void> {
        // The reservation goes first and the pause follows; a release that throws skips the pause
        // and passes its failure on.
        co_await session->releaseInputReservation(std::move(reservation));
        co_await session->pause();
    };
    ports.now = prylruntime::systemUptime;
    ports.captureBattery = [session](Reservation reservation) -> QCoro::Task<prylruntime::RawSaveCandidate> {
        // A null or ended reservation is refused before its generation is read for the capture.
        if (!reservation || !reservation->isActive())
            throw ControlledGameplayError(GameplayCase::retired);
        prylruntime::RawSaveCandidate candidate
            = co_await session->captureSaveCandidate(reservation->generation());
        // Checked again because the reservation may have ended while the capture was awaited;
        // bytes read after that are not the holder's. The ROM is compared as well, since the
        // capture was asked for by generation alone.
        if (!reservation->isActive() || candidate.romSHA1 != reservation->romID())
            throw ControlledGameplayError(GameplayCase::retired);
        co_return candidate;
    };
    return ports;
}

std::function<ControlledGameplayPorts()> PlayerControlledGameplay::portsPort(
    QPointer<PlayerControlledGameplay> gameplay)
{
    // The check and makePorts run at each call, not when this function is handed out, so each
    // record takes the session current at that moment.
    return [gameplay] {
        if (!gameplay)
            throw SaveReconciliationError(SaveReconciliationError::Case::retired);
        return gameplay->makePorts();
    };
}

std::function<QCoro::Task<>()> PlayerControlledGameplay::releaseHostPort(
    QPointer<PlayerControlledGameplay> gameplay)
{
    return [gameplay]() -> QCoro::Task<> {
        // With the object gone there is no identity left to clear, so this ends quietly where
        // portsPort throws.
        if (!gameplay)
            co_return;
        // Until the game is paused, controlled gameplay still holds it.
        co_await std::shared_ptr(gameplay->m_core.session)->pause();
        // The object may have gone during the pause, so it is checked again; the temporary
        // shared_ptr above kept the session alive until the pause ended. A pause that throws does
        // not get here.
        if (gameplay)
            gameplay->m_guest.reset();
    };
}

} // namespace quorhost
