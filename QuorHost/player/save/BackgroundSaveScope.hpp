#pragma once

#include <QUuid>

#include <cstdint>
#include <optional>

namespace quorhost {

// The time a save may still run after the window went inactive: taken for one cartridge load, lifecycle and
// credential, and over once the deadline passes. Times are seconds of an uptime clock that counts through
// device sleep.
struct BackgroundSaveScope {
    QUuid id;
    QUuid cartridge;
    std::uint64_t lifecycle = 0;
    std::uint64_t credential = 0;
    double deadline = 0;

    // `cartridge`: the token of the owned cartridge now, none when none is owned.
    bool permits(const std::optional<QUuid>& ownedCartridge, std::uint64_t lifecycleNow,
        std::uint64_t credentialNow, double now) const;
};

} // namespace quorhost
