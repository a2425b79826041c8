/*
 * Carries captured frames from the emulator thread to a watcher through a small locked queue, and
 * separately remembers the last capture to pair each frame with its predecessor. publish appends
 * frames, while every break replaces the queue with a single reset event, so the watcher never
 * reads frames across a gap unknowingly. drain takes the whole queue at once. NativeMemoryHistory
 * has no lock and belongs to one thread.
 */
#include "PrylRuntime/session/NativeFrameObservation.hpp"

#include <algorithm>
#include <utility>

namespace prylruntime {

namespace {
// One slot more than the frames: a reset clears the queue before it is added, so at most one reset
// waits, ahead of up to 8 frames.
constexpr std::size_t pendingCapacity = NativeFrameObservation::maximumPendingFrames + 1;
}

NativeFrameObservation::NativeFrameObservation(std::uint64_t generation, std::string romID)
    : m_generation(generation)
    , m_romID(std::move(romID))
{
    m_pending.reserve(pendingCapacity);
    m_pending.push_back({ NativeFrameObservationReset::started });
}

bool NativeFrameObservation::isActive() const
{
    std::lock_guard guard(m_lock);
    return m_active;
}

void NativeFrameObservation::cancel()
{
    retire(NativeFrameObservationReset::cancelled);
}

void NativeFrameObservation::retire(NativeFrameObservationReset reason)
{
    std::lock_guard guard(m_lock);
    // The first reason wins; a later cancel or retire leaves the queued final reset alone.
    if (!m_active)
        return;
    m_active = false;
    resetLocked(reason);
}

void NativeFrameObservation::reset(NativeFrameObservationReset reason)
{
    std::lock_guard guard(m_lock);
    if (m_active)
        resetLocked(reason);
}

// The caller must hold m_lock, which is not recursive. Waiting frames are counted as discarded,
// and an undelivered earlier reset is replaced by the new reason.
void NativeFrameObservation::resetLocked(NativeFrameObservationReset reason)
{
    m_statistics.discardedFrames += static_cast<std::uint64_t>(m_pendingFrames);
    m_pending.clear();
    m_pending.push_back({ reason });
    m_pendingFrames = 0;
}

bool NativeFrameObservation::publish(
    const prylcore::NativeMemoryCapture& capture, NativeFrameProgression progression)
{
    std::lock_guard guard(m_lock);
    if (!m_active)
        return false;
    if (capture.generation != m_generation) {
        m_active = false;
        resetLocked(NativeFrameObservationReset::cartridgeChanged);
        return false;
    }
    // A repeated or older frame is dropped along with the queue, but the high-water mark stays:
    // after 7, another 7 is refused and 8 still follows on. Returning true keeps the observation
    // alive.
    if (capture.sequence == 0 || (m_highWaterSequence && capture.sequence <= *m_highWaterSequence)) {
        m_statistics.discardedFrames += 1;
        resetLocked(NativeFrameObservationReset::sequenceDiscontinuity);
        return true;
    }
    // Both frame marks are set together below, so the second holds a value whenever the first
    // does. The cast lets the 32-bit emulator counter wrap from its maximum to 0 without counting
    // as a gap.
    if (m_highWaterSequence
        && (capture.sequence != *m_highWaterSequence + 1
            || capture.emulatorFrame != static_cast<std::uint32_t>(*m_previousEmulatorFrame + 1u)))
        resetLocked(NativeFrameObservationReset::sequenceDiscontinuity);
    // With 8 frames waiting, a ninth discards them all; the queue then holds the overflow reset
    // and the new frame.
    if (m_pendingFrames == maximumPendingFrames) {
        m_statistics.overflows += 1;
        resetLocked(NativeFrameObservationReset::queueOverflow);
    }
    m_highWaterSequence = capture.sequence;
    m_previousEmulatorFrame = capture.emulatorFrame;
    m_statistics.observedFrames += 1;
    m_pending.push_back({ NativeFrameObservationEvent::Frame { capture, progression } });
    m_pendingFrames += 1;
    m_statistics.maximumRetainedFrames = std::max(m_statistics.maximumRetainedFrames, m_pendingFrames);
    return true;
}

std::vector<NativeFrameObservationEvent> NativeFrameObservation::drain()
{
    std::vector<NativeFrameObservationEvent> fresh;
    // Allocated before locking, so the emulator thread does not wait for it; the swap leaves this
    // storage as the next queue.
    fresh.reserve(pendingCapacity);
    std::lock_guard guard(m_lock);
    m_statistics.deliveredFrames += static_cast<std::uint64_t>(m_pendingFrames);
    m_pendingFrames = 0;
    std::swap(fresh, m_pending);
    return fresh;
}

NativeFrameObservationStatistics NativeFrameObservation::statistics() const
{
    std::lock_guard guard(m_lock);
    return m_statistics;
}

std::optional<prylcore::NativeMemoryCapture> NativeMemoryHistory::observe(
    prylcore::NativeMemoryCapture capture, std::uint64_t nativeGeneration)
{
    if (m_ownerGeneration != capture.generation) {
        *this = NativeMemoryHistory();
        m_ownerGeneration = capture.generation;
        m_nativeGeneration = nativeGeneration;
    } else if (m_unexpectedNativeReset) {
        m_latest.reset();
        return std::nullopt;
    }
    if (m_nativeGeneration != nativeGeneration) {
        // Latched: captures of this cartridge generation yield nothing more until another
        // generation arrives or reset() is called.
        m_unexpectedNativeReset = true;
        m_latest.reset();
        return std::nullopt;
    }
    if (m_lastSequence && *m_lastSequence >= capture.sequence) {
        m_latest.reset();
        return std::nullopt;
    }
    m_lastSequence = capture.sequence;
    // Must be judged before the exchange below, which overwrites the previous capture and moves
    // the new one away.
    bool continuous = m_latest
        && m_latest->immediatelyPrecedes(capture.generation, capture.sequence, capture.emulatorFrame);
    auto previous = std::exchange(m_latest, std::move(capture));
    return continuous ? previous : std::nullopt;
}

} // namespace prylruntime
