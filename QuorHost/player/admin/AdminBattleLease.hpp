#pragma once

#include "QuorHost/player/admin/AdminWatch.hpp"

#include "PrylRuntime/session/BattleAdminPermit.hpp"
#include "PrylRuntime/session/OperatorControls.hpp"

#include <QUuid>

#include <cstdint>
#include <memory>

namespace quorhost {

// One armed battle control of the operator's own game: the permit the game runs it under (replaced at each
// renewal) and the watch that follows it. Ending it revokes the permit and stops the watch; so does dropping
// it. Main thread.
struct AdminBattleLease {
    AdminBattleLease(prylruntime::BattleAdminKind kind, QUuid token, std::uint64_t generation,
        std::shared_ptr<prylruntime::BattleAdminPermit> permit)
        : kind(kind)
        , token(token)
        , generation(generation)
        , permit(std::move(permit))
    {
    }
    AdminBattleLease(const AdminBattleLease&) = delete;
    AdminBattleLease& operator=(const AdminBattleLease&) = delete;
    ~AdminBattleLease() { revoke(); }

    void revoke()
    {
        permit->revoke();
        if (auto watch = std::exchange(task, nullptr))
            watch->cancel();
    }

    const prylruntime::BattleAdminKind kind;
    // The cartridge load and the generation of the game the control was armed in.
    const QUuid token;
    const std::uint64_t generation;
    std::shared_ptr<prylruntime::BattleAdminPermit> permit;
    std::shared_ptr<AdminWatch> task;
};

} // namespace quorhost
