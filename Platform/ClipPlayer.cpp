/*
 * Plays a clip by handing its samples to the output with a completion that holds only a weak
 * pointer to m_finished. Dropping that shared pointer, in stop() or at the clip's end, is what
 * silences a late completion.
 */
#include "Platform/ClipPlayer.hpp"

#include <algorithm>

namespace platform {

ClipPlayer::ClipPlayer(std::unique_ptr<AudioOutput> output)
    : m_output(std::move(output))
{
}

void ClipPlayer::start(DecodedAudio clip, std::function<void()> finished)
{
    stop();
    if (!m_output->isOpen() || clip.sampleRate != m_rate) {
        m_output->open(static_cast<double>(clip.sampleRate));
        m_rate = clip.sampleRate;
    }
    m_duration = clip.duration();
    m_finished = std::make_shared<std::function<void()>>(std::move(finished));
    m_output->schedule(std::move(clip.interleavedStereo), [weak = std::weak_ptr(m_finished), this] {
        // The strong copy outlives the reset, and the state is cleared first, so a start() made
        // inside the callback is not undone afterwards.
        const auto current = weak.lock();
        if (!current)
            return;
        m_finished.reset();
        m_duration = 0;
        m_output->stop();
        (*current)();
    });
    m_output->play();
}

void ClipPlayer::stop()
{
    m_finished.reset();
    m_duration = 0;
    if (m_output->isOpen())
        m_output->stop();
}

double ClipPlayer::remainingTime() const
{
    if (!m_finished)
        return 0.0;
    const auto played = static_cast<double>(m_output->playedFrames().value_or(0));
    return std::max(0.0, m_duration - played / static_cast<double>(m_rate));
}

} // namespace platform
