#pragma once

#include "PrylCore/GBAKeys.hpp"

#include <cstdint>
#include <vector>

namespace prylcore {

// Keys held for a counted number of emulated frames.
class KeyScriptStep {
public:
    // Hardware keys (the empty set too) for at least one frame, or `quorDirectSave` alone for exactly one.
    // Throws CommandValidationError (unsupportedKeys, zeroFrameDuration).
    KeyScriptStep(GBAKeys keys, std::uint32_t frameCount);

    GBAKeys keys() const { return m_keys; }
    std::uint32_t frameCount() const { return m_frameCount; }

    bool operator==(const KeyScriptStep&) const = default;

private:
    GBAKeys m_keys;
    std::uint32_t m_frameCount;
};

// Steps played in order, never empty, together no longer than the limit their builder gave.
class KeyScript {
public:
    static constexpr std::uint32_t defaultMaximumFrames = 3600;

    // Throws CommandValidationError (emptyKeyScript, invalidFrameLimit, totalFrameCountOverflow,
    // frameLimitExceeded).
    KeyScript(std::vector<KeyScriptStep> steps, std::uint32_t maximumFrames);

    const std::vector<KeyScriptStep>& steps() const { return m_steps; }
    std::uint32_t totalFrames() const { return m_totalFrames; }

    bool operator==(const KeyScript&) const = default;

private:
    std::vector<KeyScriptStep> m_steps;
    std::uint32_t m_totalFrames = 0;
};

} // namespace prylcore
