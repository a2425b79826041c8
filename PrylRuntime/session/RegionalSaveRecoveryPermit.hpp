#pragma once

#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/GuardedInputBatch.hpp"
#include "PrylRuntime/session/RegionalBattlePolicy.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace prylruntime {

// After its regional policy was retired, lets the holder drive the game with guarded key batches for a
// bounded number of frames (for example to make it save again). Any thread may call any member; one lock
// is held across every guarded step and plan, so `revoke()` waits for a running one. The two closures are
// called with that lock held and must not call back into the permit.
class RegionalSaveRecoveryPermit {
public:
    static constexpr std::uint64_t maximumFrames = 3600;
    using AuthorizationCurrent = std::function<bool()>;
    using Planner = std::function<GuardedInputBatch(const ReservedEmulatorSnapshot&)>;

    // Throws RegionalBattlePolicyError::ownerChanged unless the policy permit is no longer active, the
    // reservation is active and names the policy's cartridge load, `firstFrame` is not 0 and the
    // authorisation is current.
    RegionalSaveRecoveryPermit(std::shared_ptr<RegionalBattlePolicyPermit> policy,
        std::shared_ptr<EmulatorInputReservation> reservation, std::uint64_t firstFrame,
        AuthorizationCurrent authorizationCurrent, Planner planner);
    RegionalSaveRecoveryPermit(const RegionalSaveRecoveryPermit&) = delete;
    RegionalSaveRecoveryPermit& operator=(const RegionalSaveRecoveryPermit&) = delete;

    const std::shared_ptr<RegionalBattlePolicyPermit>& policy() const { return m_policy; }
    const std::shared_ptr<EmulatorInputReservation>& reservation() const { return m_reservation; }
    std::uint64_t firstFrame() const { return m_firstFrame; }

    bool isActive() const;
    void revoke();
    // Runs `body` while active and `frame` lies in the recovery's window; else throws revoked.
    template <typename Body> auto whileActive(std::uint64_t frame, Body body) -> decltype(body())
    {
        std::lock_guard guard(m_lock);
        if (!isActiveLocked() || !inWindow(frame))
            throw RegionalBattlePolicyError(RegionalBattlePolicyError::Case::revoked);
        return body();
    }
    // The planner's next batch from `snapshot`. A failed plan or a batch that leaves the window ends the
    // permit; a snapshot of another cartridge load does not.
    GuardedInputBatch next(const ReservedEmulatorSnapshot& snapshot);

private:
    bool isActiveLocked() const;
    bool inWindow(std::uint64_t frame) const
    {
        return frame >= m_firstFrame && frame - m_firstFrame < maximumFrames;
    }

    const std::shared_ptr<RegionalBattlePolicyPermit> m_policy;
    const std::shared_ptr<EmulatorInputReservation> m_reservation;
    const std::uint64_t m_firstFrame;
    const AuthorizationCurrent m_authorizationCurrent;
    const Planner m_planner;
    mutable std::mutex m_lock;
    bool m_valid = true;
};

} // namespace prylruntime
