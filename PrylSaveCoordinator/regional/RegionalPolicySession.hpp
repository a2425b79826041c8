#pragma once

#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/RegionalBattlePolicy.hpp"
#include "PrylRuntime/session/RegionalSaveRecoveryPermit.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prylruntime {
class EmulatorSession;
}

namespace prylsavecoordinator {

// What the regional policy controller and its inventory refresh ask of the running game's emulator session.
struct RegionalPolicySession {
    using Reservation = std::shared_ptr<prylruntime::EmulatorInputReservation>;
    using Permit = std::shared_ptr<prylruntime::RegionalBattlePolicyPermit>;
    using RecoveryPermit = std::shared_ptr<prylruntime::RegionalSaveRecoveryPermit>;

    std::function<QCoro::Task<prylruntime::ReservedEmulatorSnapshot>(Reservation)> captureReservedMemory;
    std::function<QCoro::Task<>(Permit, Reservation, std::optional<std::uint64_t>)> applyRegionalPolicy;
    std::function<QCoro::Task<>(Permit)> retireRegionalPolicy;
    std::function<QCoro::Task<>(prylruntime::RegionalBattlePolicy)> armLiquidCrystalContinue;
    std::function<std::optional<prylruntime::CompletedBatterySave>()> pendingBatterySave;
    std::function<QCoro::Task<prylruntime::ReservedEmulatorSnapshot>(RecoveryPermit)>
        advanceRegionalSaveRecovery;
    // The battery save's digest and the cartridge generation it was written in.
    std::function<QCoro::Task<>(std::string, std::uint64_t)> acknowledgeBatterySave;

    // The session's own operations; the ports hold it.
    static RegionalPolicySession of(std::shared_ptr<prylruntime::EmulatorSession> session);
};

} // namespace prylsavecoordinator
