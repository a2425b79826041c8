/*
 * Supplies two default closures for the ports: a short timer pause and a battery capture that
 * refuses.
 */
#include "PrylSaveCoordinator/controlled/ControlledGameplayPorts.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

#include <QCoro/QCoroTimer>

namespace prylsavecoordinator {

QCoro::Task<void> ControlledGameplayPorts::pause()
{
    co_await QCoro::sleepFor(defaultPause);
}

namespace {

[[noreturn]] prylruntime::RawSaveCandidate unproven()
{
    throw ControlledGameplayError(ControlledGameplayError::Case::unprovenBattery);
}

} // namespace

QCoro::Task<prylruntime::RawSaveCandidate> ControlledGameplayPorts::refuseBatteryCapture(Reservation)
{
    // The co_return makes this a coroutine, so the error reaches the caller through the awaited
    // task.
    co_return unproven();
}

} // namespace prylsavecoordinator
