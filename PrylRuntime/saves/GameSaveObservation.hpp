#pragma once

#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/RAMMutationPermit.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace prylruntime {

// A caller's watch for completed in-game saves of one loaded cartridge: the emulator thread records
// completions into it, readers on other threads take the newest one. Lock order: the permit's lock,
// then the observation's.
class GameSaveObservation {
public:
    GameSaveObservation(
        std::uint64_t generation, std::string romID, std::shared_ptr<RAMMutationPermit> permit);

    std::uint64_t generation() const { return m_generation; }
    const std::string& romID() const { return m_romID; }

    // Final: drops the newest completion. Any thread.
    void cancel();
    // False once cancelled or once the permit is revoked. Any thread.
    bool isActive() const;
    // The newest completion while active. Any thread.
    std::optional<CompletedGameSave> latestCompletion() const;
    // Emulator thread: runs `body` under the permit and the lock and records what it yields; false when
    // cancelled, or when the completion belongs to another generation or ROM (which cancels). Throws the
    // permit's revocation and the body's errors.
    bool observe(const std::function<std::optional<CompletedGameSave>()>& body);

private:
    std::uint64_t m_generation;
    std::string m_romID;
    std::shared_ptr<RAMMutationPermit> m_permit;
    mutable std::mutex m_lock;
    bool m_cancelled = false;
    std::optional<CompletedGameSave> m_latest;
};

} // namespace prylruntime
