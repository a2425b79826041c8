#pragma once

#include "PrylRuntime/saves/BatterySaveImage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylruntime {

// Decides frame by frame when a battery write has settled, so that the battery memory is captured
// once per save and only when it changed. Owned and mutated by the emulator thread only.
class BatterySaveTracker {
public:
    static constexpr std::uint64_t maximumDrainFrames = 600;
    static constexpr std::uint64_t quietFrames = 120;

    // Throws SaveError::invalidLayout when the initial save cannot form a battery image.
    BatterySaveTracker(std::string romSHA1, const std::optional<std::vector<std::uint8_t>>& initialSave,
        std::optional<CartridgeRTCState> initialRTC, std::uint64_t activityCounter);

    bool writeInProgress() const { return m_lastWriteFrame.has_value(); }
    // True when the write has settled at this frame and must be captured now.
    bool observe(std::uint64_t frameSequence, std::uint64_t activityCounter, bool flashBusy);
    // The settled save, or nothing when this is not the settled frame or the bytes did not change.
    std::optional<CompletedBatterySave> capture(std::vector<std::uint8_t> bytes,
        std::optional<CartridgeRTCState> rtc, std::uint64_t sessionGeneration, std::uint64_t frameSequence);
    // Records a stored save as the new baseline.
    void acknowledge(const CompletedBatterySave& save);

    const std::string& romSHA1() const { return m_romSHA1; }
    const std::optional<std::string>& previousDigest() const { return m_previousDigest; }
    std::uint64_t lastActivity() const { return m_lastActivity; }
    const std::optional<std::uint64_t>& lastSequence() const { return m_lastSequence; }
    const std::optional<std::uint64_t>& lastWriteFrame() const { return m_lastWriteFrame; }
    const std::optional<std::uint64_t>& readyFrame() const { return m_readyFrame; }

private:
    std::string m_romSHA1;
    std::optional<std::string> m_previousDigest;
    std::uint64_t m_lastActivity;
    std::optional<std::uint64_t> m_lastSequence;
    std::optional<std::uint64_t> m_lastWriteFrame;
    std::optional<std::uint64_t> m_readyFrame;
};

} // namespace prylruntime
