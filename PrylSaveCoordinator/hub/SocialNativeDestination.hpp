#pragma once

#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace prylsavecoordinator {

// A second emulator session in which a social exchange's target save is booted and played until the game
// writes its own save, which is then sealed as the exchange's delivery. Main thread only; the session runs
// on its own thread.
class SocialNativeDestination {
public:
    using Bytes = std::vector<std::uint8_t>;

    virtual ~SocialNativeDestination() = default;

    // Boots `target` on `rom` and drives the game until it has saved by itself; the save it wrote, kept
    // pending with its battery save.
    virtual QCoro::Task<prylruntime::CompletedGameSave> successor(Bytes rom, Bytes target) = 0;
    // Checks `request` against the pending save while still valid, awaits `persist(request)`, then
    // acknowledges the pending saves and pauses the session.
    virtual QCoro::Task<> seal(Bytes request, std::function<QCoro::Task<>(Bytes)> persist) = 0;
    // Unloads the session; fails while a save is pending.
    virtual QCoro::Task<> close() = 0;
    // Refuses any further seal.
    virtual void invalidate() = 0;
    virtual QCoro::Task<> pauseSession() = 0;
};

// What a destination is made for: the player, the running game's cartridge, the exchange, and the check
// that the hub and the credential are still the ones the delivery started under.
struct SocialDestinationRequest {
    std::string profile;
    std::string romSHA1;
    std::string exchange;
    std::function<bool()> valid;
};

using MakeSocialDestination
    = std::function<std::shared_ptr<SocialNativeDestination>(SocialDestinationRequest)>;

} // namespace prylsavecoordinator
