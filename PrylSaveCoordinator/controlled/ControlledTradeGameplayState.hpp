#pragma once

namespace prylsavecoordinator {

// What the controlled gameplay driver is doing with the held game.
enum class ControlledTradeGameplayState {
    idle,
    preparing,
    held,
    applying,
    saving,
    awaitingBattery,
    complete,
    recoveryRequired,
};

} // namespace prylsavecoordinator
