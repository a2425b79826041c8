/*
 * Answers the save hub's awaitable calls without any service: preparation and recovery succeed at
 * once, battery saves are admitted as offline, and watching an autosave or adopting a nuzlocke
 * acquisition throws.
 */
#include "QuorHost/savehub/DeviceSaveHub.hpp"

#include "QuorHost/companions/NuzlockeSessionError.hpp"

#include <stdexcept>

namespace quorhost {

QCoro::Task<bool> DeviceSaveHub::prepareForPlayback()
{
    co_return true;
}

QCoro::Task<> DeviceSaveHub::prepareToReplaceCartridge()
{
    co_return;
}

QCoro::Task<> DeviceSaveHub::suspendForBackground()
{
    co_return;
}

QCoro::Task<> DeviceSaveHub::prepareProfileCredentialRenewal()
{
    co_return;
}

QCoro::Task<SaveAdmission> DeviceSaveHub::admitBattery(prylruntime::CompletedBatterySave, QUuid,
    std::optional<prylruntime::BatterySaveImage>, std::function<QCoro::Task<>()>)
{
    co_return SaveAdmission::offline;
}

// No trade ever holds the game.
QCoro::Task<bool> DeviceSaveHub::finishControlledRecovery()
{
    co_return true;
}

QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> DeviceSaveHub::observeOrdinaryAutosave(
    QUuid, std::string, std::uint64_t)
{
    throw std::runtime_error("No save hub watches the saves of a game played without a character.");
    // Never reached, yet needed: a co_return makes this function a coroutine, so the exception is
    // kept in the returned task and surfaces at co_await instead of being thrown out of the call.
    co_return std::shared_ptr<prylruntime::GameSaveObservation>();
}

QCoro::Task<> DeviceSaveHub::adoptNuzlockeAcquisition(
    pryltrade::ServiceSaveReceipt, std::vector<std::uint8_t>)
{
    throw NuzlockeSessionError(NuzlockeSessionError::Case::notConnected);
    co_return;
}

} // namespace quorhost
