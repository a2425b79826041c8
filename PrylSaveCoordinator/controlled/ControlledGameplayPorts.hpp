#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/FireRedSaveTracker.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/GuardedInputBatch.hpp"
#include "PrylRuntime/session/NativeFrameObservation.hpp"
#include "PrylRuntime/session/RAMMutationPermit.hpp"
#include "PrylRuntime/session/RAMTransactionExecutor.hpp"
#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveCompletion.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace prylsavecoordinator {

// Everything the controlled gameplay driver does to the emulator, the battery store and the clock. Every
// closure runs on the main thread; the asynchronous ones resume there.
struct ControlledGameplayPorts {
    using Identity = pryltrade::TradeDeliveryIdentity;
    using Reservation = std::shared_ptr<prylruntime::EmulatorInputReservation>;
    using Permit = std::shared_ptr<prylruntime::RAMMutationPermit>;

    static constexpr std::chrono::milliseconds defaultPause { 4 };

    // The game the host runs now; throws when it runs none.
    std::function<QCoro::Task<SaveReconciliationSelection>()> identity;
    std::function<QCoro::Task<void>(Identity)> prepareGuest;
    std::function<QCoro::Task<std::shared_ptr<prylruntime::NativeFrameObservation>>(Identity)>
        startObservation;
    // The player's keys are ignored until `release`.
    std::function<QCoro::Task<Reservation>(Identity)> reserve;
    std::function<QCoro::Task<prylruntime::ReservedEmulatorSnapshot>(Reservation)> capture;
    // Checks the batch's frame sequence and expectations, then runs its script.
    std::function<QCoro::Task<prylruntime::ReservedEmulatorSnapshot>(
        prylruntime::GuardedInputBatch, Reservation)>
        advance;
    std::function<QCoro::Task<prylruntime::RAMTransactionReceipt>(
        prylcore::GuardedRAMTransaction, Permit, Reservation)>
        apply;
    std::function<QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>>(Identity, Permit)>
        beginSaveObservation;
    std::function<std::optional<prylruntime::CompletedBatterySave>()> pendingBattery;
    // Stores the battery save with the game save that proves it; throws invalidStoredImage when the
    // store then holds another image.
    std::function<QCoro::Task<ControlledBatteryCommit>(
        prylruntime::CompletedBatterySave, prylruntime::CompletedGameSave, Reservation)>
        commitBattery;
    // Ends the reservation and leaves the game paused.
    std::function<QCoro::Task<void>(Reservation)> release;
    std::function<QCoro::Task<prylruntime::RawSaveCandidate>(Reservation)> captureBattery
        = refuseBatteryCapture;
    // Monotonic seconds.
    std::function<double()> now;
    // A short pause between two polls.
    std::function<QCoro::Task<void>()> wait = pause;

    // The default pause: `defaultPause` on the main thread's monotonic timers.
    static QCoro::Task<void> pause();
    // The default battery capture: every capture fails with unprovenBattery.
    static QCoro::Task<prylruntime::RawSaveCandidate> refuseBatteryCapture(Reservation reservation);
};

} // namespace prylsavecoordinator
