#pragma once

// Making a player model's automatic save fall due without waiting for it: an uptime the test moves on, and
// the display's ticks until the model has done what the test waits for.

#include "QuorHost/player/PlayerModel.hpp"

#include "tests/support/RunTask.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace quorhost::testing {

inline constexpr auto autosaveDeadline = std::chrono::seconds(90);

// An uptime whose every reading is five seconds after the last while `advancing` holds, and stands still
// otherwise: the periodic save falls due after a few dozen observed frames, and none follows once the
// test stops the clock.
inline std::function<double()> steppingUptime(std::function<bool()> advancing)
{
    auto now = std::make_shared<double>(1000.0);
    return [now, advancing = std::move(advancing)] { return *now += advancing() ? 5.0 : 0.0; };
}

// Ticks `player` as the display does until `condition` holds.
inline bool tickUntil(PlayerModel& player, const std::function<bool()>& condition)
{
    return testsupport::waitUntil(
        [&] {
            player.tick();
            return condition();
        },
        autosaveDeadline);
}

} // namespace quorhost::testing
