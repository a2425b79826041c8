#pragma once

#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/RegionalBattlePolicy.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace prylruntime {
class EmulatorSession;
}

namespace prylsavecoordinator {

// What the regional policy controller asks of the running game's emulator session.
struct RegionalPolicySession {
    using Reservation = std::shared_ptr<prylruntime::EmulatorInputReservation>;
    using Permit = std::shared_ptr<prylruntime::RegionalBattlePolicyPermit>;

    std::function<QCoro::Task<prylruntime::ReservedEmulatorSnapshot>(Reservation)> captureReservedMemory;
    std::function<QCoro::Task<>(Permit, Reservation, std::optional<std::uint64_t>)> applyRegionalPolicy;
    std::function<QCoro::Task<>(Permit)> retireRegionalPolicy;
    std::function<QCoro::Task<>(prylruntime::RegionalBattlePolicy)> armLiquidCrystalContinue;

    // The session's own operations; the ports hold it.
    static RegionalPolicySession of(std::shared_ptr<prylruntime::EmulatorSession> session);
};

} // namespace prylsavecoordinator
