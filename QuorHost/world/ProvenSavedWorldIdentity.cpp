/*
 * Reads the identity out of the save bytes on another thread and turns a standard exception thrown
 * there into an empty result, so callers need only test the optional.
 */
#include "QuorHost/world/ProvenSavedWorldIdentity.hpp"

#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "QuorHost/support/OffThread.hpp"

#include <exception>

namespace quorhost {

QCoro::Task<std::optional<ProvenSavedWorldIdentity>> ProvenSavedWorldIdentity::validate(
    std::string romID, std::optional<std::vector<std::uint8_t>> bytes)
{
    // Missing and empty bytes are answered here, before the ROM identifier and the bytes are moved
    // into the job.
    if (!bytes || bytes->empty())
        co_return std::nullopt;
    co_return co_await offThread(
        [romID = std::move(romID), bytes = std::move(*bytes)]() -> std::optional<ProvenSavedWorldIdentity> {
            try {
                const auto saved = prylruntime::GameSaveProfile::savedIdentity(romID, bytes);
                return ProvenSavedWorldIdentity { saved.romSHA1, saved.lineage, saved.imageDigest,
                    saved.generation };
            } catch (const std::exception&) {
                // Bytes that prove no saved game leave none proven.
                return std::nullopt;
            }
        });
}

} // namespace quorhost
