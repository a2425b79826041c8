#pragma once

#include "PrylRuntime/session/battle/LockstepBattle.hpp"

#include <QImage>

#include <optional>

namespace quorhost {

// One tick of a running battle, made on the ticker's thread and handed to the main thread: the picture when
// a new one was stepped to, the checkpoint due, whether the battle waits on the peer, and its status.
struct BattleTick {
    std::optional<prylruntime::LockstepBattle::Picture> picture;
    std::optional<prylruntime::LockstepBattle::Report> report;
    bool waiting = false;
    prylruntime::LockstepBattle::Status status;

    // Steps the battle to the clock's `now`.
    static BattleTick run(prylruntime::LockstepBattle& battle, double now);
};

// Seconds of one steady clock that every tick and the battle's start share.
double battleUptime();

// The picture as the battle screen shows it, holding the picture's pixels without a copy.
QImage battleImage(const prylruntime::LockstepBattle::Picture& picture);

} // namespace quorhost
