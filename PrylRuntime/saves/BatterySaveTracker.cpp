/*
 * Follows an activity counter across frames and hands out a battery image once writing has paused
 * for long enough. observe() marks a frame as ready, and capture() must follow for that same
 * frame, before the next observe() clears the mark. The baseline digest moves only on
 * acknowledge(), so an unacknowledged save does not count as stored.
 */
#include "PrylRuntime/saves/BatterySaveTracker.hpp"

namespace prylruntime {

BatterySaveTracker::BatterySaveTracker(std::string romSHA1,
    const std::optional<std::vector<std::uint8_t>>& initialSave, std::optional<CartridgeRTCState> initialRTC,
    std::uint64_t activityCounter)
    : m_romSHA1(std::move(romSHA1))
    , m_lastActivity(activityCounter)
{
    if (initialSave || initialRTC)
        m_previousDigest
            = BatterySaveImage(m_romSHA1, initialSave.value_or(std::vector<std::uint8_t> {}), initialRTC)
                  .digest();
}

bool BatterySaveTracker::observe(std::uint64_t frameSequence, std::uint64_t activityCounter, bool flashBusy)
{
    if (m_lastSequence && frameSequence <= *m_lastSequence)
        return false;
    m_lastSequence = frameSequence;
    m_readyFrame.reset();
    if (activityCounter != m_lastActivity) {
        m_lastActivity = activityCounter;
        m_lastWriteFrame = frameSequence;
    } else if (!m_lastWriteFrame) {
        return false;
    }
    // Each new write restarts the wait: after a last write at frame 100, the first possible ready
    // frame is 220.
    if (frameSequence - *m_lastWriteFrame < quietFrames || flashBusy)
        return false;
    m_readyFrame = frameSequence;
    return true;
}

std::optional<CompletedBatterySave> BatterySaveTracker::capture(std::vector<std::uint8_t> bytes,
    std::optional<CartridgeRTCState> rtc, std::uint64_t sessionGeneration, std::uint64_t frameSequence)
{
    if (m_readyFrame != frameSequence)
        return std::nullopt;
    BatterySaveImage image(m_romSHA1, std::move(bytes), rtc);
    m_readyFrame.reset();
    m_lastWriteFrame.reset();
    // The write is finished even if it left the contents as they were, so the state above is
    // cleared first.
    if (m_previousDigest == image.digest())
        return std::nullopt;
    return CompletedBatterySave { std::move(image), sessionGeneration, frameSequence, m_previousDigest };
}

void BatterySaveTracker::acknowledge(const CompletedBatterySave& save)
{
    m_previousDigest = save.image.digest();
}

} // namespace prylruntime
