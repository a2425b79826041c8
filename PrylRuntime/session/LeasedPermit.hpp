#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace prylruntime {

template <typename Traits>
concept ArmableLease = requires
{
    Traits::alreadyArmed();
};

// A revocable capability bound to one cartridge load and one authorised request, valid until a deadline
// on the monotonic clock. Each kind of permit names its traits:
//   static constexpr std::chrono::seconds maximumLifetime;   the cap of any lease
//   static Error inactive();                                  thrown when revoked or expired
//   static Error invalidOwner();                              thrown by a binding that does not match
//   static Error alreadyArmed();                              thrown by a second arm(); only armable kinds
// Any thread may call any member; the holder must not revoke from inside the permit's own scope.
// Lock order: the operation lock, then the state lock briefly. Tests give their own `Clock`.
template <typename Traits, typename LeaseClock = std::chrono::steady_clock> class LeasedPermit {
public:
    using Lease = Traits;
    using Clock = LeaseClock;

    // The lease is `validFor` from now, clamped to 0…maximumLifetime (a negative one is already over).
    LeasedPermit(std::uint64_t generation, std::string romID, std::string digest,
        std::chrono::duration<double> validFor)
        : m_generation(generation)
        , m_romID(std::move(romID))
        , m_digest(std::move(digest))
        , m_deadline(Clock::now()
              + std::chrono::duration_cast<typename Clock::duration>(
                  std::clamp(validFor, std::chrono::duration<double>::zero(),
                      std::chrono::duration<double>(Traits::maximumLifetime))))
    {
    }
    LeasedPermit(const LeasedPermit&) = delete;
    LeasedPermit& operator=(const LeasedPermit&) = delete;

    std::uint64_t generation() const { return m_generation; }
    const std::string& romID() const { return m_romID; }
    const std::string& digest() const { return m_digest; }
    typename Clock::time_point deadline() const { return m_deadline; }

    // Throws Traits::invalidOwner() unless the permit was issued for this cartridge load and this request.
    void requireBinding(std::uint64_t generation, std::string_view romID, std::string_view digest) const
    {
        if (generation != m_generation || romID != m_romID || digest != m_digest)
            throw Traits::invalidOwner();
    }

    bool isActive() const
    {
        std::lock_guard state(m_stateLock);
        return m_active && Clock::now() < m_deadline;
    }
    // Final; returns only after a step running under the permit has finished.
    void revoke()
    {
        {
            std::lock_guard state(m_stateLock);
            m_active = false;
        }
        std::lock_guard waitForRunningStep(m_operationLock);
    }
    // Runs `body` holding the operation lock; throws Traits::inactive() without running it otherwise.
    template <typename Body> auto whileActive(Body body) -> decltype(body())
    {
        std::lock_guard operation(m_operationLock);
        if (!isActive())
            throw Traits::inactive();
        return body();
    }
    // The permit's one arming: runs `body` while active; a permit that armed once refuses again.
    template <typename Body>
    requires ArmableLease<Traits>
    auto arm(Body body) -> decltype(body())
    {
        std::lock_guard operation(m_operationLock);
        if (!isActive())
            throw Traits::inactive();
        if (m_armed)
            throw Traits::alreadyArmed();
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            m_armed = true;
        } else {
            auto result = body();
            m_armed = true;
            return result;
        }
    }

private:
    const std::uint64_t m_generation;
    const std::string m_romID;
    const std::string m_digest;
    const typename Clock::time_point m_deadline;
    mutable std::mutex m_stateLock;
    std::mutex m_operationLock;
    bool m_active = true;
    bool m_armed = false; // under the operation lock
};

} // namespace prylruntime
