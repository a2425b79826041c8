/*
 * Checks key steps and whole scripts in their constructors, which throw at the first broken rule,
 * so a script that exists has a total frame count within its limit.
 */
#include "PrylCore/KeyScript.hpp"

#include "PrylCore/CommandValidationError.hpp"

#include <limits>

namespace prylcore {

KeyScriptStep::KeyScriptStep(GBAKeys keys, std::uint32_t frameCount)
    : m_keys(keys)
    , m_frameCount(frameCount)
{
    if (GBAKeys::all.contains(keys)) {
        if (frameCount < 1)
            throw CommandValidationError::zeroFrameDuration();
        return;
    }
    if (keys != GBAKeys::quorDirectSave || frameCount != 1)
        throw CommandValidationError::unsupportedKeys(keys.rawValue);
}

KeyScript::KeyScript(std::vector<KeyScriptStep> steps, std::uint32_t maximumFrames)
    : m_steps(std::move(steps))
{
    if (m_steps.empty())
        throw CommandValidationError::emptyKeyScript();
    if (maximumFrames == 0)
        throw CommandValidationError::invalidFrameLimit();
    for (const KeyScriptStep& step : m_steps) {
        // Compares with the room left because the sum itself could wrap: at a total of 4294967290
        // only 5 frames remain, so a step of 10 is refused before the addition.
        if (step.frameCount() > std::numeric_limits<std::uint32_t>::max() - m_totalFrames)
            throw CommandValidationError::totalFrameCountOverflow();
        m_totalFrames += step.frameCount();
        // The limit is inclusive: with a maximum of 3600, a total of 3600 passes and 3601 throws.
        if (m_totalFrames > maximumFrames)
            throw CommandValidationError::frameLimitExceeded(maximumFrames);
    }
}

} // namespace prylcore
