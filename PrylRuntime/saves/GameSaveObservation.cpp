/*
 * Keeps the newest completion behind a mutex and lets recording and reading through only while the
 * permit is valid. The readers turn a revoked permit into false or nothing, while observe lets
 * that exception reach its caller.
 */
#include "PrylRuntime/saves/GameSaveObservation.hpp"

namespace prylruntime {

GameSaveObservation::GameSaveObservation(
    std::uint64_t generation, std::string romID, std::shared_ptr<RAMMutationPermit> permit)
    : m_generation(generation)
    , m_romID(std::move(romID))
    , m_permit(std::move(permit))
{
}

void GameSaveObservation::cancel()
{
    // Takes the mutex alone, so cancelling works even after the permit is revoked.
    std::lock_guard guard(m_lock);
    m_cancelled = true;
    m_latest.reset();
}

bool GameSaveObservation::isActive() const
{
    try {
        return m_permit->whileValid([&] {
            std::lock_guard guard(m_lock);
            return !m_cancelled;
        });
    } catch (const RAMTransactionError&) {
        return false;
    }
}

std::optional<CompletedGameSave> GameSaveObservation::latestCompletion() const
{
    try {
        return m_permit->whileValid([&]() -> std::optional<CompletedGameSave> {
            std::lock_guard guard(m_lock);
            return m_cancelled ? std::nullopt : m_latest;
        });
    } catch (const RAMTransactionError&) {
        return std::nullopt;
    }
}

bool GameSaveObservation::observe(const std::function<std::optional<CompletedGameSave>()>& body)
{
    return m_permit->whileValid([&] {
        std::lock_guard guard(m_lock);
        if (m_cancelled)
            return false;
        // The mutex stays held while the body runs: a cancel from another thread waits for it, and
        // the body must not call a locking method of this object, as std::mutex is not recursive.
        std::optional<CompletedGameSave> completion = body();
        if (!completion)
            return true;
        if (completion->sessionGeneration != m_generation || completion->image.romSHA1 != m_romID) {
            m_cancelled = true;
            m_latest.reset();
            return false;
        }
        m_latest = std::move(completion);
        return true;
    });
}

} // namespace prylruntime
