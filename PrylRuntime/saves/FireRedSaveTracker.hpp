#pragma once

#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/SaveCompletionSymbols.hpp"

#include "PrylCore/MemorySnapshot.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylruntime {

// The state of a direct save as the native core reports it.
struct DirectSaveEvidence {
    enum class Phase : std::uint8_t { idle = 0, armed = 1, running = 2, done = 3, refused = 4, failed = 5 };
    // Nothing for raw values 6 and above.
    static std::optional<Phase> phaseFromRawValue(std::uint8_t rawValue);

    std::uint64_t request = 0; // 0: no request
    Phase phase = Phase::idle;
    std::uint32_t baselineCounter = 0;
    std::uint32_t counter = 0;
    std::uint16_t attemptStatus = 0; // 1: success
    std::uint64_t framesSinceFinish = 0;
    bool background = false;
    std::uint8_t refusal = 0;

    // Each false when `request` is 0.
    bool needsObservation() const;
    bool writingInBackground() const;
    bool ended() const;
    bool operator==(const DirectSaveEvidence&) const = default;
};

// One frame of a running game as the emulator owner captures it for the tracker.
struct RawSaveCandidate {
    std::string romSHA1;
    std::uint64_t sessionGeneration = 0;
    std::uint64_t frameSequence = 0;
    prylcore::MemorySnapshot memory;
    std::vector<std::uint8_t> bytes; // the cartridge's save memory
    std::uint64_t saveNotifications = 0;
    bool flashBusy = false;
    std::optional<DirectSaveEvidence> directSave;
};

// Decides frame by frame when an in-game or direct save has completed: the save counter in RAM has
// advanced by exactly one, the game reports success, no sector is damaged, the flash is idle, the flash
// image validates with that counter and the live trainer ID matches it. A value owned and mutated by
// the emulator thread only.
class FireRedSaveTracker {
public:
    static constexpr std::uint64_t maximumCompletionFrames = 600;
    static constexpr std::uint64_t maximumBackgroundCompletionFrames = 11'000;
    // 1,500 for Radical Red, 600 for every other cartridge.
    static std::uint64_t maximumCompletionFramesFor(std::string_view romSHA1);

    using Read8 = std::function<std::uint8_t(std::uint32_t)>;
    using Read32 = std::function<std::uint32_t(std::uint32_t)>;

    void reset();
    bool writeInProgress() const { return m_epoch && m_epoch->hasStartedFlashWrite; }
    // The completed save on the one frame that proves it, else nothing. Throws SaveError::wrongGame for a
    // cartridge without a save profile, and the snapshot's errors for reads outside it.
    std::optional<CompletedGameSave> observe(const RawSaveCandidate& candidate);
    // Whether this frame needs a candidate: the direct save asks for watching, or the save dialog runs.
    static bool needsObservation(std::string_view romSHA1,
        const std::optional<DirectSaveEvidence>& directSave, const Read8& read8, const Read32& read32);

    const std::optional<std::uint64_t>& sessionGeneration() const { return m_sessionGeneration; }
    const std::optional<std::string>& sessionROM() const { return m_sessionROM; }
    const std::optional<std::uint64_t>& lastSequence() const { return m_lastSequence; }
    bool hasEpoch() const { return m_epoch.has_value(); }

private:
    struct Epoch {
        std::uint32_t baselineCounter = 0;
        std::optional<ValidatedSaveImage> previous;
        std::uint64_t firstSequence = 0;
        std::uint64_t lastPromptSequence = 0;
        std::optional<std::uint64_t> writingSince;
        bool hasStartedFlashWrite = false;
        std::optional<std::uint64_t> directRequest;
    };
    struct Frame;

    std::optional<CompletedGameSave> observeDirect(const Frame& frame, const DirectSaveEvidence& evidence);
    std::optional<CompletedGameSave> observeInGame(const Frame& frame);
    std::optional<CompletedGameSave> proveCompletion(const Frame& frame, std::uint32_t counterNow);
    // Opens an epoch unless the flash holds a valid save whose counter differs from RAM's; true when opened.
    bool openEpoch(const Frame& frame, std::uint32_t counterNow, std::optional<std::uint64_t> directRequest);
    void expireIfNeeded(std::uint64_t frameSequence);

    std::optional<std::uint64_t> m_sessionGeneration;
    std::optional<std::string> m_sessionROM;
    std::optional<std::uint64_t> m_lastSequence;
    std::optional<Epoch> m_epoch;
};

} // namespace prylruntime
