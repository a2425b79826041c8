/*
 * Steps a lockstep battle, gathers the outcome into one value, and wraps its pictures for Qt.
 */
#include "QuorHost/battle/BattleTick.hpp"

#include <chrono>

namespace quorhost {

using prylruntime::LockstepBattle;

BattleTick BattleTick::run(LockstepBattle& battle, double now)
{
    BattleTick tick;
    if (battle.tick(now))
        tick.picture = battle.image();
    // Read after the step, so that they describe the state it led to.
    tick.waiting = battle.waiting();
    tick.status = battle.status();
    tick.report = battle.takeReport();
    return tick;
}

double battleUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QImage battleImage(const LockstepBattle::Picture& picture)
{
    using Pixels = std::shared_ptr<const std::vector<std::uint8_t>>;
    // This heap copy of the shared pointer keeps the pixels alive until the last QImage sharing
    // them runs the cleanup function.
    auto* held = new Pixels(picture.rgbx);
    return QImage((*held)->data(), LockstepBattle::width, LockstepBattle::height, LockstepBattle::width * 4,
        QImage::Format_RGBX8888, [](void* owned) { delete static_cast<Pixels*>(owned); }, held);
}

} // namespace quorhost
