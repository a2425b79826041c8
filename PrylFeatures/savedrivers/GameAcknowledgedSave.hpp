#pragma once

#include "PrylCore/MemorySnapshot.hpp"
#include "PrylCore/NuzlockeNativeRecords.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace prylfeatures {

// A save the system already accepted as the running game's current one, with what memory showed then.
// It lets a game whose own save status reads 0 count as holding exactly that save.
class GameAcknowledgedSave {
public:
    // Accepts the save memory shows now, optionally as the direct successor of `previous`. Throws
    // FireRedAutoSaveError (wrongIdentity for malformed values or a previous save that is not the
    // predecessor, differentSave when memory does not show the save) and the snapshot's read errors.
    GameAcknowledgedSave(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string romSHA1, std::string lineage, std::uint64_t frameSequence, std::uint32_t saveCounter,
        std::string imageDigest, const std::optional<GameAcknowledgedSave>& previous);

    // Accepts the save recovered from the native checkpoint of a wild-encounter start, or returns
    // `previous` when it already is that save and memory still shows it. Throws FireRedAutoSaveError
    // (wrongIdentity, differentSave), NuzlockeNativeEventError and the snapshot's read errors.
    static GameAcknowledgedSave acceptingNuzlockeProjection(const prylcore::MemorySnapshot& memory,
        std::uint64_t generation, std::uint64_t frameSequence, const prylcore::NuzlockeNativeEvent& event,
        const prylcore::NuzlockeNativeCheckpoint& checkpoint,
        const prylcore::NuzlockeNativeRecoveredSave& recovered, const std::string& acceptedDigest,
        const std::optional<GameAcknowledgedSave>& previous);

    std::uint64_t generation() const { return m_generation; }
    const std::string& romSHA1() const { return m_romSHA1; }
    const std::string& lineage() const { return m_lineage; }
    std::uint64_t frameSequence() const { return m_frameSequence; }
    std::uint32_t saveCounter() const { return m_saveCounter; }
    const std::string& imageDigest() const { return m_imageDigest; }
    std::uint16_t loadStatus() const { return m_loadStatus; }

    // Whether the running game still shows this save. Throws only the snapshot's read errors.
    bool matches(const prylcore::MemorySnapshot& memory, std::uint64_t generation, std::string_view romSHA1,
        std::uint64_t frameSequence) const;
    // Whether a save-file status of 0 may be taken as this save; reads no memory.
    bool permitsEmptyStatus(std::uint64_t generation, std::string_view romSHA1, std::string_view lineage,
        std::uint64_t frameSequence, std::uint32_t counter, bool savingSuccessor,
        std::optional<std::string_view> digest = std::nullopt) const;

    bool operator==(const GameAcknowledgedSave&) const = default;

private:
    std::uint64_t m_generation;
    std::string m_romSHA1;
    std::string m_lineage;
    std::uint64_t m_frameSequence;
    std::uint32_t m_saveCounter;
    std::string m_imageDigest;
    std::uint16_t m_loadStatus = 0;
};

} // namespace prylfeatures
