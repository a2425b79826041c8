#include "QuorHost/battle/BattleTick.hpp"

#include <chrono>

namespace quorhost {

using prylruntime::LockstepBattle;

BattleTick BattleTick::run(LockstepBattle& battle, double now)
{
    BattleTick tick;
    if (battle.tick(now))
        tick.picture = battle.image();
    tick.waiting = battle.waiting();
    tick.status = battle.status();
    tick.report = battle.takeReport();
    return tick;
}

double battleUptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QImage battleImage(LockstepBattle::Picture picture)
{
    auto* pixels = new std::vector<std::uint8_t>(std::move(picture.rgbx));
    return QImage(
        pixels->data(), LockstepBattle::width, LockstepBattle::height, LockstepBattle::width * 4,
        QImage::Format_RGBX8888, [](void* owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); },
        pixels);
}

} // namespace quorhost
